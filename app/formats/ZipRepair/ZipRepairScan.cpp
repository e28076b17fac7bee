#include "ZipRepairScan.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <vector>

#include "ZipRepairCheck.h"

namespace pellora::ziprepair {

namespace {

constexpr std::uint64_t kNone = ~std::uint64_t(0);
constexpr std::size_t kMaxNameLength = 260;
// Descriptor signatures tried for one entry before it is given up (keeps hostile input linear).
constexpr int kMaxDescriptorCandidates = 65536;
constexpr std::uint64_t kProgressStep = std::uint64_t(16) << 20;
// Read for a header: its name and extra field too, and often the headers of small entries after it.
constexpr std::size_t kHeaderRead = 8192;

// Skip tables of the signature search: how far the window may move when its last byte is the
// index. Zero: the window may end a signature.
using SkipTable = std::array<std::uint8_t, 256>;
constexpr SkipTable MakeSkipTable(std::uint8_t third, std::uint8_t fourth) {
    SkipTable t{};
    for (auto& step : t) step = 4;
    t['P'] = 3;
    t['K'] = 2;
    t[third] = 1;
    t[fourth] = 0;
    return t;
}
constexpr SkipTable kLocalSkip = MakeSkipTable(0x03, 0x04);
constexpr SkipTable kDescriptorSkip = MakeSkipTable(0x07, 0x08);

// Looks for "PK" third fourth with the window's last byte at p or later. Returns the start of
// the signature, with `room` bytes from there inside the data, or kNone; p is left where the
// search stopped.
std::uint64_t FindSignature(const std::uint8_t* d, std::uint64_t size, std::uint64_t& p, const SkipTable& table,
                            std::uint8_t third, std::uint8_t fourth, std::uint64_t room) {
    while (p < size) {
        const std::uint8_t step = table[d[p]];
        if (step != 0) {
            p += step;
            continue;
        }
        const std::uint64_t a = p - 3;
        if (d[a] == 'P' && d[a + 1] == 'K' && d[a + 2] == third && d[a + 3] == fourth && size - a >= room) return a;
        p += 4;
    }
    return kNone;
}

class Scanner {
public:
    Scanner(const std::uint8_t* d, std::uint64_t size, const ZipRepairProgress& progress, int fd)
        : d_(d), size_(size), progress_(progress), fd_(fd), out_(256 * 1024) {}
    ~Scanner() {
        if (streamReady_) inflateEnd(&z_);
    }
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    std::vector<FoundEntry> Run() {
        std::vector<FoundEntry> entries;
        std::uint64_t p = 3;
        // Where the last entry found ends: a header there is what the search would find first.
        std::uint64_t after = kNone;
        for (;;) {
            Report(p);
            std::uint64_t a = kNone;
            if (after != kNone && size_ - after >= 30 && Le32(Header(after, 30)) == 0x04034b50u) a = after;
            if (a == kNone) a = FindSignature(d_, size_, p, kLocalSkip, 0x03, 0x04, 30);
            after = kNone;
            if (a == kNone) break;
            FoundEntry e;
            std::uint64_t next = 0;
            if (ReadEntry(a, e, next)) {
                entries.push_back(std::move(e));
                p = next;
                after = next;
            } else {
                p = a + 4;
            }
        }
        return entries;
    }

private:
    struct Inflated {
        bool ended = false;
        std::uint64_t consumed = 0;
        std::uint64_t produced = 0;
        std::uint32_t crc = 0;
    };

    void Report(std::uint64_t done) {
        if (!progress_ || done < nextReport_) return;
        nextReport_ = done + kProgressStep;
        if (!progress_(std::min(done, size_), size_)) throw ZipRepairError("The repair was cancelled");
    }

    // `size` bytes from `at` (inside the data): from the mapping, or read from the file into a
    // small buffer, which then often holds the next header too.
    const std::uint8_t* Header(std::uint64_t at, std::size_t size) {
        if (fd_ < 0) return d_ + at;
        if (at >= cacheFrom_ && at - cacheFrom_ + size <= cache_.size()) return cache_.data() + (at - cacheFrom_);
        const std::size_t n = std::size_t(std::min<std::uint64_t>(std::max(size, kHeaderRead), size_ - at));
        cache_.resize(n);
        ReadSource(fd_, at, cache_.data(), n);
        cacheFrom_ = at;
        return cache_.data();
    }

    // The header at a; false rejects the candidate. `next` is where the scan goes on.
    bool ReadEntry(std::uint64_t a, FoundEntry& e, std::uint64_t& next) {
        const std::uint8_t* h = Header(a, 30) + 4;
        e.versionNeeded = Le16(h);
        e.flags = Le16(h + 2);
        e.method = Le16(h + 4);
        e.time = Le16(h + 6);
        e.date = Le16(h + 8);
        e.crc = Le32(h + 10);
        e.compressedSize = Le32(h + 14);
        e.uncompressedSize = Le32(h + 18);
        e.nameLength = Le16(h + 22);
        e.extraLength = Le16(h + 24);
        e.offset = a;
        if (e.nameLength == 0 || e.nameLength > kMaxNameLength) return false;
        // Name and extra field lie wholly inside the data.
        if (size_ - (a + 30) < std::uint64_t(e.nameLength) + e.extraLength) return false;
        const std::uint8_t* local = Header(a, 30 + std::size_t(e.nameLength) + e.extraLength);
        const std::uint8_t* name = local + 30;
        if (std::any_of(name, name + e.nameLength, [](std::uint8_t c) { return c < 32; })) return false;
        e.name.assign(reinterpret_cast<const char*>(name), e.nameLength);
        std::copy(local, local + 30, e.local.begin());
        if (e.compressedSize == kMax32 || e.uncompressedSize == kMax32) ReadZip64Sizes(e, name + e.nameLength);

        const std::uint64_t dataStart = e.DataOffset();
        if (e.flags & 0x08) {
            e.descriptor = true;
            return FindDataEnd(e, dataStart, next);
        }
        if (size_ - dataStart < e.compressedSize) return false;  // the data reach past the end
        next = dataStart + e.compressedSize;
        return true;
    }

    // The ZIP64 extra field of a local header holds both sizes.
    void ReadZip64Sizes(FoundEntry& e, const std::uint8_t* x) {
        const std::uint8_t* end = x + e.extraLength;
        while (end - x >= 4) {
            const std::uint16_t tag = Le16(x);
            const std::uint16_t length = Le16(x + 2);
            if (end - x - 4 < length) return;
            if (tag == 0x0001 && length >= 16) {
                e.uncompressedSize = Le64(x + 4);
                e.compressedSize = Le64(x + 12);
                e.zip64Local = true;
                return;
            }
            x += 4 + length;
        }
    }

    // Flag bit 3: CRC and sizes follow the data. A deflated entry is inflated to find where its
    // data end, which also finds a descriptor written without its signature; otherwise the
    // signature is searched, and a candidate counts only when its compressed size is the
    // distance from the data to it.
    bool FindDataEnd(FoundEntry& e, std::uint64_t dataStart, std::uint64_t& next) {
        if (e.method == 8 && !(e.flags & 0x01)) {
            const Inflated r = Inflate(dataStart, size_ - dataStart);
            if (r.ended) {
                const std::uint64_t end = dataStart + r.consumed;
                e.compressedSize = r.consumed;
                e.uncompressedSize = r.produced;
                e.crc = r.crc;
                e.check = FoundEntry::Check::Passed;
                next = end + DescriptorLength(end, r);
                if (descriptorCrc_ != r.crc) {
                    e.crc = descriptorCrc_;  // as recorded: the extraction then reports the damage
                    e.check = FoundEntry::Check::Failed;
                }
                return true;
            }
        }
        std::uint64_t q = dataStart + 3;
        if (dataStart < noDescriptorFrom_) {
            for (int tries = 0; tries < kMaxDescriptorCandidates; ++tries) {
                const std::uint64_t from = q - 3;
                const std::uint64_t at = FindSignature(d_, size_, q, kDescriptorSkip, 0x07, 0x08, 16);
                if (at == kNone) {
                    noDescriptorFrom_ = std::min(noDescriptorFrom_, from);
                    break;
                }
                const std::uint64_t length = at - dataStart;
                if (Le32(d_ + at + 8) == std::uint32_t(length)) {
                    e.crc = Le32(d_ + at + 4);
                    e.compressedSize = length;
                    e.uncompressedSize = Le32(d_ + at + 12);
                    next = at + 16;
                    return true;
                }
                if (size_ - at >= 24 && Le64(d_ + at + 8) == length) {
                    e.crc = Le32(d_ + at + 4);
                    e.compressedSize = length;
                    e.uncompressedSize = Le64(d_ + at + 16);
                    next = at + 24;
                    return true;
                }
                q = at + 4;
            }
        }
        return false;
    }

    // Length of the data descriptor at `end` of inflated data (0 when none is recognised);
    // descriptorCrc_ receives its CRC (the computed one when there is none).
    std::uint64_t DescriptorLength(std::uint64_t end, const Inflated& r) {
        descriptorCrc_ = r.crc;
        const std::uint64_t room = size_ - end;
        const std::uint32_t size32 = std::uint32_t(r.consumed);
        const std::uint8_t* x = d_ + end;
        if (room >= 16 && Le32(x) == 0x08074b50u) {
            if (room >= 24 && Le64(x + 8) == r.consumed && Le64(x + 16) == r.produced) {
                descriptorCrc_ = Le32(x + 4);
                return 24;
            }
            if (Le32(x + 8) == size32) {
                descriptorCrc_ = Le32(x + 4);
                return 16;
            }
        }
        // Without a signature it must agree on the CRC as well: nothing else marks it.
        if (room >= 20 && Le32(x) == r.crc && Le64(x + 4) == r.consumed && Le64(x + 12) == r.produced) return 20;
        if (room >= 12 && Le32(x) == r.crc && Le32(x + 4) == size32) return 12;
        return 0;
    }

    // Raw deflate from `start`, reading at most `limit` bytes, until the stream ends. One
    // stream serves every entry.
    Inflated Inflate(std::uint64_t start, std::uint64_t limit) {
        Inflated r;
        if (!streamReady_) {
            if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) return r;
            streamReady_ = true;
        } else if (inflateReset(&z_) != Z_OK) {
            return r;
        }
        z_stream& z = z_;
        z.avail_in = 0;
        std::uint32_t crc = 0;
        std::uint64_t fed = 0;
        int status = Z_OK;
        for (;;) {
            if (z.avail_in == 0) {
                const std::uint64_t n = std::min<std::uint64_t>(limit - fed, 1u << 20);
                if (n == 0) break;
                z.next_in = const_cast<Bytef*>(d_ + start + fed);
                z.avail_in = uInt(n);
                fed += n;
                Report(start + fed);
            }
            z.next_out = out_.data();
            z.avail_out = uInt(out_.size());
            status = inflate(&z, Z_NO_FLUSH);
            crc = libdeflate_crc32(crc, out_.data(), out_.size() - z.avail_out);
            if (status == Z_STREAM_END) break;
            if (status == Z_BUF_ERROR && z.avail_in == 0) continue;  // wants more input
            if (status != Z_OK) break;
        }
        r.ended = status == Z_STREAM_END;
        r.consumed = fed - z.avail_in;
        r.produced = z.total_out;
        r.crc = crc;
        return r;
    }

    const std::uint8_t* d_;
    std::uint64_t size_;
    const ZipRepairProgress& progress_;
    int fd_;
    std::vector<std::uint8_t> cache_;
    std::uint64_t cacheFrom_ = 0;
    std::vector<Bytef> out_;
    z_stream z_{};
    bool streamReady_ = false;
    std::uint64_t nextReport_ = 0;
    std::uint32_t descriptorCrc_ = 0;
    // A search for a descriptor signature from here on found none up to the end.
    std::uint64_t noDescriptorFrom_ = kNone;
};

}  // namespace

std::vector<FoundEntry> ScanEntries(const std::uint8_t* data, std::uint64_t size, const ZipRepairProgress& progress,
                                    int fd) {
    if (size < 30) return {};
    return Scanner(data, size, progress, fd).Run();
}

}  // namespace pellora::ziprepair
