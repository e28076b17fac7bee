#include "ZipInflate.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace pellora {
namespace {

constexpr std::size_t kChunk = 1 << 20;
constexpr std::size_t kMinimumOut = 64 * 1024;
constexpr std::size_t kLocalHeaderSize = 30;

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

    // Buffers no larger than the entry needs: most entries are small, and two chunks made and
    // cleared for each of them cost more than reading them.
    std::vector<unsigned char> in(static_cast<std::size_t>(std::clamp<std::uint64_t>(entry.CompressedSize, 1, kChunk)));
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
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, in.size()));
            if (!ReadAt(fd, offset, in.data(), n)) {
                error = QStringLiteral("Read error");
                return TEntryReadResult::DataError;
            }
            crc = crc32_z(crc, in.data(), n);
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
    // One more byte than the entry holds lets the end of the stream come in the same call.
    std::vector<unsigned char> out(
        static_cast<std::size_t>(std::clamp<std::uint64_t>(entry.UncompressedSize + 1, kMinimumOut, kChunk)));
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (cancelled()) return TEntryReadResult::Cancelled;
        if (z.stream.avail_in == 0) {
            if (left == 0) {
                error = QStringLiteral("The compressed data ends too early");
                return TEntryReadResult::DataError;
            }
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, in.size()));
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
            crc = crc32_z(crc, out.data(), n);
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
