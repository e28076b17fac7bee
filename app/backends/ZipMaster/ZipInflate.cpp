#include "ZipInflate.h"

#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <vector>

#include "platform/HugePages.h"

namespace pellora {
namespace {

constexpr std::size_t kChunk = 1 << 20;
constexpr std::size_t kLocalHeaderSize = 30;
// Entries up to this size are decoded in one piece by libdeflate, which is about twice as fast
// as zlib's stream and has a faster CRC-32; larger ones stream through zlib in bounded memory.
constexpr std::uint64_t kWholeBufferLimit = 32u << 20;

bool ReadAt(int fd, std::uint64_t offset, unsigned char* out, std::size_t length) {
    while (length > 0) {
        const ssize_t got = ::pread(fd, out, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

// A block that only grows and is never cleared: each entry overwrites what it uses. (A vector
// zeroes what it grows by, and entries of mixed sizes made it zero tens of megabytes again and
// again; fresh pages of a new block each cost a fault, so large blocks ask for huge pages.)
class GrowingBlock {
public:
    unsigned char* Data() { return data_.get(); }
    bool Reserve(std::size_t size) {
        if (size <= capacity_) return true;
        const std::size_t capacity = (std::max(size, capacity_ + capacity_ / 2) + kStep - 1) / kStep * kStep;
        data_.reset(new (std::nothrow) unsigned char[capacity]);
        capacity_ = data_ ? capacity : 0;
        if (data_) AdviseHugePages(data_.get(), capacity);
        return data_ != nullptr;
    }

private:
    static constexpr std::size_t kStep = std::size_t(2) << 20;
    std::unique_ptr<unsigned char[]> data_;
    std::size_t capacity_ = 0;
};

// One decompressor and its blocks per thread, kept between entries.
struct WholeBuffers {
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    GrowingBlock in, out;
    ~WholeBuffers() { libdeflate_free_decompressor(decompressor); }
};

// A deflated entry of at most kWholeBufferLimit bytes: read whole, decoded whole, checked, then
// handed to the sink in chunks (so that cancel and progress keep their pace).
TEntryReadResult InflateWhole(int fd, std::uint64_t start, const TZipDirEntry& entry,
                              const std::function<bool(const char*, std::size_t)>& sink,
                              const std::function<bool()>& cancelled, QString& error) {
    thread_local WholeBuffers buffers;
    if (!buffers.decompressor) {
        error = QStringLiteral("Could not start the decompressor");
        return TEntryReadResult::DataError;
    }
    const auto inSize = std::size_t(entry.CompressedSize);
    const auto outSize = std::size_t(entry.UncompressedSize);
    // libdeflate is handed at least one byte of room: an empty entry still ends its stream.
    if (!buffers.in.Reserve(inSize + 1) || !buffers.out.Reserve(outSize + 1)) {
        error = QStringLiteral("Not enough memory");
        return TEntryReadResult::DataError;
    }
    if (!ReadAt(fd, start, buffers.in.Data(), inSize)) {
        error = QStringLiteral("Read error");
        return TEntryReadResult::DataError;
    }
    if (cancelled()) return TEntryReadResult::Cancelled;
    std::size_t produced = 0;
    const libdeflate_result r = libdeflate_deflate_decompress(buffers.decompressor, buffers.in.Data(), inSize,
                                                              buffers.out.Data(), outSize, &produced);
    if (r == LIBDEFLATE_INSUFFICIENT_SPACE) {
        error = QStringLiteral("The entry holds more data than its recorded size");
        return TEntryReadResult::DataError;
    }
    if (r != LIBDEFLATE_SUCCESS) {
        error = QStringLiteral("Compressed data invalid");
        return TEntryReadResult::DataError;
    }
    if (produced != outSize) {
        error = QStringLiteral("The entry holds less data than its recorded size");
        return TEntryReadResult::DataError;
    }
    const std::uint32_t crc = libdeflate_crc32(0, buffers.out.Data(), produced);
    for (std::size_t at = 0; at < produced; at += kChunk) {
        if (at > 0 && cancelled()) return TEntryReadResult::Cancelled;
        const std::size_t n = std::min(kChunk, produced - at);
        if (!sink(reinterpret_cast<const char*>(buffers.out.Data() + at), n)) return TEntryReadResult::SinkFailed;
    }
    return crc == entry.CRC32 ? TEntryReadResult::Ok : TEntryReadResult::CrcError;
}

// Closes the inflate stream on every way out.
struct Inflater {
    z_stream stream{};
    bool ready = false;
    Inflater() { ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (ready) inflateEnd(&stream);
    }
};

}  // namespace

bool IsPlainEntry(const TZipDirEntry& entry) { return !entry.Encrypted() && (entry.Method == 0 || entry.Method == 8); }

TEntryReadResult ReadPlainEntry(int fd, std::uint64_t fileSize, const TZipDirEntry& entry,
                                const std::function<bool(const char*, std::size_t)>& sink,
                                const std::function<bool()>& cancelled, QString& error) {
    unsigned char header[kLocalHeaderSize];
    if (entry.HeaderOffset + kLocalHeaderSize > fileSize || !ReadAt(fd, entry.HeaderOffset, header, sizeof header) ||
        header[0] != 'P' || header[1] != 'K' || header[2] != 3 || header[3] != 4) {
        error = QStringLiteral("The local header is missing or damaged");
        return TEntryReadResult::DataError;
    }
    const std::uint64_t start =
        entry.HeaderOffset + kLocalHeaderSize + (header[26] | (header[27] << 8)) + (header[28] | (header[29] << 8));
    if (start > fileSize || entry.CompressedSize > fileSize - start) {
        error = QStringLiteral("The entry's data runs past the end of the archive");
        return TEntryReadResult::DataError;
    }

    if (entry.Method == 8 && entry.UncompressedSize <= kWholeBufferLimit && entry.CompressedSize <= kWholeBufferLimit)
        return InflateWhole(fd, start, entry, sink, cancelled, error);

    // Kept per thread between entries: a fresh zeroed buffer per entry costs more than a small
    // entry's whole decoding.
    thread_local std::vector<unsigned char> in(kChunk), out(kChunk);
    std::uint64_t offset = start;
    std::uint64_t left = entry.CompressedSize;
    uLong crc = crc32(0, nullptr, 0);
    std::uint64_t produced = 0;

    if (entry.Method == 0) {
        if (entry.CompressedSize != entry.UncompressedSize) {
            error = QStringLiteral("Stored sizes do not agree");
            return TEntryReadResult::DataError;
        }
        while (left > 0) {
            if (cancelled()) return TEntryReadResult::Cancelled;
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
            if (!ReadAt(fd, offset, in.data(), n)) {
                error = QStringLiteral("Read error");
                return TEntryReadResult::DataError;
            }
            crc = libdeflate_crc32(std::uint32_t(crc), in.data(), n);
            if (!sink(reinterpret_cast<const char*>(in.data()), n)) return TEntryReadResult::SinkFailed;
            offset += n;
            left -= n;
        }
        return static_cast<std::uint32_t>(crc) == entry.CRC32 ? TEntryReadResult::Ok : TEntryReadResult::CrcError;
    }

    Inflater z;
    if (!z.ready) {
        error = QStringLiteral("Could not start the decompressor");
        return TEntryReadResult::DataError;
    }
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (cancelled()) return TEntryReadResult::Cancelled;
        if (z.stream.avail_in == 0) {
            if (left == 0) {
                error = QStringLiteral("The compressed data ends too early");
                return TEntryReadResult::DataError;
            }
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
            if (!ReadAt(fd, offset, in.data(), n)) {
                error = QStringLiteral("Read error");
                return TEntryReadResult::DataError;
            }
            offset += n;
            left -= n;
            z.stream.next_in = in.data();
            z.stream.avail_in = static_cast<uInt>(n);
        }
        z.stream.next_out = out.data();
        z.stream.avail_out = static_cast<uInt>(out.size());
        status = inflate(&z.stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            error = QStringLiteral("Compressed data invalid");
            return TEntryReadResult::DataError;
        }
        const std::size_t n = out.size() - z.stream.avail_out;
        produced += n;
        // More data than the directory promises is damage (or a bomb): stop early.
        if (produced > entry.UncompressedSize) {
            error = QStringLiteral("The entry holds more data than its recorded size");
            return TEntryReadResult::DataError;
        }
        if (n > 0) {
            crc = libdeflate_crc32(std::uint32_t(crc), out.data(), n);
            if (!sink(reinterpret_cast<const char*>(out.data()), n)) return TEntryReadResult::SinkFailed;
        }
    }
    if (produced != entry.UncompressedSize) {
        error = QStringLiteral("The entry holds less data than its recorded size");
        return TEntryReadResult::DataError;
    }
    return static_cast<std::uint32_t>(crc) == entry.CRC32 ? TEntryReadResult::Ok : TEntryReadResult::CrcError;
}

}  // namespace pellora
