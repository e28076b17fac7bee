#include "ZipReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "CabDirectory.h"

namespace dorvex {

namespace {

constexpr uint32_t kWide32 = 0xFFFFFFFF;  // "the value is in the ZIP64 field"
constexpr uint16_t kWide16 = 0xFFFF;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kLocatorSize = 20;
constexpr size_t kZip64RecordSize = 56;  // without extensible data
constexpr size_t kRecordSize = 46;       // a central directory record without its names
constexpr size_t kLocalSize = 30;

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
    uint64_t entries = 0;
    uint64_t at = 0;  // absolute position of the first record; every entry's data lies before it
    uint64_t size = 0;
    uint64_t delta = 0;         // added to every stored offset
    uint64_t archiveStart = 0;  // no entry lies before it
};

// The ZIP64 end record that the locator in front of the end record names. Writers put it right
// before the locator; its offset counts from the file's start or from the archive's.
bool FindZip64Record(int fd, uint64_t zipStart, uint64_t locatorAt, const uint8_t* locator, uint8_t* record,
                     uint64_t& recordAt) {
    if (Get32(locator + 4) != 0 || Get32(locator + 16) > 1) return false;  // spanned
    const uint64_t named = Get64(locator + 8);
    uint64_t candidates[3] = {locatorAt - kZip64RecordSize, named, named};
    if (named < locatorAt - zipStart) candidates[2] = named + zipStart;
    for (uint64_t at : candidates) {
        if (at < zipStart || at > locatorAt || locatorAt - at < kZip64RecordSize) continue;
        if (!ReadAt(fd, at, record, kZip64RecordSize) || std::memcmp(record, "PK\x06\x06", 4) != 0) continue;
        // The record (with any extensible data) ends where the locator begins.
        const uint64_t size = Get64(record + 4);
        if (size < kZip64RecordSize - 12 || size != locatorAt - at - 12) continue;
        recordAt = at;
        return true;
    }
    return false;
}

bool FindDirectory(int fd, uint64_t fileSize, uint64_t zipStart, Directory& d) {
    if (fileSize <= zipStart) return false;
    const uint64_t tail = std::min<uint64_t>(fileSize - zipStart, kEndRecordSize + 65535);
    if (tail < kEndRecordSize) return false;
    std::vector<uint8_t> buf(static_cast<size_t>(tail));
    const uint64_t tailStart = fileSize - tail;
    if (!ReadAt(fd, tailStart, buf.data(), buf.size())) return false;
    for (size_t i = buf.size() - kEndRecordSize + 1; i-- > 0;) {
        const uint8_t* e = buf.data() + i;
        if (std::memcmp(e, "PK\x05\x06", 4) != 0) continue;
        if (i + kEndRecordSize + Get16(e + 20) > buf.size()) continue;  // inside a comment
        const uint64_t eocd = tailStart + i;
        uint64_t disk = Get16(e + 4), directoryDisk = Get16(e + 6), here = Get16(e + 8), entries = Get16(e + 10);
        uint64_t size = Get32(e + 12), offset = Get32(e + 16);
        uint64_t directoryEnd = eocd;
        uint8_t locator[kLocatorSize];
        if (eocd - zipStart >= kLocatorSize + kZip64RecordSize &&
            ReadAt(fd, eocd - kLocatorSize, locator, sizeof locator) && std::memcmp(locator, "PK\x06\x07", 4) == 0) {
            // A ZIP64 archive: the ZIP64 record has the true values.
            uint8_t record[kZip64RecordSize];
            uint64_t recordAt = 0;
            if (!FindZip64Record(fd, zipStart, eocd - kLocatorSize, locator, record, recordAt)) return false;
            disk = Get32(record + 16);
            directoryDisk = Get32(record + 20);
            here = Get64(record + 24);
            entries = Get64(record + 32);
            size = Get64(record + 40);
            offset = Get64(record + 48);
            directoryEnd = recordAt;
        }
        if (disk != 0 || directoryDisk != 0 || here != entries) return false;  // spanned archives are not read here
        if (size > directoryEnd - zipStart) return false;
        d.at = directoryEnd - size;
        if (d.at < offset) return false;
        d.delta = d.at - offset;
        if (entries > size / kRecordSize) return false;  // more records than fit
        d.entries = entries;
        d.size = size;
        d.archiveStart = zipStart;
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

// The central directory, record by record, through one buffer of bounded size: the largest
// record (three 16-bit lengths) always fits.
class DirectoryWalk {
public:
    DirectoryWalk(int fd, const Directory& d) : fd_(fd), d_(d), fileAt_(d.at), end_(d.at + d.size) {}

    // The next record; false when it is damaged or not there.
    bool Next(Entry& e) {
        if (!Ensure(kRecordSize)) return false;
        const uint8_t* h = &buffer_[pos_];
        if (std::memcmp(h, "PK\x01\x02", 4) != 0) return false;
        const size_t nameLen = Get16(h + 28), extraLen = Get16(h + 30), commentLen = Get16(h + 32);
        const size_t length = kRecordSize + nameLen + extraLen + commentLen;
        if (!Ensure(length)) return false;
        h = &buffer_[pos_];
        e = Entry{};
        const uint16_t madeBy = Get16(h + 4);
        e.flags = Get16(h + 8);
        e.method = Get16(h + 10);
        e.time = Get16(h + 12);
        e.date = Get16(h + 14);
        e.crc = Get32(h + 16);
        e.packed = Get32(h + 20);
        e.size = Get32(h + 24);
        uint64_t disk = Get16(h + 34);
        const uint32_t external = Get32(h + 38);
        e.local = Get32(h + 42);
        e.name.assign(reinterpret_cast<const char*>(h + kRecordSize), nameLen);
        if (!TakeZip64Fields(h + kRecordSize + nameLen, extraLen, e, disk)) return false;
        if (disk != 0) return false;
        // The local header lies inside the archive, before the directory.
        if (e.local > std::numeric_limits<uint64_t>::max() - d_.delta) return false;
        e.local += d_.delta;
        if (e.local < d_.archiveStart || e.local > d_.at || d_.at - e.local < kLocalSize) return false;
        e.attribs = AttributesOf(madeBy, external, e.name);
        if (e.flags & 0x0800) e.attribs |= kAttribUtf8Name;
        pos_ += length;
        return true;
    }

private:
    // Fields that hold the "wide" mark take their values from the ZIP64 extra field, in the order
    // size, packed size, offset, disk; a marked field without its value is damage.
    static bool TakeZip64Fields(const uint8_t* x, size_t extraLen, Entry& e, uint64_t& disk) {
        const bool wideSize = e.size == kWide32, widePacked = e.packed == kWide32, wideLocal = e.local == kWide32;
        const bool wideDisk = disk == kWide16;
        if (!wideSize && !widePacked && !wideLocal && !wideDisk) return true;
        for (size_t k = 0; k + 4 <= extraLen;) {
            const uint16_t id = Get16(x + k), len = Get16(x + k + 2);
            if (len > extraLen - k - 4) return false;
            if (id == 0x0001) {
                const uint8_t* v = x + k + 4;
                size_t left = len;
                auto take = [&](bool wide, uint64_t& field, size_t width) {
                    if (!wide) return true;
                    if (left < width) return false;
                    field = width == 8 ? Get64(v) : Get32(v);
                    v += width;
                    left -= width;
                    return true;
                };
                return take(wideSize, e.size, 8) && take(widePacked, e.packed, 8) && take(wideLocal, e.local, 8) &&
                       take(wideDisk, disk, 4);
            }
            k += 4 + size_t(len);
        }
        return false;
    }

    // `n` bytes of the directory from the current record on are in the buffer.
    bool Ensure(size_t n) {
        if (len_ - pos_ >= n) return true;
        if (buffer_.empty()) buffer_.resize(kBuffer);
        std::memmove(buffer_.data(), buffer_.data() + pos_, len_ - pos_);
        len_ -= pos_;
        pos_ = 0;
        const size_t want = size_t(std::min<uint64_t>(buffer_.size() - len_, end_ - fileAt_));
        if (want > 0) {
            if (!ReadAt(fd_, fileAt_, buffer_.data() + len_, want)) return false;
            len_ += want;
            fileAt_ += want;
        }
        return len_ >= n;
    }

    static constexpr size_t kBuffer = 1 << 18;
    int fd_;
    const Directory& d_;
    uint64_t fileAt_, end_;
    std::vector<uint8_t> buffer_;
    size_t pos_ = 0, len_ = 0;
};

// Where the entries lie. Every entry's local header and data must end before the next entry's
// header (and the last before the directory): overlapping entries, which could make a small
// file unpack into far more than it holds, make the archive unreadable. The sorted positions
// of the local headers are kept: each entry's data is read only up to the next one.
bool EntryPlaces(int fd, const Directory& d, std::vector<uint64_t>& places) {
    std::vector<std::pair<uint64_t, uint64_t>> extents;  // local header, packed size
    extents.reserve(size_t(d.entries));
    DirectoryWalk walk(fd, d);
    Entry e;
    for (uint64_t i = 0; i < d.entries; ++i) {
        if (!walk.Next(e)) return false;
        extents.emplace_back(e.local, e.packed);
    }
    std::sort(extents.begin(), extents.end());
    places.clear();
    places.reserve(extents.size());
    for (size_t i = 0; i < extents.size(); ++i) {
        const uint64_t bound = i + 1 < extents.size() ? extents[i + 1].first : d.at;
        const uint64_t room = bound - extents[i].first;  // places are sorted and before the directory
        if (room < kLocalSize || extents[i].second > room - kLocalSize) return false;
        places.push_back(extents[i].first);
    }
    return true;
}

// Copies one entry's data to `handle`, checking its size and CRC; nothing is read at or beyond
// `bound` (the next entry's local header or the directory).
bool CopyData(FdiClient& client, int fd, const Entry& e, uint64_t bound, FdiHandle handle) {
    if (e.flags & 0x0001) return false;  // encrypted entries are not supported by the stub
    if (e.method != 0 && e.method != 8) return false;
    if (e.method == 0 && e.packed != e.size) return false;
    uint8_t local[kLocalSize];
    if (!ReadAt(fd, e.local, local, sizeof local) || std::memcmp(local, "PK\x03\x04", 4) != 0) return false;
    uint64_t pos = e.local + kLocalSize + Get16(local + 26) + Get16(local + 28);
    if (pos > bound || e.packed > bound - pos) return false;
    uint64_t left = e.packed, written = 0;
    uLong crc = crc32(0, nullptr, 0);
    std::vector<uint8_t> in(1 << 16), out(1 << 16);
    z_stream z{};
    if (e.method == 8 && inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    bool ok = true, finished = e.method == 0;
    while (ok && left > 0 && !(e.method == 8 && finished)) {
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
            // Never more than the directory says: a stream that goes on is damage, not data.
            if (ok && got > e.size - written) ok = false;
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

struct OpenArchive {
    int fd = -1;
    Directory d;
    ~OpenArchive() {
        if (fd >= 0) close(fd);
    }
    bool Open(const std::string& path, uint64_t zipStart) {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        return fd >= 0 && fstat(fd, &st) == 0 && FindDirectory(fd, uint64_t(st.st_size), zipStart, d);
    }
};

}  // namespace

bool ListZip(const std::string& path, uint64_t zipStart, std::vector<ListedEntry>& entries) {
    entries.clear();
    OpenArchive a;
    if (!a.Open(path, zipStart)) return false;
    DirectoryWalk walk(a.fd, a.d);
    Entry e;
    for (uint64_t i = 0; i < a.d.entries; ++i) {
        if (!walk.Next(e)) return false;
        entries.push_back({std::move(e.name), e.size, e.attribs});
    }
    return true;
}

bool UnpackZip(FdiClient& client, const std::string& path, uint64_t zipStart, const std::vector<bool>* chosen) {
    OpenArchive a;
    std::vector<uint64_t> places;
    if (!a.Open(path, zipStart) || !EntryPlaces(a.fd, a.d, places)) return false;
    if (chosen && chosen->size() != a.d.entries) return false;
    DirectoryWalk walk(a.fd, a.d);
    Entry e;
    for (uint64_t i = 0; i < a.d.entries; ++i) {
        if (!walk.Next(e)) return false;
        if (chosen && !(*chosen)[size_t(i)]) continue;
        FdiNotification n;
        n.size = int64_t(std::min<uint64_t>(e.size, uint64_t(std::numeric_limits<int64_t>::max())));
        n.name = e.name;
        n.date = e.date;
        n.time = e.time;
        n.attribs = e.attribs;
        FdiHandle handle = client.Notify(fdintCopyFile, n);
        if (handle == -1) return false;
        if (handle == 0) continue;  // skipped
        if (!(e.attribs & kAttribDirectory)) {
            auto next = std::upper_bound(places.begin(), places.end(), e.local);
            const uint64_t bound = next == places.end() ? a.d.at : *next;
            if (!CopyData(client, a.fd, e, bound, handle)) return false;
        }
        FdiNotification c;
        c.handle = handle;
        c.name = e.name;
        c.date = e.date;
        c.time = e.time;
        c.attribs = e.attribs;
        if (client.Notify(fdintCloseFileInfo, c) != 1) return false;
    }
    return true;
}

}  // namespace dorvex
