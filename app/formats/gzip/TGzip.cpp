/*
 * Converts one file to a single-member GZIP file, converts it back, and reads a GZIP header
 * without decompressing. Compress writes the 10-byte header and optional name and comment itself.
 * It then feeds 16 KiB blocks to raw deflate while keeping a CRC-32, and appends the CRC and size
 * trailer. Decompress streams GzipStreamReader output into a safewrite file created in the
 * destination's folder. Both share the run state: runCode_, errorText_, LastPercent and Abort,
 * which is checked after each block. Progress events follow a ProgressRule, and Report stores an
 * error and forwards it when WindowOnError is set.
 */
#include "formats/gzip/TGzip.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <zlib.h>

#include "formats/gzip/GzipStreamReader.h"
#include "formats/gzip/NameText.h"
#include "formats/gzip/ProgressRule.h"
#include "platform/safewrite/OutputFile.h"
#include "platform/safewrite/Target.h"

namespace pellora {

namespace {

constexpr int kBlockSize = 16384;

// Both paths must exist, so a destination not yet created never matches. Comparing canonical paths
// also catches a link that leads back to the source.
bool SameFile(const QString& a, const QString& b) {
    const QFileInfo first(a);
    const QFileInfo second(b);
    return first.exists() && second.exists() && first.canonicalFilePath() == second.canonicalFilePath();
}

// Standard and any other value fall through to zlib's default strategy.
int ZlibStrategy(TCompressionType type) {
    switch (type) {
        case TCompressionType::Filtered:
            return Z_FILTERED;
        case TCompressionType::HuffmanOnly:
            return Z_HUFFMAN_ONLY;
        case TCompressionType::Standard:
            break;
    }
    return Z_DEFAULT_STRATEGY;
}

// A header field ends at its zero byte, so a text may not carry one of its own.
QByteArray ZeroTerminatedField(const QString& text) {
    // Converts to the local 8-bit encoding, then cuts at the first zero byte and adds the
    // terminator: "ab\0cd" becomes "ab\0".
    QByteArray bytes = text.toLocal8Bit();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0) bytes.truncate(zero);
    bytes.append('\0');
    return bytes;
}

void AppendLe32(QByteArray& out, std::uint32_t value) {
    // Least significant byte first, so 0x12345678 is appended as 78 56 34 12.
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

void TGzip::Report(const QString& text) {
    errorText_ = text;
    if (WindowOnError && OnErrorMessage) OnErrorMessage(text);
}

// OnProcessEvents runs after every block, even when ProgressRule decides no progress event is due.
void TGzip::Progress(ProgressRule& rule, std::int64_t processed) {
    if (rule.Advance(processed)) {
        LastPercent = rule.LastPercent;
        if (OnProgress) OnProgress(*this);
    }
    if (OnProcessEvents) OnProcessEvents();
}

void TGzip::Compress() {
    runCode_ = rcOk;
    errorText_.clear();
    Abort = false;
    LastPercent = 0;

    QFile source(FileSource);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        runCode_ = rcSourceNotOpened;
        Report(QStringLiteral("Can't open: ") + FileSource);
        return;
    }
    // The destination replaces an older file only when the whole run succeeded.
    QSaveFile destination(FileDestination);
    // A destination that resolves to the source is refused before anything is written.
    if (SameFile(FileSource, FileDestination) || !destination.open(QIODevice::WriteOnly)) {
        runCode_ = rcDestinationNotCreated;
        Report(QStringLiteral("Can't open: ") + FileDestination);
        return;
    }

    z_stream strm{};
    bool deflateReady = false;
    try {
        // Levels outside 1..9 are pulled to the nearest end: 0 becomes 1 and 12 becomes 9.
        const int level = std::clamp(CompressionLevel, 1, 9);
        // A negative window size makes zlib emit raw deflate without its own wrapper, because the
        // GZIP header and trailer are written here by hand.
        if (deflateInit2(&strm, level, Z_DEFLATED, -MAX_WBITS, 8, ZlibStrategy(CompressionType)) != Z_OK)
            throw std::runtime_error("deflateInit2");
        deflateReady = true;

        // GZIP magic 1F 8B, method 8 (deflate), no flags yet, and a zero modification time, so
        // ReadHeader later reports HeaderTime 0 for these files.
        QByteArray header("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x00", 10);
        if (GzipHeader.filename) {
            // FNAME flag; only the source's file name is stored, never its folders, and it comes
            // before the comment as the format orders them.
            header[3] = static_cast<char>(header[3] | 0x08);
            header.append(ZeroTerminatedField(QFileInfo(FileSource).fileName()));
        }
        if (GzipHeader.comment) {
            header[3] = static_cast<char>(header[3] | 0x10);
            header.append(ZeroTerminatedField(Comments));
        }
        // A short header write sets an error code, so the block loop below never starts.
        if (destination.write(header) != header.size()) runCode_ = rcDeflateError;

        std::array<unsigned char, kBlockSize> in{};
        std::array<unsigned char, kBlockSize> out{};
        // Deflates until zlib leaves room in the output buffer, because a completely full buffer
        // means more output may be pending. It fails on a stream error or a short write, and with
        // Z_FINISH it succeeds only when zlib reports the stream end.
        auto deflateInto = [&](int flush) {
            int ret;
            do {
                strm.next_out = out.data();
                strm.avail_out = kBlockSize;
                ret = deflate(&strm, flush);
                if (ret == Z_STREAM_ERROR) return false;
                const qint64 have = kBlockSize - strm.avail_out;
                if (destination.write(reinterpret_cast<const char*>(out.data()), have) != have) return false;
            } while (strm.avail_out == 0);
            return flush != Z_FINISH || ret == Z_STREAM_END;
        };

        // The CRC covers the uncompressed bytes, starting from zlib's initial value.
        std::uint32_t crc = crc32(0L, Z_NULL, 0);
        std::int64_t processed = 0;
        ProgressRule rule(ProgressStep, source.size());
        // The one event before the first block, as ProgressRule promises.
        if (rule.Enabled() && OnProgress) OnProgress(*this);
        while (runCode_ == rcOk) {
            const qint64 n = source.read(reinterpret_cast<char*>(in.data()), kBlockSize);
            if (n < 0) {
                runCode_ = rcReadError;
                break;
            }
            if (n == 0) break;
            crc = crc32(crc, in.data(), static_cast<uInt>(n));
            strm.next_in = in.data();
            strm.avail_in = static_cast<uInt>(n);
            // Any input zlib leaves unconsumed after the output loop is treated as a deflate
            // failure.
            if (!deflateInto(Z_NO_FLUSH) || strm.avail_in != 0) {
                runCode_ = rcDeflateError;
                break;
            }
            processed += n;
            Progress(rule, processed);
            if (Abort) {
                runCode_ = rcAborted;
                break;
            }
        }

        if (runCode_ == rcOk) {
            QByteArray trailer;
            AppendLe32(trailer, crc);
            // The size field holds the byte count modulo 4 GiB: a 5 GiB source stores 1 GiB.
            AppendLe32(trailer, static_cast<std::uint32_t>(processed));
            // QSaveFile replaces the destination only on commit, which comes after the final
            // deflate output and the trailer. Any failure before it leaves an older file
            // untouched.
            if (!deflateInto(Z_FINISH) || destination.write(trailer) != trailer.size() || !destination.commit())
                runCode_ = rcFinishError;
        }
    } catch (...) {
        // Any exception, including a failed deflateInit2, ends up as rcUnknown.
        runCode_ = rcUnknown;
    }
    // deflateEnd is called only after a successful deflateInit2.
    if (deflateReady) deflateEnd(&strm);
    source.close();

    if (runCode_ == rcOk) {
        // The source is removed only after a fully successful, committed run.
        if (DeleteSource) QFile::remove(FileSource);
    } else if (runCode_ != rcAborted) {
        // An abort stays silent; every other failure here is reported with the same generic text,
        // whatever its run code.
        Report(QStringLiteral("Unknown Error"));
    }
}

int TGzip::Decompress() {
    runCode_ = rcOk;
    errorText_.clear();
    Abort = false;
    LastPercent = 0;

    GzipStreamReader reader;
    if (!reader.Open(FileSource)) {
        runCode_ = rcSourceNotOpened;
        Report(QStringLiteral("Can't open: ") + FileSource);
        return 1;
    }
    const std::int64_t compressedSize = reader.FileSize();
    // Written under a temporary name beside the destination, which it replaces at the end:
    // the source is never truncated before it is read, a link at the destination is never
    // written through, and a failed or cancelled run leaves the old file as it was.
    const QFileInfo target(FileDestination);
    safewrite::Target folder;
    safewrite::OutputFile destination;
    safewrite::WriteError error;
    // Any of the three checks failing returns 2 before a single byte is read.
    if (SameFile(FileSource, FileDestination) ||
        !folder.Open(QFile::encodeName(target.absolutePath()).toStdString(), false, error) ||
        !destination.Create(folder.Fd(), QFile::encodeName(target.fileName()).toStdString(), 0666, error)) {
        runCode_ = rcDestinationNotCreated;
        Report(QStringLiteral("Can't open: ") + FileDestination);
        return 2;
    }

    std::array<char, kBlockSize> buffer{};
    std::int64_t written = 0;
    ProgressRule rule(ProgressStep, compressedSize);
    if (rule.Enabled() && OnProgress) OnProgress(*this);
    for (;;) {
        // Negative means damaged data, zero means the end of the stream.
        const std::int64_t n = reader.Read(buffer.data(), kBlockSize);
        if (n < 0) {
            // Damaged data ends the run quietly; what was written so far stays.
            runCode_ = rcDataError;
            errorText_ = reader.ErrorText();
            break;
        }
        if (n == 0) break;
        if (!destination.Write(buffer.data(), static_cast<std::size_t>(n))) {
            runCode_ = rcWriteError;
            // errno is read right after the failed write, before any other call can change it.
            errorText_ = QString::fromLocal8Bit(std::strerror(errno));
            break;
        }
        written += n;
        Progress(rule, written);
        if (Abort) {
            runCode_ = rcAborted;
            break;
        }
    }
    // A close failure is always reported, but it replaces the run code only when nothing failed
    // earlier.
    if (!reader.Close()) {
        Report(QStringLiteral("gzclose Error."));
        if (runCode_ == rcOk) runCode_ = rcCloseError;
    }
    // Write errors and aborts throw the partial output away. A data or close error still commits
    // what was written, and a commit failure counts only when the run was otherwise ok.
    if (runCode_ == rcWriteError || runCode_ == rcAborted) {
        destination.Discard();
    } else if (!destination.Commit(error) && runCode_ == rcOk) {
        runCode_ = rcWriteError;
        errorText_ = QString::fromLocal8Bit(error.SystemText().c_str());
    }
    if (runCode_ == rcOk && DeleteSource) QFile::remove(FileSource);
    // Returns 0 for every run that got past opening; the outcome is in LastRunCode.
    return 0;
}

// Clears the outputs first, so any early return leaves an empty name and comment, time 0 and size
// -1.
int TGzip::ReadHeader() {
    HeaderFileName.clear();
    HeaderComment.clear();
    HeaderTime = 0;
    TrailerSize = -1;
    int code = 2;
    try {
        QFile file(FileSource);
        if (!file.open(QIODevice::ReadOnly)) return code;
        const QByteArray head = file.read(10);
        // A file shorter than 10 bytes or without the GZIP magic gives 2.
        if (head.size() < 10 || static_cast<unsigned char>(head[0]) != 0x1F ||
            static_cast<unsigned char>(head[1]) != 0x8B)
            return code;
        const auto flags = static_cast<unsigned char>(head[3]);
        // Only method 8 (deflate) is accepted, and flag values 0x20 and above give 3.
        if (head[2] != 8 || flags >= 0x20) {
            code = 3;
            return code;
        }
        if (flags & 0x04) {
            const QByteArray len = file.read(2);
            if (len.size() < 2) return code;
            // FEXTRA length is little-endian: bytes 10 01 give 16 + 256 = 272, so reading resumes
            // at offset 284. A length that runs past the end of the file gives 2.
            const std::int64_t xlen = static_cast<unsigned char>(len[0]) + 256 * static_cast<unsigned char>(len[1]);
            if (12 + xlen > file.size()) return code;
            file.seek(12 + xlen);
        }
        // The modification time is assembled little-endian, with the top byte widened to 32 bits
        // before its shift.
        HeaderTime = static_cast<unsigned char>(head[4]) | static_cast<unsigned char>(head[5]) << 8 |
                     static_cast<unsigned char>(head[6]) << 16 |
                     std::uint32_t(static_cast<unsigned char>(head[7])) << 24;
        // The smallest member is 18 bytes (header and trailer); the trailer ends with the size.
        if (file.size() >= 18) {
            // Saves the position after the header, reads the last four bytes as the size, and
            // seeks back so that name parsing continues where the header ended.
            const qint64 at = file.pos();
            unsigned char size[4];
            if (file.seek(file.size() - 4) && file.read(reinterpret_cast<char*>(size), 4) == 4)
                TrailerSize = size[0] | size[1] << 8 | size[2] << 16 | std::int64_t(size[3]) << 24;
            file.seek(at);
        }
        // From here the result is 0, even if the name or comment is cut short.
        code = 0;
        // Real names and comments are short; a field without its zero byte in a damaged or
        // hostile file is read no further than this.
        constexpr qsizetype kLongestField = 64 * 1024;
        // Reading stops at the zero byte, at the end of the file or at 64 KiB. A 70000-byte field
        // without a terminator yields its first 65536 bytes, and the rest is read next.
        auto readZeroTerminated = [&file]() {
            QByteArray bytes;
            char c;
            while (bytes.size() < kLongestField && file.getChar(&c) && c != '\0') bytes.append(c);
            return DecodeStoredText(bytes);
        };
        // The name comes before the comment, in the order the format stores them.
        if (flags & 0x08) HeaderFileName = readZeroTerminated();
        if (flags & 0x10) HeaderComment = readZeroTerminated();
    } catch (...) {
    }
    return code;
}

}  // namespace pellora
