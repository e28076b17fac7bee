// A pull source of packed bytes: one entry's data, possibly spread over volumes and encrypted.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plr::ace {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to n bytes; returns 0 only at the end of the data.
    virtual size_t Read(uint8_t* buffer, size_t n) = 0;
};

// Bytes held in memory (comments, tests, benchmarks).
class MemorySource : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Read(uint8_t* buffer, size_t n) override;

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace plr::ace
