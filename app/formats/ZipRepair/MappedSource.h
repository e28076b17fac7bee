#pragma once
// A read-only mapping of a whole file: the repair reads its source through the page cache,
// so a source larger than memory can be repaired.
#include <cstddef>
#include <cstdint>
#include <string>

namespace pellora {

class MappedSource {
public:
    // Throws ZipRepairError when the file cannot be opened or mapped.
    explicit MappedSource(const std::string& path);
    ~MappedSource();
    MappedSource(const MappedSource&) = delete;
    MappedSource& operator=(const MappedSource&) = delete;

    const std::uint8_t* Data() const { return data_; }
    std::uint64_t Size() const { return size_; }
    // Identity of the file, to refuse a destination that is the source itself.
    std::uint64_t Device() const { return device_; }
    std::uint64_t Inode() const { return inode_; }

private:
    const std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};

}  // namespace pellora
