/*
 * Finds the end-of-central-directory record in a ZIP file's tail and follows a ZIP64 locator when
 * one sits right before it. It then streams the central directory through a bounded window into
 * compact entries, with all names packed into one shared buffer. Where the directory really starts
 * is derived from where it ends and from its size. Any difference from the stored offset is taken
 * as unaccounted leading bytes and added to every header offset. Errors inside the record loop
 * clear everything gathered so far.
 */
#include "ZipDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>

#include <QFile>

#include "ZipNames.h"

namespace pellora {
namespace {

constexpr std::uint32_t kEocdSig = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
constexpr std::uint32_t kZip64EocdSig = 0x06064b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::size_t kEocdSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EocdSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kChunk = 1 << 20;

// ZIP fields are little-endian whatever the host's byte order, so they are assembled byte by byte.
std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t U64(const unsigned char* p) {
    return static_cast<std::uint64_t>(U32(p)) | (static_cast<std::uint64_t>(U32(p + 4)) << 32);
}

// A file opened for positioned reads; closes itself.
class InputFile {
public:
    // Anything but a regular file, such as a folder or a device, leaves fd_ at -1, so Ok() is
    // false and Read reports NotFound.
    explicit InputFile(const QString& path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
            size_ = static_cast<std::uint64_t>(st.st_size);
        else if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~InputFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool Ok() const { return fd_ >= 0; }
    std::uint64_t Size() const { return size_; }
    // pread may return fewer bytes than asked, hence the loop; a return of 0 (end of file) gives
    // false, so a cut-short archive fails instead of leaving stale buffer bytes.
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) const {
        auto* out = static_cast<unsigned char*>(buffer);
        while (length > 0) {
            const ssize_t got = ::pread(fd_, out, length, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            out += got;
            offset += static_cast<std::uint64_t>(got);
            length -= static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Sequential reader over [begin, end) of a file that keeps at most about one chunk in memory.
class WindowReader {
public:
    WindowReader(const InputFile& file, std::uint64_t begin, std::uint64_t end)
        : file_(file), next_(begin), end_(end) {}

    // Makes `n` bytes available at Data(); false when the window ends first.
    bool Ensure(std::size_t n) {
        // Example: a 1 MiB buffer with pos_ 10 bytes short of its end and n = 46 falls through.
        // The 10 unread bytes move to the front, need becomes 36 and another 1 MiB is read when
        // the window has it.
        if (pos_ + n <= buffer_.size()) return true;
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos_));
        pos_ = 0;
        const std::size_t need = n - buffer_.size();
        const std::uint64_t left = end_ - next_;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, std::max(need, kChunk)));
        // Fewer than `need` bytes remain in the window, so the record would run past the
        // directory's end.
        if (want < need) return false;
        const std::size_t old = buffer_.size();
        buffer_.resize(old + want);
        if (!file_.ReadAt(next_, buffer_.data() + old, want)) return false;
        next_ += want;
        return true;
    }
    const unsigned char* Data() const { return buffer_.data() + pos_; }
    void Skip(std::size_t n) { pos_ += n; }

private:
    const InputFile& file_;
    std::uint64_t next_;
    std::uint64_t end_;
    std::vector<unsigned char> buffer_;
    std::size_t pos_ = 0;
};

}  // namespace

std::int64_t DosDateTimeToUnix(std::uint32_t dosDateTime) {
    const unsigned date = dosDateTime >> 16, time = dosDateTime & 0xFFFF;
    struct tm t {};
    // The DOS year counts from 1980 and tm_year from 1900, so a stored 45 becomes 125; seconds are
    // stored halved, so 29 becomes 58.
    t.tm_year = static_cast<int>(date >> 9) + 80;
    t.tm_mon = static_cast<int>((date >> 5) & 15) - 1;
    t.tm_mday = static_cast<int>(date & 31);
    t.tm_hour = static_cast<int>(time >> 11);
    t.tm_min = static_cast<int>((time >> 5) & 63);
    t.tm_sec = static_cast<int>((time & 31) * 2);
    // -1 lets mktime decide whether daylight saving applies for that local date.
    t.tm_isdst = -1;
    // mktime would otherwise normalise out-of-range fields (month 13, minute 60) into some other
    // valid time.
    if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_hour > 23 || t.tm_min > 59 || t.tm_sec > 59) return 0;
    const time_t value = mktime(&t);
    return value < 0 ? 0 : static_cast<std::int64_t>(value);
}

void TZipDirectory::Clear() {
    // Swapping with an empty container gives the memory back, which clear() would keep reserved.
    decltype(entries_)().swap(entries_);
    decltype(names_)().swap(names_);
    comment_.clear();
    shift_ = leading_ = 0;
    zip64_ = false;
}

QString TZipDirectory::Name(std::size_t i) const { return DecodeZipText(RawName(i), entries_[i].Utf8Name()); }

QString TZipDirectory::Comment() const { return DecodeZipText(comment_, false); }

TZipReadError TZipDirectory::Read(const QString& path, const ReadProgress& progress) {
    Clear();
    InputFile file(path);
    if (!file.Ok()) return TZipReadError::NotFound;
    const std::uint64_t size = file.Size();
    if (size < kEocdSize) return TZipReadError::NotZip;

    // The end record sits in the last 22 + 65535 bytes (its comment can be that long).
    const std::size_t tailLength = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEocdSize + 0xFFFF));
    const std::uint64_t tailStart = size - tailLength;
    std::vector<unsigned char> tail(tailLength);
    if (!file.ReadAt(tailStart, tail.data(), tailLength)) return TZipReadError::Damaged;
    // Prefer the record whose comment ends exactly at the end of the file: a comment may itself
    // hold something that looks like an end record. Failing that, accept trailing junk.
    auto findEnd = [&](bool exact) -> std::ptrdiff_t {
        // Scans backwards from the last offset where a 22-byte record fits, down to 0 inclusive,
        // so the candidate nearest the end wins.
        for (std::size_t at = tailLength - kEocdSize + 1; at-- > 0;) {
            if (U32(&tail[at]) != kEocdSig) continue;
            // Example: a record at 100 with a 10-byte comment in a 132-byte tail ends at 132, an
            // exact match.
            const std::size_t end = at + kEocdSize + U16(&tail[at + 20]);
            if (exact ? end == tailLength : end <= tailLength) return static_cast<std::ptrdiff_t>(at);
        }
        return -1;
    };
    std::ptrdiff_t found = findEnd(true);
    if (found < 0) found = findEnd(false);
    if (found < 0) return TZipReadError::NotZip;
    const std::size_t at = static_cast<std::size_t>(found);
    const unsigned char* eocd = &tail[at];
    const std::uint64_t eocdOffset = tailStart + at;
    std::uint32_t disk = U16(eocd + 4), cdDisk = U16(eocd + 6);
    std::uint64_t cdSize = U32(eocd + 12), cdOffset = U32(eocd + 16);
    std::uint64_t declaredCount = U16(eocd + 10);
    comment_.assign(reinterpret_cast<const char*>(eocd + kEocdSize), U16(eocd + 20));
    std::uint64_t cdEnd = eocdOffset;

    unsigned char locator[kZip64LocatorSize];
    // A ZIP64 locator is exactly 20 bytes before the classic end record; a failed read there
    // simply means a classic archive.
    if (eocdOffset >= kZip64LocatorSize && file.ReadAt(eocdOffset - kZip64LocatorSize, locator, sizeof locator) &&
        U32(locator) == kZip64LocatorSig) {
        zip64_ = true;
        unsigned char record[kZip64EocdSize];
        const std::uint64_t stated = U64(locator + 8);
        // 56 bytes before the locator, clamped at 0 when the file has less room.
        const std::uint64_t adjacent =
            eocdOffset - kZip64LocatorSize - std::min<std::uint64_t>(eocdOffset - kZip64LocatorSize, kZip64EocdSize);
        std::uint64_t recordOffset = stated;
        // With a stub in front the stated offset is short by the stub's size; the record then
        // still sits right before the locator.
        if (stated + kZip64EocdSize > size || !file.ReadAt(stated, record, sizeof record) ||
            U32(record) != kZip64EocdSig) {
            recordOffset = adjacent;
            if (!file.ReadAt(adjacent, record, sizeof record) || U32(record) != kZip64EocdSig)
                return TZipReadError::Zip64Damaged;
        }
        // ZIP64 values replace the classic ones even where those were not saturated.
        disk = U32(record + 16);
        cdDisk = U32(record + 20);
        declaredCount = U64(record + 32);
        cdSize = U64(record + 40);
        cdOffset = U64(record + 48);
        // The directory then ends where the ZIP64 record starts, not at the classic end record.
        cdEnd = recordOffset;
    }
    if (disk != 0 || cdDisk != 0) return TZipReadError::MultiDisk;
    if (cdSize > cdEnd) return zip64_ ? TZipReadError::Zip64Damaged : TZipReadError::Damaged;
    const std::uint64_t cdStart = cdEnd - cdSize;
    // The stored offset may only be smaller than the real start; a larger one would mean a
    // negative shift.
    if (cdStart < cdOffset) return zip64_ ? TZipReadError::Zip64Damaged : TZipReadError::Damaged;
    // Example: a 4096-byte stub prepended without adjusting offsets leaves cdOffset 1000 and
    // cdStart 5096, so shift_ is 4096 and every header offset gains 4096.
    shift_ = cdStart - cdOffset;

    // Reserve from the byte size, not the declared count: a 16-bit count wraps above 65,535.
    const std::uint64_t maxRecords = cdSize / kCentralSize;
    entries_.reserve(static_cast<std::size_t>(zip64_ ? std::min(declaredCount, maxRecords) : maxRecords));
    // All stored names come from inside the directory, so cdSize bounds their total; the cap keeps
    // NameOffset within 32 bits.
    names_.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(cdSize, std::numeric_limits<std::uint32_t>::max())));

    WindowReader in(file, cdStart, cdEnd);
    std::uint64_t consumed = 0;
    std::uint64_t firstHeader = std::numeric_limits<std::uint64_t>::max();
    // Fewer than 46 trailing bytes are left unread without error.
    while (consumed + kCentralSize <= cdSize) {
        if (!in.Ensure(kCentralSize) || U32(in.Data()) != kCentralSig) {
            Clear();
            return TZipReadError::Damaged;
        }
        const unsigned char* h = in.Data();
        const std::size_t nameLength = U16(h + 28), extraLength = U16(h + 30), commentLength = U16(h + 32);
        const std::size_t recordSize = kCentralSize + nameLength + extraLength + commentLength;
        if (consumed + recordSize > cdSize || !in.Ensure(recordSize)) {
            Clear();
            return TZipReadError::Damaged;
        }
        // Ensure may have reallocated the buffer, so the earlier pointer is stale.
        h = in.Data();
        TZipDirEntry e;
        e.VersionMadeBy = U16(h + 4);
        e.Flags = U16(h + 8);
        e.Method = U16(h + 10);
        // The DOS time is at +12 and the date at +14; the date goes to the high half.
        e.DosDateTime = (static_cast<std::uint32_t>(U16(h + 14)) << 16) | U16(h + 12);
        e.CRC32 = U32(h + 16);
        e.CompressedSize = U32(h + 20);
        e.UncompressedSize = U32(h + 24);
        e.ExternalAttributes = U32(h + 38);
        // 0xFFFFFFFF here means the real value is in the ZIP64 extra field.
        std::uint64_t headerOffset = U32(h + 42);
        const char* name = reinterpret_cast<const char*>(h + kCentralSize);
        std::size_t storedLength = nameLength;

        const unsigned char* x = h + kCentralSize + nameLength;
        std::size_t xi = 0;
        // Each extra field is a 2-byte id and a 2-byte length; one running past the extra area
        // ends the walk.
        while (xi + 4 <= extraLength) {
            const std::uint16_t id = U16(x + xi), len = U16(x + xi + 2);
            const unsigned char* d = x + xi + 4;
            if (xi + 4 + len > extraLength) break;
            if (id == 0x0001) {
                // Only the fields saturated in the fixed record are present, in this order.
                std::size_t k = 0;
                // Example: when only the offset is saturated, the field holds 8 bytes and k is
                // still 0 when it is read.
                if (e.UncompressedSize == 0xFFFFFFFFu && k + 8 <= len) {
                    e.UncompressedSize = U64(d + k);
                    k += 8;
                }
                if (e.CompressedSize == 0xFFFFFFFFu && k + 8 <= len) {
                    e.CompressedSize = U64(d + k);
                    k += 8;
                }
                if (headerOffset == 0xFFFFFFFFu && k + 8 <= len) {
                    headerOffset = U64(d + k);
                    k += 8;
                }
            } else if (id == 0x7075 && len >= 5 && d[0] == 1) {
                // Unicode path: valid only while it still belongs to the stored name.
                const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(nameLength));
                if (crc == U32(d + 1) &&
                    IsValidUtf8(std::string_view(reinterpret_cast<const char*>(d + 5), len - 5u))) {
                    name = reinterpret_cast<const char*>(d + 5);
                    storedLength = len - 5u;
                    // Setting the UTF-8 flag makes Name() decode the replacement as UTF-8.
                    e.Flags |= 0x0800;
                }
            }
            xi += 4u + len;
        }
        if (names_.size() + storedLength > std::numeric_limits<std::uint32_t>::max()) {
            Clear();
            return TZipReadError::Damaged;
        }
        e.NameOffset = static_cast<std::uint32_t>(names_.size());
        e.NameLength = static_cast<std::uint16_t>(std::min<std::size_t>(storedLength, 0xFFFF));
        // `name` points into the window buffer or the record, so it is copied before the next
        // Ensure can move it.
        names_.append(name, e.NameLength);
        // Tracked as stored, unshifted; the shift is added once when leading_ is set.
        firstHeader = std::min(firstHeader, headerOffset);
        e.HeaderOffset = headerOffset + shift_;
        entries_.push_back(e);
        in.Skip(recordSize);
        consumed += recordSize;
        // Every few thousand records: cheap against the parsing, frequent enough for a window.
        if (progress && (entries_.size() & 0xFFF) == 0) progress(consumed, cdSize);
    }
    // Example: an adjusted 4096-byte stub gives shift 0 and a first header at 4096, so leading_ is
    // 4096. With no entries, everything before the directory counts.
    leading_ = entries_.empty() ? cdStart : std::min(firstHeader + shift_, cdStart);
    return TZipReadError::None;
}

}  // namespace pellora
