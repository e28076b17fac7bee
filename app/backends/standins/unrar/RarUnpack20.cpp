// The methods of formats 2.0 and 2.6 (LZ with Huffman tables, and the audio mode) and of
// format 1.5 (LZ with adaptively ranked symbols).
#include <cstdlib>
#include <cstring>

#include "RarUnpack.h"

namespace plr_unrar {

namespace {

// Sizes of the 2.0 code tables. An LZ block reads kNC20 + kDC20 + kRC20 code lengths in one run
// and an audio block reads kMC20 per channel, so the shared length buffer and oldTable20_ are
// sized for four audio channels.
constexpr unsigned kNC20 = 298, kDC20 = 48, kRC20 = 28, kBC20 = 19, kMC20 = 257;

// Length slots: base and extra-bit count per slot. In Decode20, main symbol 270 + s gives
// kLDecode[s] + 3 plus kLBits[s] raw bits, so slot 12 yields 19 to 22.
const std::uint8_t kLDecode[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                   24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
const std::uint8_t kLBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// Distance slots of 2.0: Decode20 adds 1 to the base and then the extra bits. Slot 4 gives 5 or 6,
// and slot 47 reaches 983041 + 65535 = 1048576.
const std::uint32_t kDDecode20[kDC20] = {0,      1,      2,      3,      4,      6,      8,      12,     16,     24,
                                         32,     48,     64,     96,     128,    192,    256,    384,    512,    768,
                                         1024,   1536,   2048,   3072,   4096,   6144,   8192,   12288,  16384,  24576,
                                         32768,  49152,  65536,  98304,  131072, 196608, 262144, 327680, 393216, 458752,
                                         524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
const std::uint8_t kDBits20[kDC20] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                      7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                      15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
// Short distances for main symbols 261 to 268: base + 1 plus kSDBits bits. Symbol 263 uses index 2
// and gives 9 to 16, which ends just below the next base of 17.
const std::uint8_t kSDDecode[8] = {0, 4, 8, 16, 32, 64, 128, 192};
const std::uint8_t kSDBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Format 1.5: fixed code tables.
constexpr unsigned kStartL1 = 2;
// Each kDec table is a rising list of 16-bit thresholds ending in 0xffff. The matching kPos table
// gives, for each code bit length, the place where codes of that length start. DecodeNum15 walks
// the two together.
const unsigned kDecL1[] = {0x8000, 0xa000, 0xc000, 0xd000, 0xe000, 0xea00, 0xee00, 0xf000, 0xf200, 0xf200, 0xffff};
const unsigned kPosL1[] = {0, 0, 0, 2, 3, 5, 7, 11, 16, 20, 24, 32, 32};
constexpr unsigned kStartL2 = 3;
const unsigned kDecL2[] = {0xa000, 0xc000, 0xd000, 0xe000, 0xea00, 0xee00, 0xf000, 0xf200, 0xf240, 0xffff};
const unsigned kPosL2[] = {0, 0, 0, 0, 5, 7, 9, 13, 18, 22, 26, 34, 36};
constexpr unsigned kStartHf0 = 4;
const unsigned kDecHf0[] = {0x8000, 0xc000, 0xe000, 0xf200, 0xf200, 0xf200, 0xf200, 0xf200, 0xffff};
const unsigned kPosHf0[] = {0, 0, 0, 0, 0, 8, 16, 24, 33, 33, 33, 33, 33};
constexpr unsigned kStartHf1 = 5;
const unsigned kDecHf1[] = {0x2000, 0xc000, 0xe000, 0xf000, 0xf200, 0xf200, 0xf7e0, 0xffff};
const unsigned kPosHf1[] = {0, 0, 0, 0, 0, 0, 4, 44, 60, 76, 80, 80, 127};
constexpr unsigned kStartHf2 = 5;
const unsigned kDecHf2[] = {0x1000, 0x2400, 0x8000, 0xc000, 0xfa00, 0xffff, 0xffff, 0xffff};
const unsigned kPosHf2[] = {0, 0, 0, 0, 0, 0, 2, 7, 53, 117, 233, 0, 0};
constexpr unsigned kStartHf3 = 6;
const unsigned kDecHf3[] = {0x800, 0x2400, 0xee00, 0xfe80, 0xffff, 0xffff, 0xffff};
const unsigned kPosHf3[] = {0, 0, 0, 0, 0, 0, 0, 2, 16, 218, 251, 0, 0};
constexpr unsigned kStartHf4 = 8;
const unsigned kDecHf4[] = {0xff00, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff};
const unsigned kPosHf4[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0};

// Prefix codes for ShortLZ15 slots 0 to 14. A slot matches when the top kShortLen bits of the next
// byte equal the top bits of kShortXor. Slot 1 of the first set and slot 3 of the second use
// buf60_ + 3 bits instead of the table. The final 0 in each length table is never reached, because
// the search stops at 15.
const unsigned kShortLen1[] = {1, 3, 4, 4, 5, 6, 7, 8, 8, 4, 4, 5, 6, 6, 4, 0};
const unsigned kShortXor1[] = {0, 0xa0, 0xd0, 0xe0, 0xf0, 0xf8, 0xfc, 0xfe, 0xff, 0xc0, 0x80, 0x90, 0x98, 0x9c, 0xb0};
const unsigned kShortLen2[] = {2, 3, 3, 3, 4, 4, 5, 6, 6, 4, 4, 5, 6, 6, 4, 0};
const unsigned kShortXor2[] = {0, 0x40, 0x60, 0xa0, 0xd0, 0xe0, 0xf0, 0xf8, 0xfc, 0xc0, 0x80, 0x90, 0x98, 0x9c, 0xb0};

}  // namespace

// ---- 2.0 and 2.6 ----------------------------------------------------------------------------

void RarUnpacker::Init20(bool solid) {
    // Only a non-solid entry starts afresh. A solid entry keeps the audio predictors, the previous
    // code lengths, the distance ring and tablesRead_, so Decode20 can go on with the tables
    // already built.
    if (!solid) {
        channelDelta20_ = curChannel20_ = 0;
        channels20_ = 1;
        std::memset(audio_, 0, sizeof audio_);
        std::memset(oldTable20_, 0, sizeof oldTable20_);
        std::memset(oldDist_, 0, sizeof oldDist_);
        oldDistPtr_ = 0;
        lastDist_ = lastLength_ = 0;
        audioBlock20_ = false;
        tablesRead_ = false;
    }
}

// Peeks 16 bits: bit 15 selects audio mode and bit 14 keeps the previous lengths, which the new
// values are added to. Then come 19 four-bit lengths for the bit-length table bd_, and after that
// the run-length coded lengths of the real tables. Returns false on input overrun or on a repeat
// code with nothing before it.
bool RarUnpacker::ReadTables20() {
    const std::uint32_t bitField = in_.GetBits();
    audioBlock20_ = (bitField & 0x8000) != 0;
    // With bit 14 clear the old lengths become zero, so the deltas that follow act as absolute
    // lengths.
    if (!(bitField & 0x4000)) std::memset(oldTable20_, 0, sizeof oldTable20_);
    in_.AddBits(2);
    unsigned tableSize;
    if (audioBlock20_) {
        // Bits 12 and 13 give 1 to 4 channels. The current channel wraps to 0 when the new block
        // has fewer channels.
        channels20_ = ((bitField >> 12) & 3) + 1;
        if (curChannel20_ >= channels20_) curChannel20_ = 0;
        in_.AddBits(2);
        tableSize = kMC20 * channels20_;
    } else {
        tableSize = kNC20 + kDC20 + kRC20;
    }
    std::uint8_t bitLength[kBC20];
    for (unsigned i = 0; i < kBC20; ++i) bitLength[i] = static_cast<std::uint8_t>(in_.ReadBits(4));
    bd_.Build(bitLength, kBC20);
    std::uint8_t table[kMC20 * 4];
    // Code lengths are decoded until tableSize are filled. Each run below is clipped at tableSize,
    // so an overlong run cannot write past the buffer.
    for (unsigned i = 0; i < tableSize;) {
        if (in_.Overrun()) return false;
        const unsigned number = bd_.Decode(in_);
        // Codes 0 to 15 are deltas modulo 16 against the previous length. For example, an old
        // length of 14 with code 5 gives (5 + 14) & 15 = 3.
        if (number < 16) {
            table[i] = static_cast<std::uint8_t>((number + oldTable20_[i]) & 0x0F);
            ++i;
        } else if (number == 16) {
            unsigned n = in_.ReadBits(2) + 3;
            if (i == 0) return false;
            while (n-- > 0 && i < tableSize) {
                table[i] = table[i - 1];
                ++i;
            }
        } else {
            // Code 17 writes 3 to 10 zeros, and any higher code writes 11 to 138 zeros.
            unsigned n = number == 17 ? in_.ReadBits(3) + 3 : in_.ReadBits(7) + 11;
            while (n-- > 0 && i < tableSize) table[i++] = 0;
        }
    }
    // A run that read past the input fails here, before any table is built from it.
    if (in_.Overrun()) return false;
    tablesRead_ = true;
    // Each audio channel gets its own 257-symbol table; symbol 256 in it means new tables follow.
    if (audioBlock20_) {
        for (unsigned i = 0; i < channels20_; ++i) md20_[i].Build(table + i * kMC20, kMC20);
    } else {
        ld_.Build(table, kNC20);
        dd_.Build(table + kNC20, kDC20);
        rd_.Build(table + kNC20 + kDC20, kRC20);
    }
    // Saved lengths become the base for the next delta-coded table read, including the table
    // change after a solid entry's end.
    std::memcpy(oldTable20_, table, tableSize);
    return true;
}

// Predicts the next sample of the current channel from its last value, its recent deltas and the
// other channel's last delta, each weighted by a coefficient k, then subtracts the coded delta.
// With lastChar 100 and all k zero, pch = (800 >> 3) & 0xFF = 100, and a delta of 3 gives 97.
std::uint8_t RarUnpacker::DecodeAudio(int delta) {
    AudioVar& v = audio_[curChannel20_];
    ++v.byteCount;
    // History shift: d1 takes the last delta and d2 the change between the last two deltas, before
    // the new prediction uses them.
    v.d4 = v.d3;
    v.d3 = v.d2;
    v.d2 = v.lastDelta - v.d1;
    v.d1 = v.lastDelta;
    const int channelDelta = static_cast<int>(channelDelta20_);
    unsigned pch = 8u * static_cast<unsigned>(v.lastChar) +
                   static_cast<unsigned>(v.k1 * v.d1 + v.k2 * v.d2 + v.k3 * v.d3 + v.k4 * v.d4 + v.k5 * channelDelta);
    pch = (pch >> 3) & 0xFF;
    const unsigned ch = pch - static_cast<unsigned>(delta);
    // dif[0] sums the scaled delta, and each later pair sums the delta minus and plus one history
    // value. These sums decide which coefficient moves every 32 bytes.
    const int d = static_cast<signed char>(delta) * 8;
    v.dif[0] += static_cast<unsigned>(std::abs(d));
    v.dif[1] += static_cast<unsigned>(std::abs(d - v.d1));
    v.dif[2] += static_cast<unsigned>(std::abs(d + v.d1));
    v.dif[3] += static_cast<unsigned>(std::abs(d - v.d2));
    v.dif[4] += static_cast<unsigned>(std::abs(d + v.d2));
    v.dif[5] += static_cast<unsigned>(std::abs(d - v.d3));
    v.dif[6] += static_cast<unsigned>(std::abs(d + v.d3));
    v.dif[7] += static_cast<unsigned>(std::abs(d - v.d4));
    v.dif[8] += static_cast<unsigned>(std::abs(d + v.d4));
    v.dif[9] += static_cast<unsigned>(std::abs(d - channelDelta));
    v.dif[10] += static_cast<unsigned>(std::abs(d + channelDelta));
    // The signed byte step from the previous sample is also kept in channelDelta20_, where it
    // feeds the k5 term of the next channel's prediction.
    v.lastDelta = static_cast<signed char>(ch - static_cast<unsigned>(v.lastChar));
    channelDelta20_ = static_cast<unsigned>(v.lastDelta);
    v.lastChar = static_cast<int>(ch & 0xFF);
    // Every 32nd byte of a channel, the smallest sum is found (ties keep the lower index) and all
    // sums are cleared. Index 0 changes nothing; index 2i-1 lowers and 2i raises coefficient k_i
    // by one, kept within -17 to 16.
    if ((v.byteCount & 0x1F) == 0) {
        unsigned minDif = v.dif[0], numMinDif = 0;
        v.dif[0] = 0;
        for (unsigned i = 1; i < 11; ++i) {
            if (v.dif[i] < minDif) {
                minDif = v.dif[i];
                numMinDif = i;
            }
            v.dif[i] = 0;
        }
        switch (numMinDif) {
            case 1:
                if (v.k1 >= -16) --v.k1;
                break;
            case 2:
                if (v.k1 < 16) ++v.k1;
                break;
            case 3:
                if (v.k2 >= -16) --v.k2;
                break;
            case 4:
                if (v.k2 < 16) ++v.k2;
                break;
            case 5:
                if (v.k3 >= -16) --v.k3;
                break;
            case 6:
                if (v.k3 < 16) ++v.k3;
                break;
            case 7:
                if (v.k4 >= -16) --v.k4;
                break;
            case 8:
                if (v.k4 < 16) ++v.k4;
                break;
            case 9:
                if (v.k5 >= -16) --v.k5;
                break;
            case 10:
                if (v.k5 < 16) ++v.k5;
                break;
            default:
                break;
        }
    }
    return static_cast<std::uint8_t>(ch);
}

// Reads tables if needed, then decodes symbols until the entry's unpSize_ bytes are in the window.
// Damaged input sets broken_, and a sink that stops or a failed flush ends decoding early.
void RarUnpacker::Decode20(bool solid) {
    Init20(solid);
    // A solid entry reuses the previous entry's tables unless none were ever read.
    if (!solid || !tablesRead_) {
        if (!ReadTables20()) {
            broken_ = true;
            return;
        }
    }
    // Every match, including the repeats, stores its distance in the four-entry ring and becomes
    // the last match that symbol 256 repeats.
    auto copy = [this](std::uint32_t length, std::uint32_t distance) {
        lastDist_ = oldDist_[oldDistPtr_++ & 3] = distance;
        lastLength_ = length;
        CopyString(length, distance);
    };
    // Positions are absolute across solid entries, so progress is measured from fileStart_.
    while (unpPos_ - fileStart_ < unpSize_) {
        if (sinkStopped_) return;
        if (in_.Overrun() || in_.SourceFailed()) {
            broken_ = true;
            return;
        }
        // Writes out pending bytes once 2 MiB are waiting, half the largest window, so the ring
        // buffer does not wrap onto bytes not yet written.
        if (unpPos_ - wrPos_ >= 0x200000 && !Flush(false)) return;
        // Audio symbols are deltas for DecodeAudio, and channels take turns byte by byte.
        if (audioBlock20_) {
            const unsigned audioNumber = md20_[curChannel20_].Decode(in_);
            if (audioNumber == 256) {
                if (!ReadTables20()) {
                    broken_ = true;
                    return;
                }
                continue;
            }
            PutByte(DecodeAudio(static_cast<int>(audioNumber)));
            if (++curChannel20_ == channels20_) curChannel20_ = 0;
            continue;
        }
        unsigned number = ld_.Decode(in_);
        // Main symbols: below 256 are literals, 256 repeats the last match, 257 to 260 reuse ring
        // distances, 261 to 268 are short matches, 269 means new tables, and 270 and above are
        // long matches.
        if (number < 256) {
            PutByte(static_cast<std::uint8_t>(number));
            continue;
        }
        // The slot must index the 28-entry length tables. A decoder value outside the table's
        // range ends the entry as damaged.
        if (number > 269) {
            number -= 270;
            if (number >= 28) {
                broken_ = true;
                return;
            }
            std::uint32_t length = kLDecode[number] + 3u;
            if (kLBits[number]) length += in_.ReadBits(kLBits[number]);
            const unsigned distNumber = dd_.Decode(in_);
            if (distNumber >= kDC20) {
                broken_ = true;
                return;
            }
            std::uint32_t distance = kDDecode20[distNumber] + 1;
            if (kDBits20[distNumber]) distance += in_.ReadBits(kDBits20[distNumber]);
            // Far matches get longer lengths. Length slot 0 with distance 0x50000 gives 3 + 2 = 5.
            if (distance >= 0x2000) {
                ++length;
                if (distance >= 0x40000) ++length;
            }
            copy(length, distance);
            continue;
        }
        if (number == 269) {
            if (!ReadTables20()) {
                broken_ = true;
                return;
            }
            continue;
        }
        // Symbol 256 repeats the last match exactly. Through copy it also pushes that distance
        // into the ring again.
        if (number == 256) {
            copy(lastLength_, lastDist_);
            continue;
        }
        // Symbol 257 takes the most recently stored ring entry and 260 the oldest. The length
        // starts at base + 2 from the rd_ table and gains one each at distances 0x101, 0x2000 and
        // 0x40000, so slot 0 at distance 300 gives 3.
        if (number < 261) {
            const std::uint32_t distance = oldDist_[(oldDistPtr_ - (number - 256)) & 3];
            const unsigned lengthNumber = rd_.Decode(in_);
            if (lengthNumber >= 28) {
                broken_ = true;
                return;
            }
            std::uint32_t length = kLDecode[lengthNumber] + 2u;
            if (kLBits[lengthNumber]) length += in_.ReadBits(kLBits[lengthNumber]);
            if (distance >= 0x101) {
                ++length;
                if (distance >= 0x2000) {
                    ++length;
                    if (distance >= 0x40000) ++length;
                }
            }
            copy(length, distance);
            continue;
        }
        // Short matches always copy 2 bytes.
        number -= 261;  // 261 to 268
        std::uint32_t distance = kSDDecode[number] + 1u;
        if (kSDBits[number]) distance += in_.ReadBits(kSDBits[number]);
        copy(2, distance);
    }
    // A solid archive may change the tables right after an entry's last byte.
    if (in_.HasBytes(5)) {
        // This runs only when at least five input bytes remain. The peeked symbol is consumed
        // whether or not it is the table-change code.
        if (audioBlock20_) {
            if (md20_[curChannel20_].Decode(in_) == 256) ReadTables20();
        } else if (ld_.Decode(in_) == 269) {
            ReadTables20();
        }
    }
}

// ---- 1.5 ------------------------------------------------------------------------------------

void RarUnpacker::Init15(bool solid) {
    // Non-solid start: the chSet_ and chSetB_ entries hold byte i in the high byte and a use
    // counter in the low byte, and chSetA_ is a plain rank list of distance bases. Each chSetC_
    // entry holds (-i) & 0xFF in its high byte, so entry 1 is 0xFF00.
    if (!solid) {
        avrPlcB_ = avrLn1_ = avrLn2_ = avrLn3_ = numHuf_ = buf60_ = 0;
        avrPlc_ = 0x3500;
        maxDist3_ = 0x2001;
        nhfb_ = nlzb_ = 0x80;
        std::memset(oldDist_, 0, sizeof oldDist_);
        oldDistPtr_ = 0;
        lastDist_ = lastLength_ = 0;
        for (unsigned i = 0; i < 256; ++i) {
            chSet_[i] = chSetB_[i] = i << 8;
            chSetA_[i] = i;
            chSetC_[i] = ((~i + 1) & 0xFF) << 8;
        }
        std::memset(nToPl_, 0, sizeof nToPl_);
        std::memset(nToPlB_, 0, sizeof nToPlB_);
        std::memset(nToPlC_, 0, sizeof nToPlC_);
        CorrHuff15(chSetB_, nToPlB_);
    }
    // These per-entry counters reset even for solid entries, so each entry starts with a fresh
    // flag byte outside the literal-run mode.
    flagsCnt_ = 0;
    flagBuf_ = 0;
    stMode_ = 0;
    lCount_ = 0;
}

// Splits the 256 places into eight groups of 32: places 0 to 31 get counter 7 and places 224 to
// 255 get counter 0. numToPlace[c] becomes the first place of the group with counter c, so
// numToPlace[6] = 32 and numToPlace[0] = 224.
void RarUnpacker::CorrHuff15(unsigned* charSet, unsigned* numToPlace) {
    for (int i = 7; i >= 0; --i)
        for (int j = 0; j < 32; ++j, ++charSet) *charSet = (*charSet & ~0xFFu) | static_cast<unsigned>(i);
    std::memset(numToPlace, 0, 256 * sizeof(unsigned));
    for (int i = 6; i >= 0; --i) numToPlace[i] = static_cast<unsigned>(7 - i) * 32;
}

// Only the top 12 bits count. Each threshold not above num adds one to the code length; then that
// many bits are consumed and the offset past the previous threshold is added to posTab. With
// kDecL1 and start 2, num 0x9000 gives length 3 and result 0 + kPosL1[3] = 2, while num 0x4000
// gives length 2 and result 1.
unsigned RarUnpacker::DecodeNum15(std::uint32_t num, unsigned startPos, const unsigned* decTab,
                                  const unsigned* posTab) {
    num &= 0xFFF0;
    unsigned i = 0;
    for (; decTab[i] <= num; ++i) ++startPos;
    in_.AddBits(startPos);
    return ((num - (i ? decTab[i - 1] : 0)) >> (16 - startPos)) + posTab[startPos];
}

// Decodes a place in chSetC_, takes the flag byte from its high byte and raises its counter. The
// entry then swaps into the first place of its counter group, and that boundary moves on by one. A
// place of 256 or more leaves flagBuf_ unchanged.
void RarUnpacker::GetFlagsBuf15() {
    const unsigned flagsPlace = DecodeNum15(in_.GetBits(), kStartHf2, kDecHf2, kPosHf2);
    if (flagsPlace >= 256) return;  // damaged data
    unsigned flags, newFlagsPlace;
    // A counter that overflows its low byte wraps to 0. All counters are then reset and the lookup
    // repeats; after a reset, no counter can overflow on the next pass.
    for (;;) {
        flags = chSetC_[flagsPlace];
        flagBuf_ = flags >> 8;
        newFlagsPlace = nToPlC_[flags++ & 0xFF]++;
        if ((flags & 0xFF) != 0) break;
        CorrHuff15(chSetC_, nToPlC_);
    }
    if (newFlagsPlace >= 256) return;
    chSetC_[flagsPlace] = chSetC_[newFlagsPlace];
    chSetC_[newFlagsPlace] = flags;
}

// Short matches: a prefix code picks slot 0 to 14, and slots 9 to 14 are special codes. Every path
// except the buf60_ toggle copies from the window.
void RarUnpacker::ShortLZ15() {
    auto copy = [this](std::uint32_t distance, std::uint32_t length) { CopyString(length, distance); };
    numHuf_ = 0;
    std::uint32_t bitField = in_.GetBits();
    // After two repeat codes in a row, one extra bit decides: 1 repeats again, and 0 shifts the
    // peeked bits past it and decodes a normal slot.
    if (lCount_ == 2) {
        in_.AddBits(1);
        if (bitField >= 0x8000) {
            copy(lastDist_, lastLength_);
            return;
        }
        bitField <<= 1;
        lCount_ = 0;
    }
    bitField = (bitField >> 8) & 0xFF;
    unsigned length = 0;
    auto len1 = [this](unsigned pos) { return pos == 1 ? buf60_ + 3 : kShortLen1[pos]; };
    auto len2 = [this](unsigned pos) { return pos == 3 ? buf60_ + 3 : kShortLen2[pos]; };
    // avrLn1_, a running average of short lengths, picks which of the two prefix sets is used.
    if (avrLn1_ < 37) {
        for (; length < 15; ++length)
            if (((bitField ^ kShortXor1[length]) & (~(0xFFu >> len1(length))) & 0xFF) == 0) break;
        if (length >= 15) {
            broken_ = true;
            return;
        }
        in_.AddBits(len1(length));
    } else {
        for (; length < 15; ++length)
            if (((bitField ^ kShortXor2[length]) & (~(0xFFu >> len2(length))) & 0xFF) == 0) break;
        if (length >= 15) {
            broken_ = true;
            return;
        }
        in_.AddBits(len2(length));
    }
    if (length >= 9) {
        if (length == 9) {
            ++lCount_;
            copy(lastDist_, lastLength_);
            return;
        }
        if (length == 14) {
            lCount_ = 0;
            length = DecodeNum15(in_.GetBits(), kStartL2, kDecL2, kPosL2) + 5;
            const std::uint32_t distance = (in_.GetBits() >> 1) | 0x8000;
            in_.AddBits(15);
            lastLength_ = length;
            lastDist_ = distance;
            copy(distance, length);
            return;
        }
        lCount_ = 0;
        const unsigned saveLength = length;
        // Slots 10 to 13 reuse the ring: slot 10 is the most recent distance and 13 the oldest.
        const std::uint32_t distance = oldDist_[(oldDistPtr_ - (length - 9)) & 3];
        length = DecodeNum15(in_.GetBits(), kStartL1, kDecL1, kPosL1) + 2;
        // Slot 10 with decoded length 0x101 copies nothing; it only switches the variable code
        // width of slot 1 or 3 between 3 and 4 bits.
        if (length == 0x101 && saveLength == 10) {
            buf60_ ^= 1;
            return;
        }
        // At distance 300 with the default limit 0x2001, the decoded length gains one.
        if (distance > 256) ++length;
        if (distance >= maxDist3_) ++length;
        oldDist_[oldDistPtr_++] = distance;
        oldDistPtr_ &= 3;
        lastLength_ = length;
        lastDist_ = distance;
        copy(distance, length);
        return;
    }
    // Slots 0 to 8 give lengths 2 to 10. The distance comes from the chSetA_ rank list, and a used
    // entry moves one place toward the front.
    lCount_ = 0;
    avrLn1_ += length;
    avrLn1_ -= avrLn1_ >> 4;
    // The update keeps 15/16 of the average after adding the new length.
    int distancePlace = static_cast<int>(DecodeNum15(in_.GetBits(), kStartHf2, kDecHf2, kPosHf2) & 0xFF);
    std::uint32_t distance = chSetA_[distancePlace];
    if (--distancePlace != -1) {
        const unsigned lastDistance = chSetA_[distancePlace];
        chSetA_[distancePlace + 1] = lastDistance;
        chSetA_[distancePlace] = distance;
    }
    length += 2;
    oldDist_[oldDistPtr_++] = ++distance;
    oldDistPtr_ &= 3;
    lastLength_ = length;
    lastDist_ = distance;
    copy(distance, length);
}

// Each long match adds 16 to nlzb_, and passing 0xFF resets it to 0x90 and halves nhfb_;
// HuffDecode15 mirrors this. Decode15 compares the two counters to decide which flag pattern means
// a long match and which a literal.
void RarUnpacker::LongLZ15() {
    numHuf_ = 0;
    nlzb_ += 16;
    if (nlzb_ > 0xFF) {
        nlzb_ = 0x90;
        nhfb_ >>= 1;
    }
    const unsigned oldAvr2 = avrLn2_;
    std::uint32_t bitField = in_.GetBits();
    unsigned length;
    // The length code is chosen by the avrLn2_ average. In the slowest case the leading zero bits
    // are counted and consumed with the closing 1: 0x2000 gives length 2 and consumes 3 bits.
    if (avrLn2_ >= 122) {
        length = DecodeNum15(bitField, kStartL2, kDecL2, kPosL2);
    } else if (avrLn2_ >= 64) {
        length = DecodeNum15(bitField, kStartL1, kDecL1, kPosL1);
    } else if (bitField < 0x100) {
        length = bitField;
        in_.AddBits(16);
    } else {
        // Only reached when bitField is at least 0x100, so a 1 bit is found within eight steps.
        for (length = 0; ((bitField << length) & 0x8000) == 0; ++length) {
        }
        in_.AddBits(length + 1);
    }
    avrLn2_ += length;
    avrLn2_ -= avrLn2_ >> 5;
    bitField = in_.GetBits();
    unsigned distancePlace;
    // The avrPlcB_ average of recent places picks which table decodes the distance place.
    if (avrPlcB_ > 0x28FF)
        distancePlace = DecodeNum15(bitField, kStartHf2, kDecHf2, kPosHf2);
    else if (avrPlcB_ > 0x6FF)
        distancePlace = DecodeNum15(bitField, kStartHf1, kDecHf1, kPosHf1);
    else
        distancePlace = DecodeNum15(bitField, kStartHf0, kDecHf0, kPosHf0);
    avrPlcB_ += distancePlace;
    avrPlcB_ -= avrPlcB_ >> 8;
    std::uint32_t distance;
    unsigned newDistancePlace;
    // The same counter scheme as the flags; the guard caps the number of counter resets at 256.
    for (int guard = 0;; ++guard) {
        distance = chSetB_[distancePlace & 0xFF];
        newDistancePlace = nToPlB_[distance++ & 0xFF]++;
        if (!(distance & 0xFF) && guard < 256)
            CorrHuff15(chSetB_, nToPlB_);
        else
            break;
    }
    if (newDistancePlace >= 256) {
        broken_ = true;
        return;
    }
    chSetB_[distancePlace & 0xFF] = chSetB_[newDistancePlace];
    chSetB_[newDistancePlace] = distance;
    // The high distance bits come from the ranked entry and the low 7 from the stream. An entry
    // high byte of 0x12 with next bits 0xAB gives 0x12AB >> 1 = 0x955.
    distance = ((distance & 0xFF00) | (in_.GetBits() >> 8)) >> 1;
    in_.AddBits(7);
    const unsigned oldAvr3 = avrLn3_;
    // avrLn3_ rises when a zero length code comes with a short distance, and falls otherwise.
    // Codes 1 and 4 leave it unchanged.
    if (length != 1 && length != 4) {
        if (length == 0 && distance <= maxDist3_) {
            ++avrLn3_;
            avrLn3_ -= avrLn3_ >> 8;
        } else if (avrLn3_ > 0) {
            --avrLn3_;
        }
    }
    // Length code 0 at distance 200 gives 3 + 8 = 11, with no further step below the default
    // limit.
    length += 3;
    if (distance >= maxDist3_) ++length;
    if (distance <= 256) length += 8;
    // The limit set here applies to the next match. It uses the averages from before this match's
    // update.
    if (oldAvr3 > 0xB0 || (avrPlc_ >= 0x2A00 && oldAvr2 < 0x40))
        maxDist3_ = 0x7F00;
    else
        maxDist3_ = 0x2001;
    oldDist_[oldDistPtr_++] = distance;
    oldDistPtr_ &= 3;
    lastLength_ = length;
    lastDist_ = distance;
    CopyString(length, distance);
}

// Decodes a literal by its rank in chSet_. The table is chosen by the running average avrPlc_ of
// recent ranks.
void RarUnpacker::HuffDecode15() {
    const std::uint32_t bitField = in_.GetBits();
    int bytePlace;
    if (avrPlc_ > 0x75FF)
        bytePlace = static_cast<int>(DecodeNum15(bitField, kStartHf4, kDecHf4, kPosHf4));
    else if (avrPlc_ > 0x5DFF)
        bytePlace = static_cast<int>(DecodeNum15(bitField, kStartHf3, kDecHf3, kPosHf3));
    else if (avrPlc_ > 0x35FF)
        bytePlace = static_cast<int>(DecodeNum15(bitField, kStartHf2, kDecHf2, kPosHf2));
    else if (avrPlc_ > 0x0DFF)
        bytePlace = static_cast<int>(DecodeNum15(bitField, kStartHf1, kDecHf1, kPosHf1));
    else
        bytePlace = static_cast<int>(DecodeNum15(bitField, kStartHf0, kDecHf0, kPosHf0));
    bytePlace &= 0xFF;
    // In literal-run mode every place shifts down by one: raw place 0 with a peeked value above
    // 0xFFF becomes 0xFF, and otherwise it is an escape. The escape's next bit 1 leaves the mode;
    // 0 gives a 3- or 4-byte match whose distance is a decoded place times 32 plus 5 bits.
    if (stMode_) {
        if (bytePlace == 0 && bitField > 0xFFF) bytePlace = 0x100;
        if (--bytePlace == -1) {
            const std::uint32_t b = in_.GetBits();
            in_.AddBits(1);
            if (b & 0x8000) {
                numHuf_ = stMode_ = 0;
                return;
            }
            const std::uint32_t length = (b & 0x4000) ? 4 : 3;
            in_.AddBits(1);
            std::uint32_t distance = DecodeNum15(in_.GetBits(), kStartHf2, kDecHf2, kPosHf2);
            distance = (distance << 5) | (in_.GetBits() >> 11);
            in_.AddBits(5);
            CopyString(length, distance);
            return;
        }
    } else if (numHuf_++ >= 16 && flagsCnt_ == 0) {
        stMode_ = 1;
    }
    avrPlc_ += static_cast<unsigned>(bytePlace);
    avrPlc_ -= avrPlc_ >> 8;
    nhfb_ += 16;
    if (nhfb_ > 0xFF) {
        nhfb_ = 0x90;
        nlzb_ >>= 1;
    }
    // The byte goes out before its counter is raised. A counter above 0xA1 resets all counters,
    // with the guard capping the number of resets.
    PutByte(static_cast<std::uint8_t>(chSet_[bytePlace] >> 8));
    unsigned curByte, newBytePlace;
    for (int guard = 0;; ++guard) {
        curByte = chSet_[bytePlace];
        newBytePlace = nToPl_[curByte++ & 0xFF]++;
        if ((curByte & 0xFF) > 0xA1 && guard < 256)
            CorrHuff15(chSet_, nToPl_);
        else
            break;
    }
    if (newBytePlace >= 256) {
        broken_ = true;
        return;
    }
    chSet_[bytePlace] = chSet_[newBytePlace];
    chSet_[newBytePlace] = curByte;
}

// Each step reads flag bits, most significant first: 1 chooses a long match or a literal by
// comparing nlzb_ with nhfb_, 01 chooses the other of the two, and 00 chooses a short match. A new
// flag byte is loaded whenever eight bits are used.
void RarUnpacker::Decode15(bool solid) {
    Init15(solid);
    int flagsCnt = 0;
    // The first flag byte is read only when the entry has bytes to produce, so an empty entry
    // consumes no input.
    if (unpSize_ > 0) {
        GetFlagsBuf15();
        flagsCnt = 8;
    }
    while (unpPos_ - fileStart_ < unpSize_ && !broken_) {
        if (sinkStopped_) return;
        if (in_.Overrun() || in_.SourceFailed()) {
            broken_ = true;
            return;
        }
        if (unpPos_ - wrPos_ >= 0x200000 && !Flush(false)) return;
        // The member copy lets HuffDecode15 see whether the current flag byte is exhausted, which
        // its switch into literal-run mode needs.
        flagsCnt_ = static_cast<unsigned>(flagsCnt > 0 ? flagsCnt : 0);
        if (stMode_) {
            HuffDecode15();
            continue;
        }
        if (--flagsCnt < 0) {
            GetFlagsBuf15();
            flagsCnt = 7;
        }
        flagsCnt_ = static_cast<unsigned>(flagsCnt);
        if (flagBuf_ & 0x80) {
            flagBuf_ <<= 1;
            if (nlzb_ > nhfb_)
                LongLZ15();
            else
                HuffDecode15();
        } else {
            flagBuf_ <<= 1;
            if (--flagsCnt < 0) {
                GetFlagsBuf15();
                flagsCnt = 7;
            }
            flagsCnt_ = static_cast<unsigned>(flagsCnt);
            if (flagBuf_ & 0x80) {
                flagBuf_ <<= 1;
                if (nlzb_ > nhfb_)
                    HuffDecode15();
                else
                    LongLZ15();
            } else {
                // Two zero flags choose a short match.
                flagBuf_ <<= 1;
                ShortLZ15();
            }
        }
    }
}

}  // namespace plr_unrar
