/*
 * Finds where the running stub's own ELF image ends, so that data appended after it can be
 * located. ElfImageEnd checks the magic and byte-order bytes, then picks the 32- or 64-bit header
 * types. ImageEnd takes the largest end among the section header table, the program header table
 * and each segment's file extent. It rejects a result that is zero or lies past the file size.
 */
#include "ImageEnd.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace dorvex {

namespace {

// pread may return fewer bytes than asked, so it loops; end of file or an error (0 or -1) fails
// the read.
bool ReadExact(int fd, uint64_t offset, void* buffer, size_t length) {
    auto* p = static_cast<char*>(buffer);
    while (length > 0) {
        ssize_t got = pread(fd, p, length, off_t(offset));
        if (got <= 0) return false;
        p += got;
        offset += uint64_t(got);
        length -= size_t(got);
    }
    return true;
}

template <typename Ehdr, typename Phdr>
std::optional<uint64_t> ImageEnd(int fd, uint64_t fileSize) {
    Ehdr eh;
    if (!ReadExact(fd, 0, &eh, sizeof eh)) return std::nullopt;
    uint64_t end = 0;
    if (eh.e_shnum > 0) {
        if (eh.e_shentsize == 0) return std::nullopt;
        // For example, section headers at 0x1000 with 10 entries of 64 bytes end at 0x1280.
        end = uint64_t(eh.e_shoff) + uint64_t(eh.e_shnum) * eh.e_shentsize;
    }
    if (eh.e_phnum > 0) {
        // A declared entry size below sizeof(Phdr) is refused, since each entry is read whole as a
        // Phdr.
        if (eh.e_phentsize < sizeof(Phdr) || eh.e_phoff >= fileSize) return std::nullopt;
        uint64_t tableEnd = uint64_t(eh.e_phoff) + uint64_t(eh.e_phnum) * eh.e_phentsize;
        if (tableEnd > fileSize) return std::nullopt;
        end = std::max(end, tableEnd);
        for (unsigned i = 0; i < eh.e_phnum; ++i) {
            Phdr ph;
            if (!ReadExact(fd, eh.e_phoff + uint64_t(i) * eh.e_phentsize, &ph, sizeof ph)) return std::nullopt;
            // A segment's file extent is p_offset plus p_filesz; p_memsz is not used, so
            // zero-filled memory adds nothing.
            end = std::max<uint64_t>(end, uint64_t(ph.p_offset) + ph.p_filesz);
        }
    }
    if (end == 0 || end > fileSize) return std::nullopt;
    return end;
}

}  // namespace

std::optional<uint64_t> ElfImageEnd(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return std::nullopt;
    unsigned char ident[EI_NIDENT];
    if (!ReadExact(fd, 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) return std::nullopt;
    if (ident[EI_DATA] != ELFDATA2LSB && ident[EI_DATA] != ELFDATA2MSB) return std::nullopt;
    uint64_t size = uint64_t(st.st_size);
    if (ident[EI_CLASS] == ELFCLASS64) return ImageEnd<Elf64_Ehdr, Elf64_Phdr>(fd, size);
    if (ident[EI_CLASS] == ELFCLASS32) return ImageEnd<Elf32_Ehdr, Elf32_Phdr>(fd, size);
    return std::nullopt;
}

}  // namespace dorvex
