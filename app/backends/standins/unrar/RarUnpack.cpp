/*
 * Decodes the compressed data of archive formats 1.5, 2.0/2.6, 2.9 to 4 and 5 into a power-of-two
 * sliding window and passes the result to a sink. Unpack and Unpack5 set up one entry, keeping the
 * window, positions, tables, recent distances and filter slots when the entry is solid, then run
 * the version's decoder, which fills the window and copies matches with CopyString. Flush moves
 * bytes from wrPos_ up to unpPos_ out through Emit, holding back each pending filter's block until
 * it is complete and then writing the filtered bytes in its place. broken_ carries across solid
 * entries: once it is set, later solid entries decode nothing.
 */
#include "RarUnpack.h"

#include <algorithm>
#include <cstring>

#include "RarMemoryLimits.h"

namespace plr_unrar {

namespace {

// Symbol counts of the four 2.9 Huffman tables (main, distance, low distance bits, repeat
// lengths), read as one run of 404 code lengths.
constexpr unsigned kNC = 299, kDC = 60, kLDC = 17, kRC = 28;
constexpr unsigned kTableSize = kNC + kDC + kLDC + kRC;
constexpr std::size_t kMaxFilters = 1024;         // distinct filter programs per stream
constexpr std::size_t kMaxPendingFilters = 8192;  // filters waiting for their data

// Base and extra bit count per length slot. E.g. slot 8 is base 8 with one extra bit, so in
// Decode29 main symbol 279 gives length 8 + 3 plus one bit: 11 or 12.
const std::uint8_t kLDecode[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                   24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
const std::uint8_t kLBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// Short distances for main symbols 263 to 270: e.g. symbol 265 is index 2, base 8 with three extra
// bits, so distances 9 to 16 after the + 1.
const std::uint8_t kSDDecode[8] = {0, 4, 8, 16, 32, 64, 128, 192};
const std::uint8_t kSDBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Base distance and extra bit count of each of the 60 distance slots: counts[i] slots get i extra
// bits and each spans 2^i. So slots 0-3 are 0-3 with no bits, slots 4-5 start at 4 and 6 with one
// bit, slots 6-7 at 8 and 12 with two; the 14 slots with 16 bits and 12 with 18 bits complete the
// 60.
struct DistanceTables {
    std::uint32_t decode[kDC];
    std::uint8_t bits[kDC];
    DistanceTables() {
        static const std::uint8_t counts[] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
        std::uint32_t dist = 0;
        unsigned at = 0;
        for (unsigned i = 0, bitLength = 0; i < sizeof counts; ++i, ++bitLength)
            for (unsigned j = 0; j < counts[i]; ++j, dist += (1u << bitLength)) {
                decode[at] = dist;
                bits[at] = static_cast<std::uint8_t>(bitLength);
                ++at;
            }
    }
};
// Built once, during static initialization.
const DistanceTables kDist;

// Reads the variable-length numbers of a filter's parameters.
struct MemBits {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;  // in bits

    // Takes three bytes big-endian from the byte holding pos and shifts away the bits before pos,
    // giving the next 16 bits without moving pos; bytes past size read as zero. E.g. at pos 3 it
    // returns bits 3 to 18.
    std::uint32_t Get16() const {
        std::uint32_t v = 0;
        const std::size_t at = pos >> 3;
        for (std::size_t i = 0; i < 3; ++i) v = (v << 8) | (at + i < size ? data[at + i] : 0);
        return (v >> (8 - (pos & 7))) & 0xFFFF;
    }
    void Add(unsigned n) { pos += n; }
    // Past the end the parameters read as zeros, within the format's 32 KiB parameter buffer.
    bool Overflow(std::size_t bytes) const { return (pos >> 3) + bytes >= 0x8000; }
    // The top two bits choose the form: 00 a four-bit value (6 bits used), 01 an eight-bit value
    // (10 bits) or, when the next four bits are zero, a byte with all upper bits set (14 bits), 10
    // a 16-bit value and 11 a 32-bit value high half first, each after the two-bit prefix. E.g.
    // 0x2C00 reads as 11.
    std::uint32_t ReadData() {
        std::uint32_t data = Get16();
        switch (data & 0xC000) {
            case 0:
                Add(6);
                return (data >> 10) & 0x0F;
            case 0x4000:
                if ((data & 0x3C00) == 0) {
                    data = 0xFFFFFF00u | ((data >> 2) & 0xFF);
                    Add(14);
                } else {
                    data = (data >> 6) & 0xFF;
                    Add(10);
                }
                return data;
            case 0x8000:
                Add(2);
                data = Get16();
                Add(16);
                return data;
            default:
                Add(2);
                data = Get16() << 16;
                Add(16);
                data |= Get16();
                Add(16);
                return data;
        }
    }
};

}  // namespace

// One per slot of filters_: the standard kind its program was matched to and how many times the
// slot was used again after its first use, handed to the filter as r[5].
struct RarUnpacker::Filter {
    Rar3FilterKind kind = Rar3FilterKind::None;
    std::uint32_t execCount = 0;
};

// A filter waiting in pending_: start is an absolute position on the unpPos_ scale, length the
// block size, r the parameters; rar5 picks the format 5 path in Flush.
struct RarUnpacker::PendingFilter {
    Rar3FilterKind kind = Rar3FilterKind::None;
    bool rar5 = false;
    std::uint64_t start = 0;
    std::uint32_t length = 0;
    std::uint32_t r[7] = {};
};

RarUnpacker::RarUnpacker() { window_.Allocate(kWindowSize); }

// Rounds the size up to a power of two of at least kWindowSize, so that mask_ = size - 1 turns
// positions into offsets; e.g. three times kWindowSize becomes four times. Sizes above the format
// 5 maximum or the current memory limit fail without touching the window.
bool RarUnpacker::SetWindow(std::uint64_t size) {
    if (size > kMaxRar5Window || size > CurrentDecoderMemoryLimits().window) return false;
    std::uint64_t pow2 = kWindowSize;
    while (pow2 < size) pow2 <<= 1;
    // At the same size the window and its contents stay as they are.
    if (pow2 == window_.size()) return true;
    if (window_.Allocate(static_cast<std::size_t>(pow2))) {
        mask_ = pow2 - 1;
        return true;
    }
    // Out of memory: back to the smallest window (empty if even that fails; callers check).
    window_.Allocate(kWindowSize);
    mask_ = kWindowSize - 1;
    return false;
}
RarUnpacker::~RarUnpacker() = default;

bool RarUnpacker::KnowsVersion(unsigned unpVer) {
    // Version 36 reaches the 2.9 decoder through the default of Unpack's switch.
    return unpVer == 15 || unpVer == 20 || unpVer == 26 || unpVer == 29 || unpVer == 36;
}

RarUnpacker::Result RarUnpacker::Unpack(ByteSource& source, std::uint64_t unpSize, unsigned unpVer, bool solid,
                                        ByteSink& sink) {
    sink_ = &sink;
    sinkStopped_ = false;
    unpSize_ = unpSize;
    fileWritten_ = 0;
    fileEnd_ = false;
    // A non-solid entry starts a new stream: positions and broken_ reset and the window goes back
    // to its smallest size. A solid entry continues from the previous entry's positions and
    // window.
    if (!solid) {
        broken_ = false;
        unpPos_ = wrPos_ = 0;
        if (window_.size() != kWindowSize) SetWindow(kWindowSize);
    }
    if (window_.size() != kWindowSize) broken_ = true;  // no memory for the window
    // fileStart_ is where this entry's output begins; the decoders compare unpPos_ - fileStart_
    // with unpSize_.
    fileStart_ = unpPos_;
    if (broken_) return Result::Done;  // the data this entry builds on is missing
    in_.Reset(&source);
    switch (unpVer) {
        case 15:
            Decode15(solid);
            break;
        case 20:
        case 26:
            Decode20(solid);
            break;
        default:
            Decode29(solid);
            break;
    }
    Flush(true);
    // A short result or a failed source marks the stream broken, so no solid successor is decoded
    // on top of it; the return value only reports whether the sink stopped.
    if (fileWritten_ < unpSize_ || in_.SourceFailed()) broken_ = true;
    return sinkStopped_ ? Result::SinkStopped : Result::Done;
}

bool RarUnpacker::Emit(const std::uint8_t* data, std::size_t size) {
    if (sinkStopped_) return false;
    // fileWritten_ counts every byte the decoder produced, but the sink gets at most unpSize_ in
    // all; e.g. with unpSize_ 100, 90 written and 20 offered, 10 go out and fileWritten_ becomes
    // 110. After one refused write every later call fails at once.
    const std::uint64_t left = unpSize_ > fileWritten_ ? unpSize_ - fileWritten_ : 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
    fileWritten_ += size;
    if (n > 0 && !sink_->Write(data, n)) {
        sinkStopped_ = true;
        return false;
    }
    return true;
}

bool RarUnpacker::WriteRaw(std::uint64_t from, std::uint64_t to) {
    while (from < to) {
        const std::size_t at = static_cast<std::size_t>(from & mask_);
        // Each piece ends at the window's end, so a range that wraps goes out in two pieces.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(to - from, window_.size() - at));
        if (!Emit(window_.data() + at, n)) return false;
        from += n;
    }
    return true;
}

// Writes what is decoded, running each filter once its whole block is there.
bool RarUnpacker::Flush(bool final) {
    std::size_t i = 0;
    // pending_ holds the filters in the order they were read. A filter starting before wrPos_ is
    // dropped, and one starting at or after unpPos_ is not reached yet; for the rest, the raw
    // bytes before its start go out first, and the loop stops at a block not fully decoded, so
    // every later filter waits with it.
    for (; i < pending_.size(); ++i) {
        PendingFilter& f = pending_[i];
        if (f.kind == Rar3FilterKind::None) continue;
        if (f.start < wrPos_) {  // overlaps what is written: not something an archiver makes
            f.kind = Rar3FilterKind::None;
            continue;
        }
        if (f.start >= unpPos_) continue;
        if (!WriteRaw(wrPos_, f.start)) return false;
        wrPos_ = f.start;
        if (f.length > unpPos_ - f.start) break;  // wait for the rest of the block
        // The buffer holds at least twice the block plus four bytes, as the Delta filter writes
        // its output after its input.
        if (filterMem_.size() < std::max<std::size_t>(kRar3FilterMemory + 4, 2 * std::size_t{f.length} + 4))
            filterMem_.assign(std::max<std::size_t>(kRar3FilterMemory + 4, 2 * std::size_t{f.length} + 4), 0);
        for (std::uint32_t k = 0; k < f.length; ++k) filterMem_[k] = window_[(f.start + k) & mask_];
        if (f.rar5) {
            std::uint8_t* data = filterMem_.data();
            const std::uint32_t size = f.length;
            // The raw bytes before the block are already emitted, so fileWritten_ is the block's
            // offset in the entry's output, which the E8 and Arm filters get as the block's
            // position.
            const std::uint32_t offset = static_cast<std::uint32_t>(fileWritten_);
            std::size_t at = 0;
            if (f.kind == Rar3FilterKind::E8 || f.kind == Rar3FilterKind::E8E9) {
                RarE8Filter(data, size, offset, f.kind == Rar3FilterKind::E8E9, true);
            } else if (f.kind == Rar3FilterKind::Arm) {
                // Each four-byte word whose top byte is 0xEB has its low 24 bits reduced by
                // (offset + pos) / 4, modulo 2^24; e.g. at offset 0 and pos 8, a field of 10
                // becomes 8.
                for (std::uint32_t pos = 0; pos + 3 < size; pos += 4) {
                    std::uint8_t* d = data + pos;
                    if (d[3] != 0xEB) continue;
                    std::uint32_t v =
                        d[0] | (static_cast<std::uint32_t>(d[1]) << 8) | (static_cast<std::uint32_t>(d[2]) << 16);
                    v -= (offset + pos) / 4;
                    d[0] = static_cast<std::uint8_t>(v);
                    d[1] = static_cast<std::uint8_t>(v >> 8);
                    d[2] = static_cast<std::uint8_t>(v >> 16);
                }
            } else if (f.kind == Rar3FilterKind::Delta) {
                // The input is stored channel by channel; channel c fills positions c, c +
                // channels and so on, each output byte being the channel's previous one minus the
                // next input byte. E.g. two channels over a, b, c, d give out[0] = -a, out[2] =
                // out[0] - b, out[1] = -c, out[3] = out[1] - d. The output sits after the input,
                // at offset size.
                const std::uint32_t channels = f.r[0];
                std::uint32_t src = 0;
                for (std::uint32_t c = 0; c < channels; ++c) {
                    std::uint8_t prev = 0;
                    for (std::uint32_t d = c; d < size; d += channels)
                        data[size + d] = (prev = static_cast<std::uint8_t>(prev - data[src++]));
                }
                at = size;
            }
            if (!Emit(filterMem_.data() + at, size)) return false;
            wrPos_ = f.start + f.length;
            f.kind = Rar3FilterKind::None;
            continue;
        }
        std::size_t resultAt = 0;
        // The result size comes from r[4]; above half the filter memory it becomes 0, except for
        // E8, E8E9 and Itanium.
        std::uint32_t resultSize = f.r[4];
        if (resultSize > kRar3FilterMemory / 2 && f.kind != Rar3FilterKind::E8 && f.kind != Rar3FilterKind::E8E9 &&
            f.kind != Rar3FilterKind::Itanium)
            resultSize = 0;
        // If the filter cannot run, the stream is marked broken and the block goes out as f.length
        // bytes from the start of filterMem_.
        if (resultSize > kRar3FilterMemory || !RunRar3Filter(f.kind, filterMem_.data(), resultSize, f.r,
                                                             static_cast<std::uint32_t>(fileWritten_), resultAt)) {
            broken_ = true;  // parameters no archiver writes
            resultAt = 0;
            resultSize = f.length;
        }
        // Filters on the same block run one after the other on the result.
        while (i + 1 < pending_.size() && pending_[i + 1].kind != Rar3FilterKind::None &&
               pending_[i + 1].start == f.start && pending_[i + 1].length == resultSize) {
            PendingFilter& next = pending_[++i];
            // The previous result is moved to the buffer start before the next filter runs on it;
            // a failure marks the stream broken and keeps the moved bytes as the result.
            std::memmove(filterMem_.data(), filterMem_.data() + resultAt, resultSize);
            std::uint32_t r[7];
            std::copy(next.r, next.r + 7, r);
            std::size_t at = 0;
            if (!RunRar3Filter(next.kind, filterMem_.data(), r[4] <= kRar3FilterMemory / 2 ? r[4] : 0, r,
                               static_cast<std::uint32_t>(fileWritten_), at)) {
                broken_ = true;
                at = 0;
            }
            resultAt = at;
            next.kind = Rar3FilterKind::None;
        }
        if (!Emit(filterMem_.data() + resultAt, resultSize)) return false;
        wrPos_ = f.start + f.length;
        f.kind = Rar3FilterKind::None;
    }
    // Drop the filters that have run.
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [](const PendingFilter& f) { return f.kind == Rar3FilterKind::None; }),
                   pending_.end());
    // While a filter starting before unpPos_ still waits, the bytes past wrPos_ stay back, since
    // writing them would pass its start; the final call writes all that is left and forgets the
    // waiting filters.
    const bool waiting =
        std::any_of(pending_.begin(), pending_.end(), [this](const PendingFilter& f) { return f.start < unpPos_; });
    if (!waiting || final) {
        if (!WriteRaw(wrPos_, unpPos_)) return false;
        wrPos_ = unpPos_;
        if (final) pending_.clear();
    }
    return true;
}

void RarUnpacker::CopyString(std::uint32_t length, std::uint32_t distance) {
    // src is used only masked, so it names a window position even when distance is larger than
    // unpPos_.
    std::uint64_t src = unpPos_ - distance;
    const std::size_t d = static_cast<std::size_t>(unpPos_ & mask_);
    const std::size_t s = static_cast<std::size_t>(src & mask_);
    // memcpy only when neither range wraps and the two do not overlap; otherwise a byte loop,
    // which also repeats a pattern when distance < length: distance 1 and length 5 write the
    // previous byte five times.
    if (d + length <= window_.size() && s + length <= window_.size() && (s + length <= d || d + length <= s)) {
        std::memcpy(window_.data() + d, window_.data() + s, length);
        unpPos_ += length;
        return;
    }
    while (length--) {
        window_[unpPos_ & mask_] = window_[src++ & mask_];
        ++unpPos_;
    }
}

// oldDist_ keeps the four most recent distances, newest first; the oldest drops out.
void RarUnpacker::InsertOldDist(std::uint32_t distance) {
    oldDist_[3] = oldDist_[2];
    oldDist_[2] = oldDist_[1];
    oldDist_[1] = oldDist_[0];
    oldDist_[0] = distance;
}

// ---- 2.9 to 4 -------------------------------------------------------------------------------

void RarUnpacker::Init29(bool solid) {
    // A new stream forgets tables, recent distances, PPM flags and filter slots; pending filters
    // are dropped for every entry, solid or not.
    if (!solid) {
        tablesRead_ = false;
        std::memset(oldTable_, 0, sizeof oldTable_);
        std::memset(oldDist_, 0, sizeof oldDist_);
        lastDist_ = lastLength_ = 0;
        prevLowDist_ = lowDistRepCount_ = 0;
        ppmEscChar_ = 2;
        ppmBlock_ = false;
        filters_.clear();
        oldFilterLengths_.clear();
        lastFilter_ = 0;
    }
    pending_.clear();
}

// The code lengths of a block's Huffman tables as formats 2.9 and 5 store them: twenty
// lengths of a small code (15 followed by a run of zeros), then the tables through that code,
// with runs of the previous length or of zeros. Format 2.9 stores each length as a change of
// the block before's (`previous`); format 5 stores it as it is (`previous` null).
bool RarUnpacker::ReadCodeLengths(std::uint8_t* table, unsigned size, const std::uint8_t* previous) {
    constexpr unsigned kBitLengths = 20;
    std::uint8_t bitLength[kBitLengths];
    for (unsigned i = 0; i < kBitLengths; ++i) {
        const unsigned length = in_.ReadBits(4);
        // 15 followed by a zero count of 0 is the length 15; any other count n writes n + 2 zeros
        // (3 gives five), and --i undoes the loop's step past the last of them.
        if (length == 15) {
            unsigned zeroCount = in_.ReadBits(4);
            if (zeroCount == 0) {
                bitLength[i] = 15;
            } else {
                zeroCount += 2;
                while (zeroCount-- > 0 && i < kBitLengths) bitLength[i++] = 0;
                --i;
            }
        } else {
            bitLength[i] = static_cast<std::uint8_t>(length);
        }
    }
    bd_.Build(bitLength, kBitLengths);
    for (unsigned i = 0; i < size;) {
        if (in_.Overrun()) return false;
        // Symbols 0-15 are lengths (added to the previous table's length modulo 16 in format 2.9),
        // 16 and 17 repeat the last length 3-10 or 11-138 times, 18 and 19 write that many zeros;
        // e.g. 17 with seven bits of 5 repeats 16 times. A repeat before any length fails, and
        // runs stop at the table end.
        const unsigned number = bd_.Decode(in_);
        if (number < 16) {
            table[i] = static_cast<std::uint8_t>(previous ? (number + previous[i]) & 0x0F : number);
            ++i;
        } else if (number < 18) {
            unsigned n = number == 16 ? in_.ReadBits(3) + 3 : in_.ReadBits(7) + 11;
            if (i == 0) return false;
            while (n-- > 0 && i < size) {
                table[i] = table[i - 1];
                ++i;
            }
        } else {
            unsigned n = number == 18 ? in_.ReadBits(3) + 3 : in_.ReadBits(7) + 11;
            while (n-- > 0 && i < size) table[i++] = 0;
        }
    }
    return true;
}

bool RarUnpacker::ReadTables29() {
    in_.AlignToByte();
    const std::uint32_t bitField = in_.GetBits();
    // The top bit marks a PPM block, whose header the PPM coder reads itself; a failed header
    // leaves the decoder in Huffman mode and returns false.
    if (bitField & 0x8000) {
        ppmBlock_ = true;
        if (!ppm_) ppm_ = std::make_unique<RarPpmd>();
        if (!ppm_->Init(in_, ppmEscChar_)) {
            ppmBlock_ = false;
            return false;
        }
        return true;
    }
    ppmBlock_ = false;
    prevLowDist_ = 0;
    lowDistRepCount_ = 0;
    // With bit 0x4000 clear the lengths are not changes of the previous block's, so the base
    // becomes all zeros; the two flag bits are then skipped.
    if (!(bitField & 0x4000)) std::memset(oldTable_, 0, sizeof oldTable_);
    in_.AddBits(2);

    std::uint8_t table[kTableSize];
    if (!ReadCodeLengths(table, kTableSize, oldTable_)) return false;
    tablesRead_ = true;
    ld_.Build(table, kNC);
    dd_.Build(table + kNC, kDC);
    ldd_.Build(table + kNC + kDC, kLDC);
    rd_.Build(table + kNC + kDC + kLDC, kRC);
    // The new lengths become the base for the next block's changes; tablesRead_ lets a solid
    // successor decode without reading tables first.
    std::memcpy(oldTable_, table, sizeof oldTable_);
    return true;
}

bool RarUnpacker::ReadEndOfBlock29(bool& fileEnd) {
    const std::uint32_t bitField = in_.GetBits();
    bool newTable, newFile;
    // A 1 bit means new tables within this entry; 0 ends the entry, and the following bit tells
    // whether the next entry starts with new tables. E.g. bits 01 end the entry and leave
    // tablesRead_ false, so the next solid Decode29 reads tables first.
    if (bitField & 0x8000) {
        newTable = true;
        newFile = false;
        in_.AddBits(1);
    } else {
        newFile = true;
        newTable = (bitField & 0x4000) != 0;
        in_.AddBits(2);
    }
    tablesRead_ = !newTable;
    if (newFile) {
        fileEnd = true;
        return true;
    }
    return !newTable || ReadTables29();
}

bool RarUnpacker::ReadVmCode29() {
    const unsigned firstByte = in_.ReadBits(8);
    // The low three bits of the first byte give the length: 1 to 6 directly, 7 means the next byte
    // plus 7, 8 a 16-bit length; e.g. 0x85 gives 6.
    std::uint32_t length = (firstByte & 7) + 1;
    if (length == 7)
        length = in_.ReadBits(8) + 7;
    else if (length == 8)
        length = in_.ReadBits(16);
    if (length == 0) return false;
    std::vector<std::uint8_t> code(length);
    for (std::uint32_t i = 0; i < length; ++i) {
        if (in_.Overrun()) return false;
        code[i] = static_cast<std::uint8_t>(in_.ReadBits(8));
    }
    return AddFilter(firstByte, code.data(), code.size());
}

bool RarUnpacker::ReadVmCodePpm() {
    const int firstByte = ppm_->DecodeChar();
    if (firstByte == -1) return false;
    std::uint32_t length = (firstByte & 7) + 1;
    if (length == 7) {
        const int b = ppm_->DecodeChar();
        if (b == -1) return false;
        length = static_cast<std::uint32_t>(b) + 7;
    } else if (length == 8) {
        const int b1 = ppm_->DecodeChar();
        if (b1 == -1) return false;
        const int b2 = ppm_->DecodeChar();
        if (b2 == -1) return false;
        // The 16-bit length comes high byte first.
        length = static_cast<std::uint32_t>(b1) * 256 + static_cast<std::uint32_t>(b2);
    }
    if (length == 0) return false;
    std::vector<std::uint8_t> code(length);
    for (std::uint32_t i = 0; i < length; ++i) {
        const int b = ppm_->DecodeChar();
        if (b == -1 || in_.Overrun()) return false;
        code[i] = static_cast<std::uint8_t>(b);
    }
    return AddFilter(static_cast<unsigned>(firstByte), code.data(), code.size());
}

bool RarUnpacker::AddFilter(unsigned firstByte, const std::uint8_t* code, std::size_t size) {
    MemBits inp{code, size};
    std::size_t filtPos;
    // With bit 0x80 the slot number is stored, 1-based, and 0 drops every slot and starts again at
    // slot 0; otherwise the last slot is used again. A slot equal to the count of slots opens a
    // new one, and any higher number fails.
    if (firstByte & 0x80) {
        filtPos = inp.ReadData();
        if (filtPos == 0) {
            filters_.clear();
            oldFilterLengths_.clear();
        } else {
            --filtPos;
        }
    } else {
        filtPos = lastFilter_;
    }
    if (filtPos > filters_.size() || filtPos > oldFilterLengths_.size()) return false;
    lastFilter_ = static_cast<unsigned>(filtPos);
    const bool newFilter = filtPos == filters_.size();
    if (newFilter) {
        if (filtPos >= kMaxFilters) return false;
        filters_.push_back(Filter{});
        oldFilterLengths_.push_back(0);
    } else {
        ++filters_[filtPos].execCount;
    }
    if (pending_.size() >= kMaxPendingFilters) return false;

    PendingFilter f;
    std::uint32_t blockStart = inp.ReadData();
    // Bit 0x40 adds 258 to the start, which counts from the current position; bit 0x20 stores a
    // length, else the slot's previous length is reused.
    if (firstByte & 0x40) blockStart += 258;
    if (firstByte & 0x20)
        f.length = inp.ReadData();
    else
        f.length = filtPos < oldFilterLengths_.size() ? oldFilterLengths_[filtPos] : 0;
    f.start = unpPos_ + blockStart;
    oldFilterLengths_[filtPos] = f.length;
    // r[4] is the length, r[5] the reuse count and r[6] the output position within the entry; with
    // bit 0x10, a seven-bit mask picks which of r[0] to r[6] are read from the stream instead.
    f.r[3] = 0x3C000;
    f.r[4] = f.length;
    f.r[5] = filters_[filtPos].execCount;
    f.r[6] = static_cast<std::uint32_t>(fileWritten_);
    if (firstByte & 0x10) {
        const unsigned initMask = inp.Get16() >> 9;
        inp.Add(7);
        for (unsigned i = 0; i < 7; ++i)
            if (initMask & (1u << i)) f.r[i] = inp.ReadData();
    }
    if (newFilter) {
        // A new slot brings its program: 1 to 0xFFFF bytes whose first byte must equal the XOR of
        // the rest; only programs matched to a known kind are accepted.
        const std::uint32_t vmCodeSize = inp.ReadData();
        if (vmCodeSize >= 0x10000 || vmCodeSize == 0) return false;
        std::vector<std::uint8_t> vmCode(vmCodeSize);
        for (std::uint32_t i = 0; i < vmCodeSize; ++i) {
            if (inp.Overflow(3)) return false;
            vmCode[i] = static_cast<std::uint8_t>(inp.Get16() >> 8);
            inp.Add(8);
        }
        std::uint8_t xorSum = 0;
        for (std::uint32_t i = 1; i < vmCodeSize; ++i) xorSum ^= vmCode[i];
        if (xorSum != vmCode[0]) return false;
        filters_[filtPos].kind = IdentifyRar3Filter(vmCode.data(), vmCodeSize);
        if (filters_[filtPos].kind == Rar3FilterKind::None) return false;  // a program of its own
    }
    if (firstByte & 8) {  // data for the program; the standard filters take none
        // The data is skipped, still checked against the parameter buffer's size.
        const std::uint32_t dataSize = inp.ReadData();
        if (dataSize > 0x10000) return false;
        for (std::uint32_t i = 0; i < dataSize; ++i) {
            if (inp.Overflow(3)) return false;
            inp.Add(8);
        }
    }
    f.kind = filters_[filtPos].kind;
    if (f.length > kRar3FilterMemory) return false;
    pending_.push_back(f);
    return true;
}

void RarUnpacker::Decode29(bool solid) {
    Init29(solid);
    if (!solid || !tablesRead_) {
        if (!ReadTables29()) {
            broken_ = true;
            return;
        }
    }
    // Decoding stops once the output passes the declared size by 4 MiB, or once it has reached
    // that size and the input reports exhausted.
    const std::uint64_t bombGuard = unpSize_ + 0x400000;
    for (;;) {
        if (sinkStopped_) return;
        if (in_.Overrun() || in_.SourceFailed()) break;
        const std::uint64_t done = unpPos_ - fileStart_;
        if (done >= unpSize_ && in_.Exhausted()) break;
        if (done > bombGuard) break;
        // Each 2 MiB of unwritten output is flushed; if filters still hold back nearly a whole
        // window, decoding on would overwrite bytes not yet written, so the stream is marked
        // broken.
        if (unpPos_ - wrPos_ >= 0x200000) {
            if (!Flush(false)) return;
            if (unpPos_ - wrPos_ >= window_.size() - 0x1000) {  // a filter holds back too much
                broken_ = true;
                return;
            }
        }

        if (ppmBlock_) {
            const int ch = ppm_->DecodeChar();
            if (ch == -1) {
                // The model may be left half updated: nothing may build on it any more.
                ppm_->Reset();
                ppmBlock_ = false;
                broken_ = true;
                break;
            }
            // After the escape character: 0 brings new tables (or a new PPM block), 2 ends the
            // entry, 3 a filter, 4 a match, 5 a run; any other value writes the escape character
            // itself as a byte.
            if (ch == ppmEscChar_) {
                const int next = ppm_->DecodeChar();
                if (next == 0) {
                    if (!ReadTables29()) break;
                    continue;
                }
                if (next == 2) break;  // the end of this entry
                if (next == -1) {
                    ppm_->Reset();
                    ppmBlock_ = false;
                    broken_ = true;
                    break;
                }
                if (next == 3) {
                    if (!ReadVmCodePpm()) {
                        ppm_->Reset();
                        ppmBlock_ = false;
                        broken_ = true;
                        break;
                    }
                    continue;
                }
                if (next == 4) {
                    std::uint32_t distance = 0, length = 0;
                    bool failed = false;
                    // Three bytes of distance, high first, then one of length; e.g. 0x00 0x01 0x00
                    // 0x05 copies 37 bytes from 258 back.
                    for (int i = 0; i < 4; ++i) {
                        const int b = ppm_->DecodeChar();
                        if (b == -1) failed = true;
                        if (i == 3)
                            length = static_cast<std::uint8_t>(b);
                        else
                            distance = (distance << 8) + static_cast<std::uint8_t>(b);
                    }
                    if (failed) {
                        ppm_->Reset();
                        ppmBlock_ = false;
                        broken_ = true;
                        break;
                    }
                    CopyString(length + 32, distance + 2);
                    continue;
                }
                if (next == 5) {
                    const int length = ppm_->DecodeChar();
                    if (length == -1) {
                        ppm_->Reset();
                        ppmBlock_ = false;
                        broken_ = true;
                        break;
                    }
                    // Length + 4 copies of the byte just before, since distance 1 repeats it.
                    CopyString(static_cast<std::uint32_t>(length) + 4, 1);
                    continue;
                }
            }
            PutByte(static_cast<std::uint8_t>(ch));
            continue;
        }

        unsigned number = ld_.Decode(in_);
        if (number < 256) {
            PutByte(static_cast<std::uint8_t>(number));
            continue;
        }
        // Symbols from 271 are matches: a length slot, then a distance slot from dd_. Above slot
        // 9, the bits beyond the lowest four come from the stream and the low four from ldd_,
        // whose symbol 16 repeats the previous low part for this match and the next 15. E.g. slot
        // 10 is base 32 with four bits, all from ldd_: distances 33 to 48.
        if (number >= 271) {
            number -= 271;
            std::uint32_t length = kLDecode[number] + 3u;
            if (kLBits[number]) length += in_.ReadBits(kLBits[number]);
            const unsigned distNumber = dd_.Decode(in_);
            std::uint32_t distance = kDist.decode[distNumber] + 1;
            const unsigned bits = kDist.bits[distNumber];
            if (bits > 0) {
                if (distNumber > 9) {
                    if (bits > 4) {
                        distance += (in_.GetBits() >> (20 - bits)) << 4;
                        in_.AddBits(bits - 4);
                    }
                    if (lowDistRepCount_ > 0) {
                        --lowDistRepCount_;
                        distance += prevLowDist_;
                    } else {
                        const unsigned lowDist = ldd_.Decode(in_);
                        if (lowDist == 16) {
                            lowDistRepCount_ = 16 - 1;
                            distance += prevLowDist_;
                        } else {
                            distance += lowDist;
                            prevLowDist_ = lowDist;
                        }
                    }
                } else {
                    distance += in_.ReadBits(bits);
                }
            }
            // Far matches are one longer from 0x2000 and two longer from 0x40000.
            if (distance >= 0x2000) {
                ++length;
                if (distance >= 0x40000) ++length;
            }
            InsertOldDist(distance);
            lastLength_ = length;
            CopyString(length, distance);
            continue;
        }
        // 256 ends the block, with new tables or the end of the entry following.
        if (number == 256) {
            bool fileEnd = false;
            if (!ReadEndOfBlock29(fileEnd)) {
                broken_ = true;
                break;
            }
            if (fileEnd) break;
            continue;
        }
        if (number == 257) {
            if (!ReadVmCode29()) {
                broken_ = true;
                break;
            }
            continue;
        }
        // 258 repeats the last match; 259-262 reuse one of the four recent distances, moving it to
        // the front, with a length from rd_ plus 2; 263-270 are length-2 matches with a short new
        // distance.
        if (number == 258) {
            if (lastLength_ != 0) CopyString(lastLength_, oldDist_[0]);
            continue;
        }
        if (number < 263) {
            const unsigned distNum = number - 259;
            const std::uint32_t distance = oldDist_[distNum];
            for (unsigned i = distNum; i > 0; --i) oldDist_[i] = oldDist_[i - 1];
            oldDist_[0] = distance;
            const unsigned lengthNumber = rd_.Decode(in_);
            if (lengthNumber >= 28) {
                broken_ = true;
                break;
            }
            std::uint32_t length = kLDecode[lengthNumber] + 2u;
            if (kLBits[lengthNumber]) length += in_.ReadBits(kLBits[lengthNumber]);
            lastLength_ = length;
            CopyString(length, distance);
            continue;
        }
        if (number < 272) {
            number -= 263;
            std::uint32_t distance = kSDDecode[number] + 1u;
            if (kSDBits[number]) distance += in_.ReadBits(kSDBits[number]);
            InsertOldDist(distance);
            lastLength_ = 2;
            CopyString(2, distance);
            continue;
        }
    }
}

// ---- 5 --------------------------------------------------------------------------------------

RarUnpacker::Result RarUnpacker::Unpack5(ByteSource& source, std::uint64_t unpSize, const Rar5CompressionInfo& info,
                                         bool solid, ByteSink& sink) {
    const std::uint64_t dictSize = info.dictionarySize;
    sink_ = &sink;
    sinkStopped_ = false;
    unpSize_ = unpSize;
    fileWritten_ = 0;
    // A new stream sizes the window to the dictionary but never beyond the entry's size (at least
    // 1), so a large dictionary for a small entry gets only the smallest window. A solid entry
    // keeps the window and is broken when its dictionary is larger than the window and its output
    // would reach past the window's size, or when its distance code count differs from the one the
    // tables were read with.
    if (!solid) {
        broken_ = false;
        unpPos_ = wrPos_ = 0;
        tablesRead5_ = false;
        distanceCodes5_ = info.DistanceCodes();
        // No larger than the entry needs: a hostile header cannot make us allocate for nothing.
        std::uint64_t want = std::min<std::uint64_t>(dictSize, std::max<std::uint64_t>(unpSize, 1));
        if (dictSize > kMaxRar5Window || !SetWindow(want)) {
            broken_ = true;
            return Result::Done;
        }
    } else if (dictSize > window_.size() && unpPos_ + unpSize > window_.size()) {
        broken_ = true;  // the window cannot grow inside a solid stream
    } else if (info.DistanceCodes() != distanceCodes5_ || window_.size() == 0) {
        broken_ = true;  // tables read for the other version, or no window left
    }
    fileStart_ = unpPos_;
    if (broken_) return Result::Done;
    in_.Reset(&source);
    Decode50(solid);
    Flush(true);
    if (fileWritten_ < unpSize_ || in_.SourceFailed()) broken_ = true;
    return sinkStopped_ ? Result::SinkStopped : Result::Done;
}

bool RarUnpacker::ReadBlockHeader5() {
    in_.AlignToByte();
    // Flags: bits 0-2 are the bits used in the block's last byte minus 1, bits 3-4 the size byte
    // count minus 1 (1 to 3 accepted), 0x40 the last block, 0x80 tables follow. The check byte is
    // 0x5A XORed with the flags and the size bytes.
    const unsigned flags = in_.ReadBits(8);
    const unsigned byteCount = ((flags >> 3) & 3) + 1;
    if (byteCount == 4) return false;
    const unsigned bitSize = (flags & 7) + 1;
    const unsigned savedSum = in_.ReadBits(8);
    std::uint32_t blockSize = 0;
    for (unsigned i = 0; i < byteCount; ++i) blockSize += in_.ReadBits(8) << (i * 8);
    const unsigned sum = (0x5A ^ flags ^ blockSize ^ (blockSize >> 8) ^ (blockSize >> 16)) & 0xFF;
    if (sum != savedSum || blockSize == 0) return false;
    // The block ends (size - 1) whole bytes plus bitSize bits after the header; e.g. size 10 and
    // bitSize 3 end it 75 bits on.
    blockEndBits_ = in_.Position() + (static_cast<std::uint64_t>(blockSize) - 1) * 8 + bitSize;
    lastBlock5_ = (flags & 0x40) != 0;
    if (flags & 0x80) return ReadTables5();
    // Without new tables the block uses the previous ones, which must exist.
    return tablesRead5_;
}

bool RarUnpacker::ReadTables5() {
    // Compression version 1 has 80 distance codes instead of 64; the tables after them move.
    constexpr unsigned kNC5 = 306, kLDC5 = 16, kRC5 = 44, kMaxDC5 = 80;
    const unsigned dc = distanceCodes5_;
    const unsigned size = kNC5 + dc + kLDC5 + kRC5;
    std::uint8_t table[kNC5 + kMaxDC5 + kLDC5 + kRC5];
    if (dc > kMaxDC5 || !ReadCodeLengths(table, size, nullptr)) return false;
    ld_.Build(table, kNC5);
    dd_.Build(table + kNC5, dc);
    ldd_.Build(table + kNC5 + dc, kLDC5);
    rd_.Build(table + kNC5 + dc + kLDC5, kRC5);
    tablesRead5_ = true;
    return true;
}

// Slots 0-7 are lengths 2-9; from 8, bits = slot / 4 - 1 extra bits over a base of (4 | slot & 3)
// << bits; e.g. slot 9 gives 2 + 10 plus one bit, so 12 or 13.
std::uint32_t RarUnpacker::SlotToLength5(unsigned slot) {
    std::uint32_t length = 2;
    unsigned bits = 0;
    if (slot < 8) {
        length += slot;
    } else {
        bits = slot / 4 - 1;
        length += (4 | (slot & 3)) << bits;
    }
    if (bits > 0) length += in_.ReadBits(bits);
    return length;
}

bool RarUnpacker::ReadFilter5() {
    // Each number is one to four bytes, little-endian, with the count in the two bits before them.
    auto data = [this]() {
        const unsigned count = in_.ReadBits(2) + 1;
        std::uint32_t v = 0;
        for (unsigned i = 0; i < count; ++i) v += in_.ReadBits(8) << (i * 8);
        return v;
    };
    PendingFilter f;
    f.rar5 = true;
    const std::uint32_t blockStart = data();
    f.length = data();
    const unsigned type = in_.ReadBits(3);
    // Delta's channel count is read before the checks so the bit position stays right when the
    // filter is dropped; a length of 0 or above 4 MiB and unknown types are skipped without error.
    if (type == 0) f.r[0] = in_.ReadBits(5) + 1;
    if (f.length > 0x400000 || f.length == 0) return true;  // nothing to filter
    switch (type) {
        case 0:
            f.kind = Rar3FilterKind::Delta;
            break;
        case 1:
            f.kind = Rar3FilterKind::E8;
            break;
        case 2:
            f.kind = Rar3FilterKind::E8E9;
            break;
        case 3:
            f.kind = Rar3FilterKind::Arm;
            break;
        default:
            return true;
    }
    if (pending_.size() >= kMaxPendingFilters) return false;
    // The start counts from the current position, as in format 2.9.
    f.start = unpPos_ + blockStart;
    pending_.push_back(f);
    return true;
}

bool RarUnpacker::BlockDone5() const { return in_.Position() >= blockEndBits_; }

void RarUnpacker::Decode50(bool solid) {
    // Recent distances survive only within a solid stream; pending filters never do.
    if (!solid) {
        std::memset(oldDist_, 0, sizeof oldDist_);
        lastLength_ = 0;
    }
    pending_.clear();
    if (!ReadBlockHeader5()) {
        broken_ = true;
        return;
    }
    for (;;) {
        if (sinkStopped_) return;
        if (in_.Overrun() || in_.SourceFailed()) {
            broken_ = true;
            return;
        }
        // At a block's end the next header is read, unless this was the last block.
        if (BlockDone5()) {
            if (lastBlock5_) break;
            if (!ReadBlockHeader5()) {
                broken_ = true;
                return;
            }
            continue;
        }
        // The same 4 MiB margin over the declared size as in Decode29.
        if (unpPos_ - fileStart_ > unpSize_ + 0x400000) break;
        // Flushes at 2 MiB or half the window, whichever is smaller, then marks the stream broken
        // when filters hold back nearly a whole window.
        if (unpPos_ - wrPos_ >= std::min<std::uint64_t>(0x200000, window_.size() / 2)) {
            if (!Flush(false)) return;
            if (unpPos_ - wrPos_ >= window_.size() - 0x1000) {
                broken_ = true;
                return;
            }
        }
        const unsigned slot = ld_.Decode(in_);
        if (slot < 256) {
            PutByte(static_cast<std::uint8_t>(slot));
            continue;
        }
        if (slot >= 262) {
            std::uint32_t length = SlotToLength5(slot - 262);
            const unsigned distSlot = dd_.Decode(in_);
            // Slots from 64 on (version 1 only) start at 4 GiB: beyond any window accepted here.
            if (distSlot >= 64) {
                broken_ = true;
                return;
            }
            // Slots 0-3 are distances 1-4; from 4, bits = slot / 2 - 1 extra bits over a base of
            // (2 | slot & 1) << bits. With four or more bits, the low four come from ldd_ and the
            // rest from the stream; e.g. slot 5 is 1 + 6 plus one bit (7 or 8), slot 10 is 1 + 32
            // plus a low part from ldd_ (33 to 48).
            std::uint64_t distance = 1;
            if (distSlot < 4) {
                distance += distSlot;
            } else {
                const unsigned bits = distSlot / 2 - 1;
                distance += static_cast<std::uint64_t>(2 | (distSlot & 1)) << bits;
                if (bits >= 4) {
                    if (bits > 4) {
                        distance += static_cast<std::uint64_t>(in_.GetBits32() >> (36 - bits)) << 4;
                        in_.AddBits(bits - 4);
                    }
                    distance += ldd_.Decode(in_);
                } else {
                    distance += in_.GetBits32() >> (32 - bits);
                    in_.AddBits(bits);
                }
            }
            // The length grows by one past each of 0x100, 0x2000 and 0x40000; e.g. a distance of
            // 0x3000 adds two.
            if (distance > 0x100) {
                ++length;
                if (distance > 0x2000) {
                    ++length;
                    if (distance > 0x40000) ++length;
                }
            }
            if (distance > 0xFFFFFFFFull) {
                broken_ = true;
                return;
            }
            InsertOldDist(static_cast<std::uint32_t>(distance));
            lastLength_ = length;
            CopyString(length, static_cast<std::uint32_t>(distance));
            continue;
        }
        // 256 queues a filter, 257 repeats the last match, and 258-261 reuse a recent distance
        // with a length slot from rd_.
        if (slot == 256) {
            if (!ReadFilter5()) {
                broken_ = true;
                return;
            }
            continue;
        }
        if (slot == 257) {
            if (lastLength_ != 0) CopyString(lastLength_, oldDist_[0]);
            continue;
        }
        const unsigned distNum = slot - 258;
        const std::uint32_t distance = oldDist_[distNum];
        for (unsigned i = distNum; i > 0; --i) oldDist_[i] = oldDist_[i - 1];
        oldDist_[0] = distance;
        const unsigned lengthSlot = rd_.Decode(in_);
        const std::uint32_t length = SlotToLength5(lengthSlot);
        lastLength_ = length;
        CopyString(length, distance);
    }
}

}  // namespace plr_unrar
