/*
 * Builds a new archive file at `out` from an existing archive's bytes plus new entries. The end
 * record is read through ZipLayout, and everything before the old central directory is copied byte
 * for byte. Output and Appender then write each new local header and its data, either stored or
 * raw deflate, with the CRC computed while reading. The old directory is copied next, followed by
 * central records for the new entries and a new end record. Old offsets stay valid because nothing
 * before the old directory moves. The output is created exclusively and unlinked on every failing
 * return, and the caller renames it into place.
 */
#include "ZipAppendEntries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "ZipCopyRange.h"
#include "ZipLayout.h"
#include "ZipMaster.h"
#include "platform/safewrite/UniqueFd.h"

namespace pellora {
namespace {

// A 32-bit field holding this value has its real value in the ZIP64 extra field; values at or
// above it go there.
constexpr uint32_t kWide32 = 0xFFFFFFFF;
// Size of the read and deflate buffers, and the fill level at which Output writes its buffer out.
constexpr std::size_t kChunk = 256 * 1024;
// Entries are written as the library path writes them: Unix, "made by" 6.3.
constexpr uint16_t kMadeBy = (3u << 8) | 63u;
// Version needed to extract: 20 for plain entries, 45 when a ZIP64 field is present.
constexpr uint16_t kNeeded = 20, kNeededZip64 = 45;
// Unix folder type with mode 0777, placed in the upper 16 bits of the external attributes.
constexpr uint32_t kFolderAttributes = 040777u << 16;
// A source this large gets ZIP64 sizes in its local header: its deflated form may pass 4 GiB
// (incompressible data grows by a few bytes per block), and the header is written first.
constexpr uint64_t kWideSource = 0xFF000000u;

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool IsAscii(const QByteArray& b) {
    return std::all_of(b.begin(), b.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

// DOS date (high 16 bits) and time (low 16 bits) of `t` in local time; dates before 1980 are
// clamped to 1980, as the library path does.
uint32_t DosDateTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    if (tm.tm_year < 80) tm = std::tm{0, 0, 0, 1, 0, 80};
    const uint32_t date = uint32_t(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    // Seconds are stored halved, so 59 s becomes 29 and reads back as 58 s.
    const uint32_t time = uint32_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec >> 1));
    return (date << 16) | time;
}

// The general purpose flags of the library path: the deflate level in bits 1 and 2, and
// UTF-8 for names that are not plain ASCII.
uint16_t Flags(int method, int level, const QByteArray& name) {
    // 0x0800 is the UTF-8 name flag. Example: level 9 deflate gives 0x0002, level 1 gives 0x0004,
    // and level 6 sets neither bit.
    uint16_t flags = IsAscii(name) ? 0 : 0x0800;
    if (method == 8) {
        if (level >= 8)
            flags |= 0x0002;
        else if (level <= 2)
            flags |= 0x0004;
    }
    return flags;
}

// Output with its own buffer; `at` is the file position of the next byte.
class Output {
public:
    // `at` is the file offset where the buffer starts. The buffer is reserved at twice kChunk
    // because one Put can add up to a chunk past the flush threshold.
    explicit Output(int fd, uint64_t at) : fd_(fd), at_(at) { buffer_.reserve(kChunk * 2); }
    uint64_t At() const { return at_ + buffer_.size(); }
    bool Put(const void* data, std::size_t size) {
        const char* p = static_cast<const char*>(data);
        buffer_.insert(buffer_.end(), p, p + size);
        // Small writes collect until the buffer reaches kChunk; false only when writing fails.
        return buffer_.size() < kChunk || Flush();
    }
    bool Put(const QByteArray& b) { return Put(b.constData(), std::size_t(b.size())); }
    bool Flush() {
        std::size_t done = 0;
        while (done < buffer_.size()) {
            // Partial writes are continued and EINTR is retried. A write of zero bytes counts as
            // failure, so the loop cannot spin.
            const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += std::size_t(n);
        }
        at_ += done;
        buffer_.clear();
        return true;
    }
    // Overwrites bytes already flushed.
    bool PutAt(uint64_t at, const QByteArray& b) {
        // Writes straight to the descriptor at an absolute offset, past the buffer, so the region
        // must already be flushed. True only when all bytes go out in one call.
        return ::pwrite(fd_, b.constData(), std::size_t(b.size()), off_t(at)) == b.size();
    }

private:
    int fd_;
    uint64_t at_;
    std::vector<char> buffer_;
};

// What the central directory needs of one written entry.
struct Written {
    QByteArray name;
    uint16_t flags = 0, method = 0;
    uint32_t dosTime = 0, crc = 0, attributes = 0;
    uint64_t packed = 0, size = 0, localAt = 0;
};

// Only values that do not fit in 32 bits enter the ZIP64 field, in the order size, packed size,
// offset. Example: an offset of 5 GiB with small sizes gives a 4 + 8 byte extra, and only the
// offset field holds 0xFFFFFFFF.
QByteArray CentralRecord(const Written& w) {
    QByteArray wide;
    auto widen = [&](uint64_t v) {
        if (v < kWide32) return uint32_t(v);
        QByteArray eight(8, '\0');
        Put64(eight, 0, v);
        wide += eight;
        return kWide32;
    };
    // Order of the ZIP64 field: size, packed size, offset.
    const uint32_t size = widen(w.size), packed = widen(w.packed), localAt = widen(w.localAt);
    QByteArray extra;
    if (!wide.isEmpty()) {
        extra = QByteArray(4, '\0');
        Put16(extra, 0, 0x0001);
        Put16(extra, 2, uint16_t(wide.size()));
        extra += wide;
    }
    // The fixed part is 46 bytes; comment length, disk number and internal attributes stay zero.
    QByteArray r(46, '\0');
    r.replace(0, 4, QByteArray("PK\x01\x02", 4));
    Put16(r, 4, kMadeBy);
    Put16(r, 6, extra.isEmpty() ? kNeeded : kNeededZip64);
    Put16(r, 8, w.flags);
    Put16(r, 10, w.method);
    Put16(r, 12, uint16_t(w.dosTime & 0xFFFF));
    Put16(r, 14, uint16_t(w.dosTime >> 16));
    Put32(r, 16, w.crc);
    Put32(r, 20, packed);
    Put32(r, 24, size);
    Put16(r, 28, uint16_t(w.name.size()));
    Put16(r, 30, uint16_t(extra.size()));
    Put32(r, 38, w.attributes);
    Put32(r, 42, localAt);
    return r + w.name + extra;
}

// A local header; with `wide` its sizes sit in a ZIP64 field.
QByteArray LocalHeader(const Written& w, bool wide) {
    // The fixed part is 30 bytes. When wide, both sizes are marked 0xFFFFFFFF and sit in a 20-byte
    // extra (a 4-byte head plus two 8-byte values).
    QByteArray r(30, '\0');
    r.replace(0, 4, QByteArray("PK\x03\x04", 4));
    Put16(r, 4, wide ? kNeededZip64 : kNeeded);
    Put16(r, 6, w.flags);
    Put16(r, 8, w.method);
    Put16(r, 10, uint16_t(w.dosTime & 0xFFFF));
    Put16(r, 12, uint16_t(w.dosTime >> 16));
    Put32(r, 14, w.crc);
    Put32(r, 18, wide ? kWide32 : uint32_t(w.packed));
    Put32(r, 22, wide ? kWide32 : uint32_t(w.size));
    Put16(r, 26, uint16_t(w.name.size()));
    Put16(r, 28, wide ? 20 : 0);
    r += w.name;
    if (wide) {
        QByteArray extra(20, '\0');
        Put16(extra, 0, 0x0001);
        Put16(extra, 2, 16);
        Put64(extra, 4, w.size);
        Put64(extra, 12, w.packed);
        r += extra;
    }
    return r;
}

// Writes entries one at a time into `out` and records each in `written`. `done_` is the caller's
// counter, so progress runs across the copies and the new entries alike.
class Appender {
public:
    Appender(Output& out, int level, const ZipAppendHooks& hooks, uint64_t& done, uint64_t total)
        : out_(out), level_(level), hooks_(hooks), done_(done), total_(total) {}

    // A folder entry is stored with zero sizes and CRC, and it carries the current time.
    ZipAppendResult Folder(const ZipNewEntry& e, std::vector<Written>& written) {
        Written w;
        w.name = e.name;
        w.flags = Flags(0, level_, e.name);
        w.dosTime = DosDateTime(std::time(nullptr));
        w.attributes = kFolderAttributes;
        w.localAt = out_.At();
        if (!out_.Put(LocalHeader(w, false))) return Failed();
        written.push_back(w);
        return {};
    }

    ZipAppendResult File(const ZipNewEntry& e, std::vector<Written>& written) {
        safewrite::UniqueFd in(::open(QFile::encodeName(e.source).constData(), O_RDONLY | O_CLOEXEC));
        struct stat st {};
        if (!in.Valid() || ::fstat(in.Get(), &st) != 0)
            return {ZipErrWrite, e.source + QStringLiteral(": ") + ErrnoText()};
        if (hooks_.onFile) hooks_.onFile(e, uint64_t(st.st_size));
        Written w;
        w.name = e.name;
        w.method = level_ == 0 ? 0 : 8;
        w.flags = Flags(w.method, level_, e.name);
        w.dosTime = DosDateTime(st.st_mtime);
        w.attributes = (0100000u | (st.st_mode & 0777u)) << 16;
        w.localAt = out_.At();
        // Wideness is fixed from the size seen at open: the header precedes the data and keeps its
        // length when it is rewritten.
        const bool wide = uint64_t(st.st_size) >= kWideSource;
        const QByteArray header = LocalHeader(w, wide);
        if (!out_.Put(header)) return Failed();
        const uint64_t dataAt = out_.At();

        z_stream z{};
        // Negative window bits give raw deflate with no zlib header or trailer.
        if (w.method == 8 && deflateInit2(&z, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return {ZipErrWrite, QStringLiteral("The compressor could not start")};
        // deflateEnd runs on every return path, but only when deflateInit2 was called.
        struct End {
            z_stream* z;
            bool on;
            ~End() {
                if (on) deflateEnd(z);
            }
        } end{&z, w.method == 8};
        std::vector<unsigned char> input(kChunk), packed(kChunk);
        uLong crc = crc32(0, nullptr, 0);
        // The loop ends after a read of zero bytes; that last pass passes Z_FINISH with no input,
        // so deflate emits what it still holds.
        for (bool last = false; !last;) {
            ssize_t n = ::read(in.Get(), input.data(), input.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return {ZipErrWrite, e.source + QStringLiteral(": ") + ErrnoText()};
            last = n == 0;
            crc = crc32_z(crc, input.data(), std::size_t(n));
            w.size += uint64_t(n);
            if (w.method == 0) {
                if (!out_.Put(input.data(), std::size_t(n))) return Failed();
            } else {
                z.next_in = input.data();
                z.avail_in = uInt(n);
                int status = Z_OK;
                do {
                    z.next_out = packed.data();
                    z.avail_out = uInt(packed.size());
                    status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
                    if (status == Z_STREAM_ERROR) return {ZipErrWrite, QStringLiteral("The compressor failed")};
                    if (!out_.Put(packed.data(), packed.size() - z.avail_out)) return Failed();
                } while (status != Z_STREAM_END && (z.avail_out == 0 || last));
            }
            done_ += uint64_t(n);
            // A false return from the progress hook cancels the append, and the caller's cleanup
            // removes the output.
            if (hooks_.progress && !hooks_.progress(done_, total_)) return {ZipErrCancelled, {}};
        }
        w.crc = uint32_t(crc);
        w.packed = out_.At() - dataAt;
        // The header was written before the sizes were known: they go in now.
        if (!wide && (w.size >= kWide32 || w.packed >= kWide32))
            return {ZipErrWrite, e.source + QStringLiteral(": the file grew while it was read")};
        // After the flush the header is rewritten at its offset with the real CRC and sizes.
        if (!out_.Flush() || !out_.PutAt(w.localAt, LocalHeader(w, wide))) return Failed();
        written.push_back(w);
        return {};
    }

private:
    static ZipAppendResult Failed() { return {ZipErrWrite, ErrnoText()}; }

    Output& out_;
    int level_;
    const ZipAppendHooks& hooks_;
    uint64_t& done_;
    uint64_t total_;
};

}  // namespace

// The entry count must match `expectedEntries`, otherwise the archive changed since it was read. A
// nonzero shift (bytes before the first entry) is treated as a self-extractor.
ZipAppendResult AppendZipEntries(const QString& archive, std::uint64_t expectedEntries,
                                 const std::vector<ZipNewEntry>& entries, int level, const QString& out,
                                 const ZipAppendHooks& hooks) {
    ZipLayout layout;
    if (const int error = ZipLayout::ReadEnd(archive, layout)) return {error, {}};
    if (layout.shift != 0) return {ZipErrSelfExtractor, {}};
    if (layout.entries != expectedEntries) return {ZipErrOpen, {}};
    safewrite::UniqueFd in(::open(QFile::encodeName(archive).constData(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!in.Valid() || ::fstat(in.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return {ZipErrOpen, {}};
    // The directory must begin where the end record says (a record is read to be sure).
    char signature[4] = {};
    // An empty archive has no directory record to check.
    if (layout.entries > 0 &&
        (::pread(in.Get(), signature, 4, off_t(layout.directoryAt)) != 4 || std::memcmp(signature, "PK\x01\x02", 4)))
        return {ZipErrNotZip, {}};

    const QByteArray outName = QFile::encodeName(out);
    // O_EXCL refuses an existing file. Mode 0600 holds until the archive's own mode is copied at
    // the end.
    safewrite::UniqueFd fd(::open(outName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.Valid()) return {ZipErrWrite, ErrnoText()};
    // Unlinks the output on every return until `keep` is set.
    struct Remove {
        const QByteArray& name;
        bool keep = false;
        ~Remove() {
            if (!keep) ::unlink(name.constData());
        }
    } remove{outName};

    // Total for progress: the old bytes copied plus source sizes. Folders, and sources that fail
    // stat, add nothing.
    uint64_t total = layout.directoryAt + layout.directorySize;
    for (const ZipNewEntry& e : entries) {
        struct stat st {};
        if (!e.source.isEmpty() && ::stat(QFile::encodeName(e.source).constData(), &st) == 0)
            total += uint64_t(st.st_size);
    }
    uint64_t done = 0;
    bool cancelled = false;
    // What the archive holds before its directory (entries, and anything between them) stays
    // where it is, so the old records' offsets still hold.
    if (!CopyFileRange(in.Get(), 0, fd.Get(), layout.directoryAt, done, total, hooks.progress, cancelled))
        return {cancelled ? ZipErrCancelled : ZipErrWrite, cancelled ? QString() : ErrnoText()};

    // The copy wrote exactly `directoryAt` bytes, so new entries start at the old directory's
    // offset.
    Output output(fd.Get(), layout.directoryAt);
    Appender appender(output, std::clamp(level, 0, 9), hooks, done, total);
    std::vector<Written> written;
    written.reserve(entries.size());
    for (const ZipNewEntry& e : entries) {
        const ZipAppendResult r = e.source.isEmpty() ? appender.Folder(e, written) : appender.File(e, written);
        if (r.error) return r;
    }
    QByteArray records;
    for (const Written& w : written) records += CentralRecord(w);
    // The old directory's new offset, right after the new entries.
    const uint64_t directoryAt = output.At();
    if (!output.Flush()) return {ZipErrWrite, ErrnoText()};
    if (!CopyFileRange(in.Get(), layout.directoryAt, fd.Get(), layout.directorySize, done, total, hooks.progress,
                       cancelled))
        return {cancelled ? ZipErrCancelled : ZipErrWrite, cancelled ? QString() : ErrnoText()};
    // The directory is now the old records followed by the new ones, so its size is the sum of the
    // two.
    Output tail(fd.Get(), directoryAt + layout.directorySize);
    const uint64_t directorySize = layout.directorySize + uint64_t(records.size());
    if (!tail.Put(records) ||
        !tail.Put(
            DirectoryEnd(layout.entries + written.size(), directorySize, directoryAt, layout.comment, layout.zip64)) ||
        !tail.Flush())
        return {ZipErrWrite, ErrnoText()};
    // The archive's permission bits are copied. close is checked because it can report a failed
    // write.
    if (::fchmod(fd.Get(), status.st_mode & 07777) != 0 || ::close(fd.Release()) != 0)
        return {ZipErrWrite, ErrnoText()};
    remove.keep = true;
    return {};
}

}  // namespace pellora
