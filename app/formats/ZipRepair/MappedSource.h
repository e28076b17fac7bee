#pragma once
// A read-only mapping of a whole file: the repair searches damaged stretches of its source
// through the page cache, so a source larger than memory can be repaired. The file stays open
// too: reading it costs less than touching the mapping's pages where the repair reads
// everything, and spans of it can be copied by the kernel without passing through the mapping.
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
    int Fd() const { return fd_; }
    // Identity of the file, to refuse a destination that is the source itself.
    std::uint64_t Device() const { return device_; }
    std::uint64_t Inode() const { return inode_; }

private:
    const std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    int fd_ = -1;
};

}  // namespace pellora
