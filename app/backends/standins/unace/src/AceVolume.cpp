/*
 * Reads one volume of an ACE archive through stdio. Open finds and checks the main header, at the
 * start of the file or within a search window, and fills main_; NextFile then walks from next_
 * header by header, returning file entries and stepping over other headers with their attached
 * data. Each header is a 16-bit CRC and a 16-bit length followed by that many bytes, checked with
 * AceCrc16 before any field is read through the bounds-checked Cursor. ReadAt serves both headers
 * and the entry data callers fetch. NextVolumeName derives the following file name of a set.
 */
#include "AceVolume.h"

#include <cstring>
#include <vector>

#include "AceComment.h"
#include "AceCrc.h"
#include "AceError.h"

namespace plr::ace {
namespace {

constexpr char kMagic[] = "**ACE**";
constexpr int kMaxVersion = 20;

// kAddSize means a size of attached data follows the flags; k64Bit makes that field eight bytes
// instead of four.
enum HeaderType { kMain = 0, kFile32 = 1, kFile64 = 3 };
enum HeaderFlag { kAddSize = 0x0001, kComment = 0x0002, k64Bit = 0x0004, kAv = 0x1000 };

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t Le64(const uint8_t* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }

// Bounds-checked reading of one header's bytes.
struct Cursor {
    const std::vector<uint8_t>& buf;
    size_t pos = 0;
    const uint8_t* Take(size_t n) {
        // pos never exceeds buf.size(), so the subtraction cannot wrap; asking past the end throws
        // instead of reading outside the header.
        if (buf.size() - pos < n) throw BrokenArchive(BrokenArchive::Kind::Broken, "header too short");
        const uint8_t* p = buf.data() + pos;
        pos += n;
        return p;
    }
};

}  // namespace

AceVolume::~AceVolume() { Close(); }

void AceVolume::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

// Offsets at or past the file size give 0; a short read at end of file returns the smaller count,
// and only a stdio error throws.
size_t AceVolume::ReadAt(uint64_t offset, uint8_t* buffer, size_t n) {
    if (offset >= size_) return 0;
    if (fseeko(file_, off_t(offset), SEEK_SET) != 0) throw BrokenArchive(BrokenArchive::Kind::Read, "seek failed");
    size_t got = std::fread(buffer, 1, n, file_);
    if (got < n && std::ferror(file_)) throw BrokenArchive(BrokenArchive::Kind::Read, "read failed");
    return got;
}

// The fixed part read below is 1 type + 2 flags + 7 magic + 4 single bytes + 4 time + 8 skipped =
// 26 bytes, hence the minimum size; main_ is only overwritten once type, magic and CRC all check
// out.
bool AceVolume::TryMainHeader(uint64_t at) {
    uint8_t head[4];
    if (ReadAt(at, head, 4) != 4) return false;
    uint16_t crc = Le16(head);
    uint16_t size = Le16(head + 2);
    std::vector<uint8_t> buf(size);
    if (ReadAt(at + 4, buf.data(), size) != size) return false;
    if (size < 26 || buf[0] != kMain || std::memcmp(buf.data() + 3, kMagic, 7) != 0) return false;
    if (AceCrc16(buf.data(), size) != crc) return false;

    Cursor c{buf};
    c.Take(1);
    main_ = MainHeader{};
    main_.flags = Le16(c.Take(2));
    c.Take(7);
    main_.versionExtract = *c.Take(1);
    main_.versionCreated = *c.Take(1);
    main_.host = *c.Take(1);
    main_.volume = *c.Take(1);
    main_.time = Le32(c.Take(4));
    c.Take(8);
    // The AV field is there even when the flag says it is empty (archives of ACE 1.x).
    if ((main_.flags & kAv) || c.pos < buf.size()) {
        size_t n = *c.Take(1);
        main_.av.assign(reinterpret_cast<const char*>(c.Take(n)), n);
    }
    if (main_.flags & kComment) {
        size_t n = Le16(c.Take(2));
        const uint8_t* p = c.Take(n);
        try {
            main_.comment = DecodeAceComment(p, n);
        } catch (const CorruptData&) {
            main_.comment.clear();  // an unreadable comment does not make the archive unusable
        }
    }
    // Entry headers follow the main header directly.
    next_ = at + 4 + size;
    return true;
}

// Returns false only if the file cannot be opened; any other failure throws. The file size is
// taken once and bounds every ReadAt.
bool AceVolume::Open(const std::string& path, uint32_t searchBytes) {
    Close();
    path_ = path;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return false;
    fseeko(file_, 0, SEEK_END);
    size_ = uint64_t(ftello(file_));

    // The header normally starts the file; self-extractors put a program in front.
    bool found = TryMainHeader(0);
    if (!found) {
        // searchBytes 0 means a 131072-byte window, never more than the file.
        uint64_t limit = std::min<uint64_t>(size_, searchBytes ? searchBytes : 131072);
        std::vector<uint8_t> area(limit);
        area.resize(ReadAt(0, area.data(), limit));
        // The magic lies 7 bytes into a header (2 CRC, 2 size, 1 type, 2 flags), so a match at i
        // means a header at i-7; starting at 7 keeps that offset valid. A match that fails the
        // checks is passed and the scan goes on.
        for (size_t i = 7; !found && i + 7 <= area.size(); ++i) {
            if (std::memcmp(area.data() + i, kMagic, 7) == 0) found = TryMainHeader(i - 7);
        }
    }
    if (!found) throw BrokenArchive(BrokenArchive::Kind::NotAnArchive, "no ACE main header");
    if (main_.versionExtract > kMaxVersion)
        throw BrokenArchive(BrokenArchive::Kind::HigherVersion, "needs a newer version");
    return true;
}

bool AceVolume::NextFile(FileHeader& out) {
    for (;;) {
        uint8_t head[4];
        size_t got = ReadAt(next_, head, 4);
        if (got < 4) return false;  // end of the volume; a few stray bytes after the last entry are ignored
        uint16_t crc = Le16(head);
        uint16_t size = Le16(head + 2);
        std::vector<uint8_t> buf(size);
        // At least type and flags, 3 bytes, must be present.
        if (size < 3 || ReadAt(next_ + 4, buf.data(), size) != size)
            throw BrokenArchive(BrokenArchive::Kind::Broken, "truncated header");
        if (AceCrc16(buf.data(), size) != crc) throw BrokenArchive(BrokenArchive::Kind::Broken, "header CRC error");
        const uint64_t dataOffset = next_ + 4 + size;

        Cursor c{buf};
        int type = *c.Take(1);
        uint16_t flags = Le16(c.Take(2));
        // Both entry types share one layout except the two size fields: eight bytes each for
        // kFile64, four for kFile32.
        if (type == kFile32 || type == kFile64) {
            FileHeader h;
            h.flags = flags;
            if (type == kFile64) {
                h.packedSize = Le64(c.Take(8));
                h.size = Le64(c.Take(8));
            } else {
                h.packedSize = Le32(c.Take(4));
                h.size = Le32(c.Take(4));
            }
            h.time = Le32(c.Take(4));
            h.attributes = Le32(c.Take(4));
            h.crc = Le32(c.Take(4));
            h.method = *c.Take(1);
            h.quality = *c.Take(1);
            h.params = Le16(c.Take(2));
            c.Take(2);
            size_t nameLen = Le16(c.Take(2));
            h.name.assign(reinterpret_cast<const char*>(c.Take(nameLen)), nameLen);
            size_t zero = h.name.find('\0');
            if (zero != std::string::npos) h.name.resize(zero);
            h.dataOffset = dataOffset;
            // Wrap-around checks keep a huge size from moving next_ backwards, which would make
            // the walk read the same headers again.
            if (dataOffset + h.packedSize < dataOffset) throw BrokenArchive(BrokenArchive::Kind::Broken, "bad size");
            next_ = dataOffset + h.packedSize;
            out = h;
            return true;
        }
        if (type == kMain) throw BrokenArchive(BrokenArchive::Kind::Broken, "second main header");
        // Recovery records and unknown headers: skip their attached data.
        uint64_t add = 0;
        // Headers without kAddSize carry no data, so the next header follows immediately.
        if (flags & kAddSize) add = (flags & k64Bit) ? Le64(c.Take(8)) : Le32(c.Take(4));
        next_ = dataOffset + add;
        if (next_ < dataOffset) throw BrokenArchive(BrokenArchive::Kind::Broken, "bad size");
    }
}

// A name with no extension, or with its only dot in a folder part, gets .c00 appended. An
// extension of c plus two to four digits counts on with at least two digits: arc.c09 gives
// arc.c10, arc.C99 gives arc.C100. Any other extension becomes .c00, or .C00 when it starts with
// an uppercase letter: arc.ace gives arc.c00.
std::string NextVolumeName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".c00";
    std::string base = path.substr(0, dot);
    std::string ext = path.substr(dot + 1);
    if (ext.size() >= 3 && ext.size() <= 5 && (ext[0] == 'c' || ext[0] == 'C')) {
        bool digits = true;
        for (size_t i = 1; i < ext.size(); ++i) digits = digits && ext[i] >= '0' && ext[i] <= '9';
        if (digits) {
            int n = std::stoi(ext.substr(1)) + 1;
            char num[16];
            std::snprintf(num, sizeof num, "%02d", n);
            return base + "." + ext[0] + num;
        }
    }
    bool upper = !ext.empty() && ext[0] >= 'A' && ext[0] <= 'Z';
    return base + (upper ? ".C00" : ".c00");
}

}  // namespace plr::ace
