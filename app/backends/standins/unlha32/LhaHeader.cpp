/*
 * Parses LHA headers of levels 0 to 3 into LhaEntry records and locates the first header.
 * ReadLhaHeader reads the 21-byte common start, then the level's own fields and its chain of
 * extended headers through ReadExtHeaders and ParseExt, which gather names, directory, attributes,
 * Unix mode and time into ExtFields. These fields override the base ones when building the entry's
 * name, times, mode, folder and link flags and attribute text. The file is left at the entry's
 * data. FindLhaStart scans the first 64 KiB for a plausible header.
 */
#include "LhaHeader.h"

#include <cstring>
#include <vector>

namespace zuv {

namespace {

std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool ReadExact(std::FILE* f, std::uint8_t* p, std::size_t n) { return std::fread(p, 1, n, f) == n; }

bool LooksLikeMethod(const std::uint8_t* m) { return m[0] == '-' && m[4] == '-' && (m[1] == 'l' || m[1] == 'p'); }

// Turns '\\' and 0xFF into '/'. The second byte of a Shift-JIS character may be 0x5C and is
// then part of the character, not a separator.
std::string SeparatorsToSlash(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        if (lead && i + 1 < s.size()) {
            out += s[i];
            out += s[++i];
            continue;
        }
        out += (c == '\\' || c == 0xFF) ? '/' : s[i];
    }
    return out;
}

// With a Unix mode, 'r' means the owner-write bit 0200 is clear, 'h' means the last path part
// starts with '.', and 'a' is always set. The name must not be empty, since its first byte may be
// read.
std::string AttributeText(unsigned dosAttr, bool haveUnix, unsigned mode, const std::string& name) {
    std::string text = "----";
    if (haveUnix) {
        if (!(mode & 0200)) text[0] = 'r';
        size_t slash = name.find_last_of('/');
        if (name[slash == std::string::npos ? 0 : slash + 1] == '.') text[1] = 'h';
        text[3] = 'a';
        return text;
    }
    if (dosAttr & 0x01) text[0] = 'r';
    if (dosAttr & 0x02) text[1] = 'h';
    if (dosAttr & 0x04) text[2] = 's';
    if (dosAttr & 0x20) text[3] = 'a';
    return text;
}

struct ExtFields {
    std::string fileName;
    std::string dirName;
    bool haveName = false;
    bool haveUnix = false;
    unsigned mode = 0;
    bool haveMtime = false;
    std::int64_t mtime = 0;
    unsigned dosAttr = 0;
    bool haveDosAttr = false;
};

// Payloads too short for their field and unknown types are ignored; a repeated type overwrites the
// earlier value.
void ParseExt(int type, const std::uint8_t* d, std::size_t n, ExtFields& x) {
    switch (type) {
        case 0x01:
            x.fileName.assign(reinterpret_cast<const char*>(d), n);
            x.haveName = true;
            break;
        case 0x02:
            x.dirName.assign(reinterpret_cast<const char*>(d), n);
            break;
        case 0x40:
            if (n >= 2) {
                x.dosAttr = Le16(d);
                x.haveDosAttr = true;
            }
            break;
        case 0x50:
            if (n >= 2) {
                x.mode = Le16(d);
                x.haveUnix = true;
            }
            break;
        case 0x54:
            if (n >= 4) {
                x.mtime = Le32(d);
                x.haveMtime = true;
            }
            break;
        default:
            break;
    }
}

// Extended headers: `sizeBytes` is 2 (levels 1, 2) or 4 (level 3). Returns the bytes read,
// or -1 on damage.
long long ReadExtHeaders(std::FILE* f, std::uint32_t nextSize, int sizeBytes, ExtFields& x) {
    long long total = 0;
    int guard = 0;
    while (nextSize != 0) {
        if (nextSize < static_cast<std::uint32_t>(1 + sizeBytes) || nextSize > (1u << 20) || ++guard > 4096) return -1;
        std::vector<std::uint8_t> buf(nextSize);
        if (!ReadExact(f, buf.data(), nextSize)) return -1;
        total += nextSize;
        std::size_t dataLen = nextSize - 1 - sizeBytes;
        ParseExt(buf[0], buf.data() + 1, dataLen, x);
        const std::uint8_t* s = buf.data() + 1 + dataLen;
        nextSize = sizeBytes == 2 ? Le16(s) : Le32(s);
    }
    return total;
}

}  // namespace

LhaRead ReadLhaHeader(std::FILE* f, LhaEntry& out, std::string& error) {
    out = LhaEntry();
    long long start = std::ftell(f);
    out.headerOffset = static_cast<std::uint64_t>(start);
    std::uint8_t base[32] = {};
    std::size_t got = std::fread(base, 1, 1, f);
    // A zero first byte is the archive's end mark.
    if (got == 0 || base[0] == 0) return LhaRead::End;
    if (!ReadExact(f, base + 1, 20)) {
        // A single trailing byte or a short tail is junk after the last entry.
        return LhaRead::End;
    }
    if (!LooksLikeMethod(base + 2)) {
        // Bytes that are not a header after the entries: the archive ends here.
        return LhaRead::End;
    }
    // In the common start, the method is at 2, the packed size at 7, the original size at 11, the
    // time stamp at 15, the attribute at 19 and the level at 20.
    const int level = base[20];
    Entry& e = out.entry;
    e.method.assign(reinterpret_cast<const char*>(base + 2), 5);
    std::uint32_t packed = Le32(base + 7);
    e.size = Le32(base + 11);
    std::uint32_t stamp = Le32(base + 15);
    ExtFields x;
    std::string name;
    unsigned osId = 0;

    if (level == 0 || level == 1) {
        const std::uint32_t headerSize = base[0];
        if (headerSize < 22) {
            error = "Damaged header";
            return LhaRead::Error;
        }
        // For levels 0 and 1, base[0] counts the header bytes after the first two. The header size
        // check guarantees at least 3 bytes here, enough for a name length and a CRC; for example,
        // a header size of 30 leaves 11 bytes, room for a name of up to 8 bytes.
        std::vector<std::uint8_t> rest(headerSize + 2 - 21);
        if (!ReadExact(f, rest.data(), rest.size())) {
            error = "Damaged header (unexpected end)";
            return LhaRead::Error;
        }
        const std::uint32_t nameLen = rest[0];
        if (1 + nameLen + 2 > rest.size()) {
            error = "Damaged header (name too long)";
            return LhaRead::Error;
        }
        name.assign(reinterpret_cast<const char*>(rest.data() + 1), nameLen);
        out.crc16 = static_cast<std::uint16_t>(Le16(rest.data() + 1 + nameLen));
        x.dosAttr = base[19];
        e.dosDateTime = stamp;
        e.mtime = DosToUnix(stamp);
        std::size_t extPos = 1 + nameLen + 2;
        if (level == 0) {
            // Optional Unix extension: 'U', version, mtime, mode, uid, gid.
            if (rest.size() >= extPos + 8 && rest[extPos] == 'U') {
                osId = 'U';
                e.mtime = Le32(rest.data() + extPos + 2);
                x.haveMtime = true;
                x.mode = Le16(rest.data() + extPos + 6);
                x.haveUnix = true;
            }
        } else {
            if (rest.size() < extPos + 3) {
                error = "Damaged header";
                return LhaRead::Error;
            }
            // The OS id follows the CRC, and the last two bytes of the base header give the size
            // of the first extended header.
            osId = rest[extPos];
            std::uint32_t next = Le16(rest.data() + rest.size() - 2);
            long long extBytes = ReadExtHeaders(f, next, 2, x);
            if (extBytes < 0) {
                error = "Damaged extended header";
                return LhaRead::Error;
            }
            // In level 1 the compressed size counts the extended headers too.
            if (static_cast<std::uint64_t>(extBytes) > packed) {
                error = "Damaged header (sizes)";
                return LhaRead::Error;
            }
            packed -= static_cast<std::uint32_t>(extBytes);
        }
        if (x.haveName) name = x.fileName;
    } else if (level == 2) {
        std::uint8_t more[5];
        if (!ReadExact(f, more, 5)) {
            error = "Damaged header (unexpected end)";
            return LhaRead::Error;
        }
        // Level 2 has a 26-byte fixed part; base[0..1] is the total header size, followed by the
        // CRC, OS id and first extended size. Its stamp is Unix time.
        const std::uint32_t total = Le16(base);
        out.crc16 = static_cast<std::uint16_t>(Le16(more));
        osId = more[2];
        long long extBytes = ReadExtHeaders(f, Le16(more + 3), 2, x);
        if (extBytes < 0) {
            error = "Damaged extended header";
            return LhaRead::Error;
        }
        // Level 2 headers may carry one padding byte; some tools count the size short, and
        // then the data follows the last extended header.
        if (26 + extBytes < total) std::fseek(f, start + total, SEEK_SET);
        e.mtime = stamp;
        e.dosDateTime = UnixToDos(stamp);
        name = x.fileName;
    } else if (level == 3) {
        std::uint8_t more[11];
        // Level 3 stores 4 (its size width) in base[0..1], then the CRC, OS id, 4-byte total size
        // and 4-byte first extended size, which makes a 32-byte fixed part.
        if (!ReadExact(f, more, 11) || Le16(base) != 4) {
            error = "Damaged header";
            return LhaRead::Error;
        }
        out.crc16 = static_cast<std::uint16_t>(Le16(more));
        osId = more[2];
        const std::uint32_t total = Le32(more + 3);
        long long extBytes = ReadExtHeaders(f, Le32(more + 7), 4, x);
        if (extBytes < 0) {
            error = "Damaged extended header";
            return LhaRead::Error;
        }
        if (32 + extBytes < total) std::fseek(f, start + total, SEEK_SET);
        e.mtime = stamp;
        e.dosDateTime = UnixToDos(stamp);
        name = x.fileName;
    } else {
        error = "Unknown header level " + std::to_string(level);
        return LhaRead::Error;
    }

    // A Unix time from an extended header overrides the stamp of any level.
    if (x.haveMtime) {
        e.mtime = x.mtime;
        e.dosDateTime = UnixToDos(x.mtime);
    }
    std::string dir = SeparatorsToSlash(x.dirName);
    if (!dir.empty() && dir.back() != '/') dir += '/';
    name = dir + SeparatorsToSlash(name);
    e.osType = osId;
    e.packed = packed;
    e.crc = out.crc16;
    // Some tools store a folder as an empty -lh0- entry whose name ends with a separator.
    e.isDir = e.method == "-lhd-" || (!name.empty() && name.back() == '/' && e.size == 0);
    if (x.haveUnix) {
        // Keeps the permission bits, and takes the file type bits for symbolic link (0120000) and
        // directory (0040000). Without a Unix mode, the DOS read-only bit selects 0444 over 0644.
        e.mode = x.mode & 0777;
        if ((x.mode & 0170000) == 0120000) e.isLink = true;
        if ((x.mode & 0170000) == 0040000) e.isDir = true;
    } else {
        e.mode = (x.dosAttr & 0x01) ? 0444 : 0644;
    }
    // Unix LHA stores a link as "name|target".
    size_t bar = name.find('|');
    if (e.isLink && bar != std::string::npos) name.erase(bar);
    if (e.isDir)
        while (!name.empty() && name.back() == '/') name.pop_back();
    e.name = name;
    e.attribute = AttributeText(x.dosAttr, x.haveUnix, x.mode, name.empty() ? std::string(" ") : name);
    // Scan skips to dataOffset + packed to find the next header.
    out.dataOffset = static_cast<std::uint64_t>(std::ftell(f));
    return LhaRead::Entry;
}

// Candidates need a method at p + 2 and a level of at most 3 at p + 20. Offset 0 is accepted
// without parsing; a later offset must parse fully with a method starting with "-l". The file
// position is left wherever the last probe ended.
long long FindLhaStart(std::FILE* f) {
    std::uint8_t buf[1 << 16];
    std::fseek(f, 0, SEEK_SET);
    std::size_t n = std::fread(buf, 1, sizeof(buf), f);
    for (std::size_t p = 0; p + 22 <= n; ++p) {
        if (!LooksLikeMethod(buf + p + 2) || buf[p + 20] > 3) continue;
        if (p == 0) return 0;
        // Inside a self-extractor: check the header really parses.
        std::fseek(f, static_cast<long>(p), SEEK_SET);
        LhaEntry probe;
        std::string error;
        if (ReadLhaHeader(f, probe, error) == LhaRead::Entry && probe.entry.method[1] == 'l')
            return static_cast<long long>(p);
    }
    return -1;
}

}  // namespace zuv
