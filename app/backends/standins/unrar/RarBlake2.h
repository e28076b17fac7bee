#pragma once
// BLAKE2sp, the checksum that format 5 stores instead of a CRC32 when asked to: eight BLAKE2s
// leaves fed 64-byte blocks in turn, and a root over their digests.

#include <cstddef>
#include <cstdint>

namespace plr_unrar {

class Blake2s {
public:
    // A tree node: `depth` 0 for a leaf (at `offset`), 1 for the root.
    Blake2s(unsigned nodeOffset, unsigned nodeDepth, bool lastNode);
    void Update(const std::uint8_t* data, std::size_t size);
    void Final(std::uint8_t digest[32]);

private:
    void Compress(const std::uint8_t block[64], bool last);
    std::uint32_t h_[8];
    std::uint64_t counter_ = 0;
    std::uint8_t buffer_[64];
    std::size_t filled_ = 0;
    bool lastNode_;
};

class Blake2sp {
public:
    Blake2sp();
    void Update(const std::uint8_t* data, std::size_t size);
    void Final(std::uint8_t digest[32]);

private:
    Blake2s leaves_[8];
    std::uint8_t buffer_[8 * 64];
    std::size_t filled_ = 0;
};

}  // namespace plr_unrar
