#include "ZipReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "CabDirectory.h"

namespace dorvex {

namespace {

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32; }

bool ReadAt(int fd, uint64_t offset, void* buffer, size_t length) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        ssize_t got = pread(fd, p, length, off_t(offset));
        if (got <= 0) return false;
        p += got;
        offset += uint64_t(got);
        length -= size_t(got);
    }
    return true;
}

struct Directory {
    uint64_t entries = 0, size = 0, offset = 0;
    uint64_t delta = 0;  // added to every stored offset
};

bool FindDirectory(int fd, uint64_t fileSize, uint64_t zipStart, Directory& d) {
    const uint64_t tail = std::min<uint64_t>(fileSize - zipStart, 22 + 65535);
    if (tail < 22) return false;
    std::vector<uint8_t> buf(static_cast<size_t>(tail));
    const uint64_t tailStart = fileSize - tail;
    if (!ReadAt(fd, tailStart, buf.data(), buf.size())) return false;
    for (size_t i = buf.size() - 22 + 1; i-- > 0;) {
        const uint8_t* e = buf.data() + i;
        if (std::memcmp(e, "PK\x05\x06", 4) != 0) continue;
        if (Get16(e + 4) != 0 || Get16(e + 6) != 0) return false;  // spanned archives are not read here
        uint64_t eocd = tailStart + i;
        d.entries = Get16(e + 10);
        d.size = Get32(e + 12);
        d.offset = Get32(e + 16);
        uint64_t directoryEnd = eocd;
        if ((d.entries == 0xFFFF || d.size == 0xFFFFFFFF || d.offset == 0xFFFFFFFF) && eocd >= 20 + 56) {
            uint8_t loc[20], rec[56];
            if (ReadAt(fd, eocd - 20, loc, sizeof loc) && std::memcmp(loc, "PK\x06\x07", 4) == 0) {
                // The ZIP64 record lies right before its locator.
                uint64_t at = eocd - 20 - 56;
                if (!ReadAt(fd, at, rec, sizeof rec) || std::memcmp(rec, "PK\x06\x06", 4) != 0) return false;
                d.entries = Get64(rec + 32);
                d.size = Get64(rec + 40);
                d.offset = Get64(rec + 48);
                directoryEnd = at;
            }
        }
        if (d.size > directoryEnd) return false;
        uint64_t actual = directoryEnd - d.size;
        if (actual < d.offset || actual < zipStart) return false;
        d.delta = actual - d.offset;
        d.offset = actual;
        return true;
    }
    return false;
}

struct Entry {
    std::string name;
    uint16_t flags = 0, method = 0, date = 0, time = 0, attribs = 0;
    uint32_t crc = 0;
    uint64_t packed = 0, size = 0, local = 0;
};

uint16_t AttributesOf(uint16_t madeBy, uint32_t external, const std::string& name) {
    uint16_t a = 0;
    if ((madeBy >> 8) == 3) {  // Unix: the mode is in the high half
        uint32_t mode = external >> 16;
        if (S_ISDIR(mode)) a |= kAttribDirectory;
        if (mode != 0 && !(mode & 0200)) a |= 0x01;
    } else {
        a = uint16_t(external & 0x37) & uint16_t(0x27 | kAttribDirectory);
    }
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) a |= kAttribDirectory;
    return a;
}

bool ReadEntries(int fd, const Directory& d, std::vector<Entry>& out) {
    std::vector<uint8_t> dir(size_t(d.size));
    if (!ReadAt(fd, d.offset, dir.data(), dir.size())) return false;
    size_t at = 0;
    for (uint64_t i = 0; i < d.entries; ++i) {
        if (at + 46 > dir.size() || std::memcmp(&dir[at], "PK\x01\x02", 4) != 0) return false;
        const uint8_t* h = &dir[at];
        Entry e;
        uint16_t madeBy = Get16(h + 4);
        e.flags = Get16(h + 8);
        e.method = Get16(h + 10);
        e.time = Get16(h + 12);
        e.date = Get16(h + 14);
        e.crc = Get32(h + 16);
        e.packed = Get32(h + 20);
        e.size = Get32(h + 24);
        size_t nameLen = Get16(h + 28), extraLen = Get16(h + 30), commentLen = Get16(h + 32);
        uint32_t external = Get32(h + 38);
        e.local = Get32(h + 42);
        if (at + 46 + nameLen + extraLen + commentLen > dir.size()) return false;
        e.name.assign(reinterpret_cast<const char*>(h + 46), nameLen);
        // ZIP64 sizes and offset, in this order, for the fields that overflowed.
        const uint8_t* x = h + 46 + nameLen;
        for (size_t k = 0; k + 4 <= extraLen;) {
            uint16_t id = Get16(x + k), len = Get16(x + k + 2);
            if (k + 4 + len > extraLen) break;
            if (id == 0x0001) {
                const uint8_t* v = x + k + 4;
                size_t left = len;
                auto take = [&](uint64_t& field) {
                    if (field == 0xFFFFFFFF && left >= 8) {
                        field = Get64(v);
                        v += 8;
                        left -= 8;
                    }
                };
                take(e.size);
                take(e.packed);
                take(e.local);
            }
            k += 4 + len;
        }
        e.local += d.delta;
        e.attribs = AttributesOf(madeBy, external, e.name);
        if (e.flags & 0x0800) e.attribs |= kAttribUtf8Name;
        out.push_back(std::move(e));
        at += 46 + nameLen + extraLen + commentLen;
    }
    return true;
}

// Copies one entry's data to `handle`, checking its CRC.
bool CopyData(FdiClient& client, int fd, const Entry& e, FdiHandle handle) {
    if (e.flags & 0x0001) return false;  // encrypted entries are not supported by the stub
    if (e.method != 0 && e.method != 8) return false;
    uint8_t local[30];
    if (!ReadAt(fd, e.local, local, sizeof local) || std::memcmp(local, "PK\x03\x04", 4) != 0) return false;
    uint64_t pos = e.local + 30 + Get16(local + 26) + Get16(local + 28);
    uint64_t left = e.packed, written = 0;
    uLong crc = crc32(0, nullptr, 0);
    std::vector<uint8_t> in(1 << 16), out(1 << 16);
    z_stream z{};
    if (e.method == 8 && inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    bool ok = true, finished = e.method == 0;
    while (ok && left > 0) {
        size_t n = size_t(std::min<uint64_t>(left, in.size()));
        if (!ReadAt(fd, pos, in.data(), n)) {
            ok = false;
            break;
        }
        pos += n;
        left -= n;
        if (e.method == 0) {
            crc = crc32(crc, in.data(), uInt(n));
            written += n;
            if (client.Write(handle, in.data(), n) != int64_t(n)) ok = false;
            continue;
        }
        z.next_in = in.data();
        z.avail_in = uInt(n);
        while (ok && z.avail_in > 0 && !finished) {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            int r = inflate(&z, Z_NO_FLUSH);
            if (r != Z_OK && r != Z_STREAM_END) ok = false;
            size_t got = out.size() - z.avail_out;
            if (ok && got > 0) {
                crc = crc32(crc, out.data(), uInt(got));
                written += got;
                if (client.Write(handle, out.data(), got) != int64_t(got)) ok = false;
            }
            if (r == Z_STREAM_END) finished = true;
        }
    }
    if (e.method == 8) inflateEnd(&z);
    return ok && finished && written == e.size && uint32_t(crc) == e.crc;
}

}  // namespace

bool UnpackZip(FdiClient& client, const std::string& path, uint64_t zipStart) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    Directory d;
    std::vector<Entry> entries;
    bool ok = fstat(fd, &st) == 0 && uint64_t(st.st_size) > zipStart &&
              FindDirectory(fd, uint64_t(st.st_size), zipStart, d) && ReadEntries(fd, d, entries);
    for (size_t i = 0; ok && i < entries.size(); ++i) {
        const Entry& e = entries[i];
        FdiNotification n;
        n.size = int64_t(e.size);
        n.name = e.name;
        n.date = e.date;
        n.time = e.time;
        n.attribs = e.attribs;
        FdiHandle handle = client.Notify(fdintCopyFile, n);
        if (handle == -1) {
            ok = false;
            break;
        }
        if (handle == 0) continue;  // skipped
        if (!(e.attribs & kAttribDirectory) && !CopyData(client, fd, e, handle)) {
            ok = false;
            break;
        }
        FdiNotification c;
        c.handle = handle;
        c.name = e.name;
        c.date = e.date;
        c.time = e.time;
        c.attribs = e.attribs;
        if (client.Notify(fdintCloseFileInfo, c) != 1) ok = false;
    }
    close(fd);
    return ok;
}

}  // namespace dorvex
