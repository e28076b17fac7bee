#include "ZipRepairWrite.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace pellora::ziprepair {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
// A span of the source is handed on once it is this long, so that no single copy is huge.
constexpr std::uint64_t kSpanLimit = std::uint64_t(64) << 20;
// A shorter span that bytes made here follow joins those in the buffer instead.
constexpr std::uint64_t kSmallSpan = std::uint64_t(64) << 10;

// Collects small fields into large pieces and joins spans of the source that follow each
// other, keeping the order: the buffer's bytes, then the pending span.
class Output {
public:
    Output(const std::uint8_t* source, ArchiveSink& sink) : source_(source), sink_(sink) {
        buffer_.reserve(kBufferSize);
    }

    void U16(std::uint32_t v) { Bytes({std::uint8_t(v), std::uint8_t(v >> 8)}); }
    void U32(std::uint32_t v) {
        Bytes({std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
    }
    void U64(std::uint64_t v) {
        U32(std::uint32_t(v));
        U32(std::uint32_t(v >> 32));
    }
    void Bytes(std::initializer_list<std::uint8_t> bytes) { Put(bytes.begin(), bytes.size()); }
    void Put(const void* data, std::uint64_t size) {
        EndSpan();
        const auto* p = static_cast<const std::uint8_t*>(data);
        if (size >= kBufferSize) {
            FlushBuffer();
            for (std::uint64_t done = 0; done < size;) {
                const std::size_t n = std::size_t(std::min<std::uint64_t>(size - done, std::uint64_t(1) << 30));
                if (!sink_.Write(p + done, n)) Failed();
                done += n;
            }
        } else {
            Append(p, size);
        }
        position_ += size;
    }
    // `size` bytes of the source from `offset`, unchanged.
    void PutSource(std::uint64_t offset, std::uint64_t size) {
        if (size == 0) return;
        if (spanSize_ > 0 && spanOffset_ + spanSize_ == offset) {
            spanSize_ += size;
        } else {
            EndSpan();
            spanOffset_ = offset;
            spanSize_ = size;
        }
        position_ += size;
        if (spanSize_ >= kSpanLimit) EndSpan();
    }
    void Flush() {
        EndSpan();
        FlushBuffer();
    }
    std::uint64_t Position() const { return position_; }

private:
    [[noreturn]] static void Failed() { throw ZipRepairError("Cannot write the repaired archive"); }
    void Append(const std::uint8_t* p, std::uint64_t size) {
        if (buffer_.size() + size > kBufferSize) FlushBuffer();
        buffer_.insert(buffer_.end(), p, p + size);
    }
    void FlushBuffer() {
        if (buffer_.empty()) return;
        if (!sink_.Write(buffer_.data(), buffer_.size())) Failed();
        buffer_.clear();
    }
    // The pending span goes out: a short one through the buffer, a long one copied whole.
    void EndSpan() {
        if (spanSize_ == 0) return;
        if (spanSize_ < kSmallSpan) {
            Append(source_ + spanOffset_, spanSize_);
        } else {
            FlushBuffer();
            if (!sink_.CopySource(spanOffset_, spanSize_)) Failed();
        }
        spanSize_ = 0;
    }

    const std::uint8_t* source_;
    ArchiveSink& sink_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t spanOffset_ = 0;
    std::uint64_t spanSize_ = 0;
    std::uint64_t position_ = 0;
};

std::uint32_t Clamp32(std::uint64_t v) { return v >= kMax32 ? kMax32 : std::uint32_t(v); }

// The ZIP64 extended information of a central record: the fields that do not fit, in the
// order the format gives.
std::string Zip64Extra(const FoundEntry& e) {
    std::string fields;
    auto add = [&](std::uint64_t v) {
        for (int i = 0; i < 8; ++i) fields += char(std::uint8_t(v >> (8 * i)));
    };
    if (e.uncompressedSize >= kMax32) add(e.uncompressedSize);
    if (e.compressedSize >= kMax32) add(e.compressedSize);
    if (e.offset >= kMax32) add(e.offset);
    if (fields.empty()) return {};
    std::string extra;
    extra += char(0x01);
    extra += char(0x00);
    extra += char(std::uint8_t(fields.size()));
    extra += char(0x00);
    return extra + fields;
}

}  // namespace

void WriteRepairedArchive(const std::uint8_t* source, std::vector<FoundEntry>& entries, ArchiveSink& sink,
                          const ZipRepairProgress& progress) {
    Output out(source, sink);
    std::uint64_t copied = 0;
    std::uint64_t total = 0;
    for (const FoundEntry& e : entries) total += e.compressedSize;

    for (FoundEntry& e : entries) {
        const std::uint64_t from = e.offset;
        // The header kept by the scan: its page of the source need not be touched again.
        const std::uint8_t* header = e.local.data();
        e.offset = out.Position();
        std::uint8_t local[30];
        std::memcpy(local, header, 30);
        // CRC and sizes found after the data go into the local header, which then no longer
        // announces a descriptor. Encrypted entries keep theirs (their check byte depends on
        // the flag), and so do sizes too large for the header's fields.
        bool writeDescriptor = false;
        if (e.descriptor) {
            const bool fits = e.compressedSize < kMax32 && e.uncompressedSize < kMax32 && !e.zip64Local;
            if (!(e.flags & 0x01) && fits) {
                e.flags = std::uint16_t(e.flags & ~0x08);
                const std::uint32_t fields[3] = {e.crc, std::uint32_t(e.compressedSize),
                                                 std::uint32_t(e.uncompressedSize)};
                for (int i = 0; i < 3; ++i)
                    for (int b = 0; b < 4; ++b) local[14 + 4 * i + b] = std::uint8_t(fields[i] >> (8 * b));
                local[6] = std::uint8_t(e.flags);
                local[7] = std::uint8_t(e.flags >> 8);
            } else {
                writeDescriptor = true;
            }
        }
        const std::uint64_t rest = std::uint64_t(e.nameLength) + e.extraLength + e.compressedSize;
        if (std::memcmp(local, header, 30) == 0) {
            out.PutSource(from, 30 + rest);
        } else {
            out.Put(local, 30);
            out.PutSource(from + 30, rest);
        }
        if (writeDescriptor) {
            out.U32(0x08074b50u);
            out.U32(e.crc);
            if (e.compressedSize >= kMax32 || e.uncompressedSize >= kMax32 || e.zip64Local) {
                out.U64(e.compressedSize);
                out.U64(e.uncompressedSize);
            } else {
                out.U32(std::uint32_t(e.compressedSize));
                out.U32(std::uint32_t(e.uncompressedSize));
            }
        }
        e.extraLength = 0;
        copied += e.compressedSize;
        if (progress && !progress(copied, total)) throw ZipRepairError("The repair was cancelled");
    }

    const std::uint64_t cdStart = out.Position();
    for (const FoundEntry& e : entries) {
        const std::string extra = Zip64Extra(e);
        out.U32(0x02014b50u);
        out.U16(0);  // version made by
        out.U16(extra.empty() ? e.versionNeeded : std::max<std::uint16_t>(e.versionNeeded, 45));
        out.U16(e.flags);
        out.U16(e.method);
        out.U16(e.time);
        out.U16(e.date);
        out.U32(e.crc);
        out.U32(Clamp32(e.compressedSize));
        out.U32(Clamp32(e.uncompressedSize));
        out.U16(e.nameLength);
        out.U16(std::uint32_t(extra.size()));
        out.U16(0);  // comment length
        out.U16(0);  // disk number start
        out.U16(0);  // internal attributes
        out.U32(0);  // external attributes
        out.U32(Clamp32(e.offset));
        out.Put(e.name.data(), e.name.size());
        out.Put(extra.data(), extra.size());
    }
    const std::uint64_t cdEnd = out.Position();
    const std::uint64_t cdSize = cdEnd - cdStart;
    const std::uint64_t count = entries.size();

    if (count >= 0xFFFF || cdSize >= kMax32 || cdStart >= kMax32) {
        out.U32(0x06064b50u);  // ZIP64 end of central directory record
        out.U64(44);
        out.U16(45);
        out.U16(45);
        out.U32(0);
        out.U32(0);
        out.U64(count);
        out.U64(count);
        out.U64(cdSize);
        out.U64(cdStart);
        out.U32(0x07064b50u);  // its locator
        out.U32(0);
        out.U64(cdEnd);
        out.U32(1);
    }
    out.U32(0x06054b50u);
    out.U16(0);
    out.U16(0);
    out.U16(std::uint32_t(std::min<std::uint64_t>(count, 0xFFFF)));
    out.U16(std::uint32_t(std::min<std::uint64_t>(count, 0xFFFF)));
    out.U32(Clamp32(cdSize));
    out.U32(Clamp32(cdStart));
    out.U16(0);
    out.Flush();
}

}  // namespace pellora::ziprepair
