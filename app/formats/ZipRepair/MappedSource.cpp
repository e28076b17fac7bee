/*
 * Opens the source read-only, records its size, device and inode, and maps it whole when it is not
 * empty; the descriptor stays open beside the mapping until destruction.
 */
#include "MappedSource.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ZipRepair.h"

namespace pellora {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int number) {
    throw ZipRepairError(what + " \"" + path + "\": " + std::strerror(number));
}

}  // namespace

MappedSource::MappedSource(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("Cannot open", path, errno);
    struct stat st {};
    // Each failure closes the descriptor itself, since the destructor does not run when the
    // constructor throws.
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        Fail("Cannot read", path, e);
    }
    // Anything but a regular file is refused and reported as EISDIR.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        Fail("Cannot read", path, EISDIR);
    }
    size_ = std::uint64_t(st.st_size);
    device_ = std::uint64_t(st.st_dev);
    inode_ = std::uint64_t(st.st_ino);
    // An empty file gets no mapping, so Data() stays null; a mapping of zero bytes is refused by
    // mmap.
    if (size_ > 0) {
        void* m = ::mmap(nullptr, size_t(size_), PROT_READ, MAP_PRIVATE, fd, 0);
        if (m == MAP_FAILED) {
            const int e = errno;
            ::close(fd);
            Fail("Cannot read", path, e);
        }
        ::madvise(m, size_t(size_), MADV_SEQUENTIAL);
        data_ = static_cast<const std::uint8_t*>(m);
    }
    fd_ = fd;
}

MappedSource::~MappedSource() {
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_t(size_));
    ::close(fd_);
}

}  // namespace pellora
