/*
 * Decodes a GZIP file lazily. Open decides from the first two bytes whether the file is GZIP or
 * plain data, and Read then either copies bytes through or runs raw-deflate inflate over each
 * member. Header parsing, CRC-32 and size trailer checks, and member chaining are done here,
 * driven by state_. NextByte is the single path through the input buffer, shared by the header
 * parser and zlib.
 */
#include "formats/gzip/GzipStreamReader.h"

#include <cstring>
#include <zlib.h>

namespace pellora {

namespace {
constexpr int kInputSize = 16384;
}

// Keeps the zlib types out of the header. initialised records whether inflateEnd is owed, and
// input is the one buffer that both NextByte and inflate read from.
struct GzipStreamReader::Stream {
    z_stream strm{};
    bool initialised = false;
    unsigned char input[kInputSize];
};

GzipStreamReader::GzipStreamReader() : z_(std::make_unique<Stream>()) {}

GzipStreamReader::~GzipStreamReader() { Close(); }

bool GzipStreamReader::Open(const QString& fileName) {
    // Closing first lets an object be opened again without keeping the previous file or inflate
    // state.
    Close();
    error_.clear();
    errorPending_ = false;
    file_.setFileName(fileName);
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
    fileSize_ = file_.size();
    z_->strm = z_stream{};
    // Negative window bits select raw deflate, so zlib reads no GZIP header or trailer;
    // ReadMemberHeader and FinishMember handle those.
    if (inflateInit2(&z_->strm, -MAX_WBITS) != Z_OK) {
        file_.close();
        return false;
    }
    z_->initialised = true;

    // Decide between GZIP and plain data from the first two bytes, then rewind the buffer
    // so that plain data is delivered from its first byte.
    const int first = NextByte();
    const int second = first < 0 ? -1 : NextByte();
    if (first == 0x1F && second == 0x8B) {
        transparent_ = false;
        state_ = State::Header;
    } else {
        transparent_ = true;
        const int consumed = (first >= 0) + (second >= 0);
        // Moving next_in back by the count taken returns the peeked bytes to the unread part of
        // the buffer; a one-byte file gives consumed = 1, an empty one 0.
        z_->strm.next_in -= consumed;
        z_->strm.avail_in += consumed;
    }
    return true;
}

bool GzipStreamReader::Close() {
    if (z_->initialised) {
        inflateEnd(&z_->strm);
        z_->initialised = false;
    }
    if (file_.isOpen()) {
        file_.close();
        return file_.error() == QFileDevice::NoError;
    }
    return true;
}

int GzipStreamReader::NextByte() {
    z_stream& s = z_->strm;
    if (s.avail_in == 0) {
        const qint64 n = file_.read(reinterpret_cast<char*>(z_->input), kInputSize);
        if (n <= 0) return -1;
        s.next_in = z_->input;
        s.avail_in = static_cast<uInt>(n);
    }
    --s.avail_in;
    return *s.next_in++;
}

bool GzipStreamReader::Skip(std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i)
        if (NextByte() < 0) return false;
    return true;
}

std::int64_t GzipStreamReader::Fail(const QString& text) {
    state_ = State::Error;
    error_ = text;
    return -1;
}

bool GzipStreamReader::ReadMemberHeader() {
    const int method = NextByte();
    const int flags = NextByte();
    if (method < 0 || flags < 0) {
        error_ = QStringLiteral("unexpected end of file in a GZIP header");
        return false;
    }
    // Method 8 is deflate; flag bits 0xE0 are reserved, so any of them set means an unknown header
    // layout.
    if (method != 8 || (flags & 0xE0) != 0) {
        error_ = QStringLiteral("unknown compression method or header flags");
        return false;
    }
    bool ok = Skip(6);  // time, extra flags, operating system
    if (ok && (flags & 0x04)) {
        const int low = NextByte();
        const int high = NextByte();
        // The extra field's length is little-endian: bytes 0x0A 0x01 skip 10 + 256 = 266 bytes.
        ok = low >= 0 && high >= 0 && Skip(low + 256 * high);
    }
    for (int field : {0x08, 0x10}) {
        if (ok && (flags & field)) {
            int c;
            // Name and comment end in a zero byte; reaching the file end instead (-1) fails the
            // header.
            while ((c = NextByte()) > 0) {
            }
            ok = c == 0;
        }
    }
    if (ok && (flags & 0x02)) ok = Skip(2);
    if (!ok) {
        error_ = QStringLiteral("unexpected end of file in a GZIP header");
        return false;
    }
    // Each member starts a fresh CRC and size and resets inflate, so concatenated members decode
    // one after another.
    crc_ = crc32(0L, Z_NULL, 0);
    size_ = 0;
    inflateReset(&z_->strm);
    return true;
}

bool GzipStreamReader::FinishMember() {
    unsigned char trailer[8];
    for (unsigned char& b : trailer) {
        const int c = NextByte();
        if (c < 0) {
            error_ = QStringLiteral("unexpected end of file");
            return false;
        }
        b = static_cast<unsigned char>(c);
    }
    auto le32 = [&](int at) {
        return std::uint32_t(trailer[at]) | std::uint32_t(trailer[at + 1]) << 8 | std::uint32_t(trailer[at + 2]) << 16 |
               std::uint32_t(trailer[at + 3]) << 24;
    };
    // The trailer holds the CRC-32 and then the size modulo 2^32, both little-endian; size_ is 32
    // bits and so wraps the same way.
    if (le32(0) != crc_ || le32(4) != size_) {
        error_ = QStringLiteral("CRC error");
        return false;
    }
    // Another member follows only when its signature does; anything else is ignored.
    const int first = NextByte();
    if (first == 0x1F && NextByte() == 0x8B)
        state_ = State::Header;
    else
        state_ = State::Done;
    return true;
}

std::int64_t GzipStreamReader::ReadTransparent(char* out, std::int64_t maxBytes) {
    z_stream& s = z_->strm;
    // Bytes still buffered from the signature peek are handed out before the file is read
    // directly.
    if (s.avail_in > 0) {
        const std::int64_t n = std::min<std::int64_t>(maxBytes, s.avail_in);
        std::memcpy(out, s.next_in, static_cast<size_t>(n));
        s.next_in += n;
        s.avail_in -= static_cast<uInt>(n);
        return n;
    }
    const qint64 n = file_.read(out, maxBytes);
    return n < 0 ? Fail(QStringLiteral("read error")) : n;
}

std::int64_t GzipStreamReader::Read(char* out, std::int64_t maxBytes) {
    if (!file_.isOpen()) return -1;
    if (transparent_) return ReadTransparent(out, maxBytes);
    // An error found after data was returned by the previous call surfaces now, with error_ kept
    // from then.
    if (errorPending_) {
        errorPending_ = false;
        state_ = State::Error;
    }
    z_stream& s = z_->strm;
    std::int64_t produced = 0;
    // One inflate call may produce nothing, for example at a member boundary, so the loop runs
    // until output appears or the state ends it.
    while (produced == 0) {
        if (state_ == State::Error) return -1;
        if (state_ == State::Done) return 0;
        if (state_ == State::Header) {
            if (!ReadMemberHeader()) return Fail(error_);
            state_ = State::Inflating;
        }
        if (s.avail_in == 0) {
            const int c = NextByte();
            if (c < 0) return Fail(QStringLiteral("unexpected end of file"));
            --s.next_in;  // put the byte back: NextByte only refilled the buffer
            ++s.avail_in;
        }
        auto* begin = reinterpret_cast<unsigned char*>(out);
        s.next_out = begin;
        s.avail_out = static_cast<uInt>(maxBytes);
        const int ret = inflate(&s, Z_NO_FLUSH);
        produced = s.next_out - begin;
        crc_ = crc32(crc_, begin, static_cast<uInt>(produced));
        size_ += static_cast<std::uint32_t>(produced);
        if (ret == Z_STREAM_END) {
            if (!FinishMember()) {
                // Deliver what this call produced; the error comes with the next call.
                if (produced > 0) {
                    errorPending_ = true;
                    state_ = State::Done;
                    return produced;
                }
                return Fail(error_);
            }
        } else if (ret != Z_OK && ret != Z_BUF_ERROR) {
            if (produced > 0) {
                error_ = QStringLiteral("invalid compressed data");
                errorPending_ = true;
                state_ = State::Done;
                return produced;
            }
            return Fail(QStringLiteral("invalid compressed data"));
        }
    }
    return produced;
}

}  // namespace pellora
