/*
 * Parses one cabinet's fixed header, its optional reserve sizes, the previous and next cabinet
 * names, then its folder and file records, all through a caller-supplied readAt. ReadString reads
 * each zero-terminated name and moves the shared offset on. The folder table follows the header
 * strings directly, but the file table is read from the offset stored in the header.
 * FirstFolderContinued then examines the file records parsed here.
 */
#include "CabHeader.h"

#include <cstring>

#include "CabFormat.h"

namespace plrcab {

// Only a cabinet flagged as having a predecessor can continue a folder; in that case any file
// marked as coming from the previous cabinet proves it.
bool CabHeader::FirstFolderContinued() const {
    if (!HasPrev()) return false;
    for (const CabFileRecord& f : files)
        if (f.folderIndex == kFolderContinuedFromPrev || f.folderIndex == kFolderContinuedPrevAndNext) return true;
    return false;
}

namespace {

// A zero-terminated string of at most 256 bytes at `offset`; false when cut off.
bool ReadString(const ReadAtFunction& readAt, uint64_t& offset, std::string& out) {
    char buffer[257];
    size_t got = readAt(offset, buffer, sizeof buffer);
    size_t length = ::strnlen(buffer, got);
    // A read cut short at end of file, or 257 bytes with no zero, leaves no terminator within got
    // bytes. A 256-byte name still fits with its zero.
    if (length == got) return false;
    out.assign(buffer, length);
    // Moves past the terminator so the next read starts at the following field.
    offset += length + 1;
    return true;
}

}  // namespace

FDIERROR ReadCabHeader(const ReadAtFunction& readAt, CabHeader& header, bool headerOnly) {
    uint8_t fixed[kHeaderSize];
    if (readAt(0, fixed, kHeaderSize) != kHeaderSize || std::memcmp(fixed, "MSCF", 4) != 0)
        return FDIERROR_NOT_A_CABINET;
    // Byte 25 holds the major version; only 1 is accepted, whatever the minor byte before it says.
    if (fixed[25] != 1) return FDIERROR_UNKNOWN_CABINET_VERSION;
    header.cabinetSize = GetU32(fixed + 8);
    uint32_t filesOffset = GetU32(fixed + 16);
    uint16_t folderCount = GetU16(fixed + 26);
    uint16_t fileCount = GetU16(fixed + 28);
    header.flags = GetU16(fixed + 30);
    header.setID = GetU16(fixed + 32);
    header.cabinetIndex = GetU16(fixed + 34);
    uint64_t offset = kHeaderSize;
    if (header.flags & kFlagReservePresent) {
        uint8_t reserve[4];
        if (readAt(offset, reserve, 4) != 4) return FDIERROR_CORRUPT_CABINET;
        header.headerReserve = GetU16(reserve);
        header.folderReserve = reserve[2];
        header.dataReserve = reserve[3];
        // The header's own reserve area is skipped, never read.
        offset += 4 + header.headerReserve;
    }
    if (header.flags & kFlagPrevCabinet) {
        if (!ReadString(readAt, offset, header.prevCabinet) || !ReadString(readAt, offset, header.prevDisk))
            return FDIERROR_CORRUPT_CABINET;
    }
    if (header.flags & kFlagNextCabinet) {
        if (!ReadString(readAt, offset, header.nextCabinet) || !ReadString(readAt, offset, header.nextDisk))
            return FDIERROR_CORRUPT_CABINET;
    }
    // With headerOnly set, the counts are not checked and no folder or file records are read.
    if (headerOnly) return FDIERROR_NONE;
    if (folderCount == 0 || fileCount == 0) return FDIERROR_CORRUPT_CABINET;
    for (uint16_t i = 0; i < folderCount; ++i) {
        uint8_t entry[kFolderEntrySize];
        if (readAt(offset, entry, kFolderEntrySize) != kFolderEntrySize) return FDIERROR_CORRUPT_CABINET;
        header.folders.push_back({GetU32(entry), GetU16(entry + 4), GetU16(entry + 6)});
        // Each folder entry is followed by folderReserve bytes of reserved data.
        offset += kFolderEntrySize + header.folderReserve;
    }
    // The file table starts at the header's stored offset, which need not be where the folder
    // table ended.
    offset = filesOffset;
    for (uint16_t i = 0; i < fileCount; ++i) {
        uint8_t entry[kFileEntrySize];
        if (readAt(offset, entry, kFileEntrySize) != kFileEntrySize) return FDIERROR_CORRUPT_CABINET;
        offset += kFileEntrySize;
        CabFileRecord file;
        file.size = GetU32(entry);
        file.folderOffset = GetU32(entry + 4);
        file.folderIndex = GetU16(entry + 8);
        file.date = GetU16(entry + 10);
        file.time = GetU16(entry + 12);
        file.attribs = GetU16(entry + 14);
        if (!ReadString(readAt, offset, file.name)) return FDIERROR_CORRUPT_CABINET;
        // 0xFFFD to 0xFFFF mark folders shared with neighbouring cabinets and are accepted as they
        // are. Any other index must name one of this cabinet's folders.
        if (file.folderIndex < kFolderContinuedFromPrev && file.folderIndex >= folderCount)
            return FDIERROR_CORRUPT_CABINET;
        header.files.push_back(std::move(file));
    }
    return FDIERROR_NONE;
}

}  // namespace plrcab
