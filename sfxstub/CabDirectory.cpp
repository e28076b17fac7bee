/*
 * Reads a cabinet's header, optional reserve and set-name fields, folder table and file entries
 * through a caller-supplied ReadAt, with every read bounded by the cabinet's stated size.
 * ParseCabHeader decodes the fixed 36 bytes. ReadCabDirectory then walks the variable part after
 * the header with one Cursor, and the file entries with a second Cursor that starts at
 * filesOffset. A Cursor buffers 8 KiB reads and fails rather than pass its limit, so a truncated
 * or oversized field comes back as CabCheck::corrupt. Output fields are filled in place, so after
 * a failure `out` may be partly filled.
 */
#include "CabDirectory.h"

#include <cstring>

namespace dorvex {

namespace {

// Little-endian fields, as in the cabinet format.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr size_t kMaxSetName = 256;     // including the terminating zero
constexpr size_t kMaxEntryName = 1024;  // generous; a name must still end inside the file
// Used to reject an entry count that could not fit in the bytes left after filesOffset.
constexpr size_t kMinEntrySize = 17;    // 16 fixed bytes and at least the terminating zero

// Sequential reads through a buffer; fails instead of reading past `limit`.
class Cursor {
public:
    Cursor(const ReadAt& readAt, uint64_t position, uint64_t limit) : readAt_(readAt), pos_(position), limit_(limit) {}

    // Refills the buffer only when it is used up. A failure partway leaves `out` partly written.
    bool Bytes(void* out, size_t length) {
        auto* dst = static_cast<uint8_t*>(out);
        while (length > 0) {
            if (bufPos_ == bufLen_ && !Fill()) return false;
            size_t n = std::min(length, bufLen_ - bufPos_);
            std::memcpy(dst, buf_ + bufPos_, n);
            bufPos_ += n;
            dst += n;
            length -= n;
        }
        return true;
    }
    bool Skip(size_t length) {
        while (length > 0) {
            if (bufPos_ == bufLen_ && !Fill()) return false;
            size_t n = std::min(length, bufLen_ - bufPos_);
            bufPos_ += n;
            length -= n;
        }
        return true;
    }
    // A NUL-terminated string of at most `max` bytes including the zero.
    bool String(std::string& out, size_t max) {
        out.clear();
        for (;;) {
            uint8_t c;
            if (!Bytes(&c, 1)) return false;
            if (c == 0) return true;
            out.push_back(char(c));
            // The zero does not count against `max`. With max 256, 255 characters and a zero
            // succeed, but a 256th non-zero character fails.
            if (out.size() >= max) return false;
        }
    }
    // pos_ is the file offset just past the buffered bytes, so the bytes not yet consumed are
    // subtracted. Example: 8192 bytes filled from offset 36 and 4 consumed gives 8228 - 8188 = 40.
    uint64_t Position() const { return pos_ - (bufLen_ - bufPos_); }

private:
    bool Fill() {
        if (pos_ >= limit_) return false;
        size_t want = size_t(std::min<uint64_t>(sizeof buf_, limit_ - pos_));
        size_t got = readAt_(pos_, buf_, want);
        // A short read is accepted and the next Fill continues from where it ended. A read of
        // nothing, or more than asked, ends the cursor.
        if (got == 0 || got > want) return false;
        pos_ += got;
        bufLen_ = got;
        bufPos_ = 0;
        return true;
    }

    // Held by reference, so the caller's ReadAt must outlive the Cursor.
    const ReadAt& readAt_;
    uint64_t pos_;
    uint64_t limit_;
    uint8_t buf_[8192];
    size_t bufLen_ = 0;
    size_t bufPos_ = 0;
};

}  // namespace

uint32_t CabHeader::EntryCount() const {
    // Both conditions are needed: 0xFFFF alone is an ordinary count.
    if (fileCount == 0xFFFF && (flags & kCabFlagLargeCount)) return reserved3;
    return fileCount;
}

CabCheck ParseCabHeader(const uint8_t* b, size_t length, CabHeader& out) {
    if (length < kCabHeaderSize || std::memcmp(b, "MSCF", 4) != 0) return CabCheck::notCabinet;
    // Byte 25 is the major version and must be 1; byte 24 is the minor and must be 3.
    if (b[25] != 1 || b[24] != 3) return CabCheck::badVersion;
    out.cabinetSize = U32(b + 8);
    out.filesOffset = U32(b + 16);
    out.reserved3 = U32(b + 20);
    out.folderCount = U16(b + 26);
    out.fileCount = U16(b + 28);
    out.flags = U16(b + 30);
    out.setId = U16(b + 32);
    out.index = U16(b + 34);
    return CabCheck::ok;
}

CabCheck ReadCabDirectory(const ReadAt& readAt, uint64_t fileSize, CabDirectory& out) {
    uint8_t head[kCabHeaderSize];
    if (fileSize < kCabHeaderSize || readAt(0, head, kCabHeaderSize) != kCabHeaderSize) return CabCheck::notCabinet;
    CabCheck check = ParseCabHeader(head, kCabHeaderSize, out.header);
    if (check != CabCheck::ok) return check;
    const CabHeader& h = out.header;
    // The cabinet may be followed by other bytes, never cut short.
    uint64_t limit = std::min<uint64_t>(fileSize, h.cabinetSize);
    // This rejects a cabinetSize past the end of the file, so from here on limit equals
    // cabinetSize, and trailing bytes after the cabinet are never read.
    if (h.cabinetSize < kCabHeaderSize || h.cabinetSize > fileSize) return CabCheck::corrupt;

    Cursor cur(readAt, kCabHeaderSize, limit);
    // Four bytes: a 16-bit header reserve size, then the per-folder and per-block reserve sizes.
    // Only the header reserve lies here and is skipped.
    if (h.flags & kCabFlagReserve) {
        uint8_t r[4];
        if (!cur.Bytes(r, 4)) return CabCheck::corrupt;
        out.headerReserve = U16(r);
        out.folderReserve = r[2];
        out.dataReserve = r[3];
        if (!cur.Skip(out.headerReserve)) return CabCheck::corrupt;
    }
    if (h.flags & kCabFlagPrev)
        if (!cur.String(out.prevName, kMaxSetName) || !cur.String(out.prevDisk, kMaxSetName)) return CabCheck::corrupt;
    if (h.flags & kCabFlagNext)
        if (!cur.String(out.nextName, kMaxSetName) || !cur.String(out.nextDisk, kMaxSetName)) return CabCheck::corrupt;

    out.foldersOffset = cur.Position();
    uint64_t folderBytes = uint64_t(h.folderCount) * (8 + out.folderReserve);
    // The whole table is checked before reading. Example: 3 folders with a 4-byte reserve need 36
    // bytes before limit.
    if (out.foldersOffset + folderBytes > limit) return CabCheck::corrupt;
    out.folders.clear();
    out.folders.reserve(h.folderCount);
    for (unsigned i = 0; i < h.folderCount; ++i) {
        uint8_t f[8];
        if (!cur.Bytes(f, 8) || !cur.Skip(out.folderReserve)) return CabCheck::corrupt;
        CabFolderInfo folder;
        folder.dataStart = U32(f);
        folder.blockCount = U16(f + 4);
        folder.compression = U16(f + 6);
        // A folder's data must start after the header and inside the cabinet.
        if (folder.dataStart < kCabHeaderSize || folder.dataStart > limit) return CabCheck::corrupt;
        out.folders.push_back(folder);
    }

    uint32_t count = h.EntryCount();
    // Each entry takes at least 17 bytes, so 1000 entries need 17,000 bytes after filesOffset. A
    // bogus count therefore fails here before the reserve below can allocate for it.
    if (h.filesOffset < kCabHeaderSize || h.filesOffset > limit ||
        uint64_t(count) * kMinEntrySize > limit - h.filesOffset)
        return CabCheck::corrupt;
    // A separate cursor is used because the entries start at filesOffset, wherever the folder
    // table ended.
    Cursor files(readAt, h.filesOffset, limit);
    out.entries.clear();
    out.entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t e[16];
        CabEntryInfo entry;
        if (!files.Bytes(e, 16) || !files.String(entry.name, kMaxEntryName)) return CabCheck::corrupt;
        entry.size = U32(e);
        entry.folderOffset = U32(e + 4);
        entry.folderIndex = U16(e + 8);
        entry.date = U16(e + 10);
        entry.time = U16(e + 12);
        entry.attribs = U16(e + 14);
        // An ordinary index must name a folder of this cabinet. The continuation values 0xFFFD to
        // 0xFFFF pass only when there is at least one folder.
        if (entry.folderIndex < kFolderContinuedFromPrev && entry.folderIndex >= h.folderCount)
            return CabCheck::corrupt;
        if (entry.folderIndex >= kFolderContinuedFromPrev && h.folderCount == 0) return CabCheck::corrupt;
        out.entries.push_back(std::move(entry));
    }
    return CabCheck::ok;
}

}  // namespace dorvex
