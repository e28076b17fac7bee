/*
 * Builds a canonical Huffman decoder from per-symbol code lengths and reads symbols from a
 * `BitInput`. `Build` fills per-length limits, first positions and a length-sorted symbol list,
 * then precomputes a 10-bit quick table by running `Slow` on every 10-bit prefix. `Decode` tries
 * the quick table first and falls back to `Slow` for longer codes.
 */
#include "RarHuffman.h"

#include <algorithm>

namespace plr_unrar {

void HuffmanTable::Build(const std::uint8_t* lengths, unsigned count) {
    count_ = std::min(count, kMaxSymbols);
    unsigned lengthCount[16] = {};
    // Only the low 4 bits count; the lengths of 0 are tallied here and then dropped.
    for (unsigned i = 0; i < count_; ++i) ++lengthCount[lengths[i] & 0x0F];
    lengthCount[0] = 0;
    decodeLen_[0] = 0;
    decodePos_[0] = 0;
    std::uint32_t upper = 0;
    for (unsigned i = 1; i < 16; ++i) {
        upper += lengthCount[i];
        // `decodeLen_[i]` is the left-aligned 16-bit bound below which every code of length i or
        // shorter lies. For lengths {1,2,2}: i=1 gives 1<<15 = 0x8000, then i=2 gives (2+2)<<14 =
        // 0x10000.
        decodeLen_[i] = upper << (16 - i);
        upper *= 2;
        // `decodePos_[i]` is the index in `decodeNum_` of the first symbol whose code has length
        // i.
        decodePos_[i] = decodePos_[i - 1] + lengthCount[i - 1];
    }
    std::uint32_t next[16];
    std::copy(decodePos_, decodePos_ + 16, next);
    std::fill(decodeNum_, decodeNum_ + kMaxSymbols, 0);
    for (unsigned i = 0; i < count_; ++i) {
        const unsigned len = lengths[i] & 0x0F;
        // Symbols are laid out by length and then by index, which is the canonical order. The
        // bound keeps damaged length sets inside the array.
        if (len && next[len] < kMaxSymbols) decodeNum_[next[len]++] = static_cast<std::uint16_t>(i);
    }
    for (std::uint32_t code = 0; code < (1u << kQuickBits); ++code) {
        unsigned length = 0;
        const unsigned symbol = Slow(code << (16 - kQuickBits), length);
        // Prefixes whose code is longer than 10 bits keep length 0, which sends `Decode` to
        // `Slow`.
        quickLen_[code] = static_cast<std::uint8_t>(length <= kQuickBits ? length : 0);
        quickNum_[code] = static_cast<std::uint16_t>(symbol);
    }
}

unsigned HuffmanTable::Slow(std::uint32_t bits, unsigned& length) const {
    // A value that is below none of the limits 1 to 14 is taken as a 15-bit code.
    length = 15;
    for (unsigned i = 1; i < 15; ++i) {
        if (bits < decodeLen_[i]) {
            length = i;
            break;
        }
    }
    // This is the offset of the code from the first code of its length, counted in codes of that
    // length.
    const std::uint32_t dist = (bits - decodeLen_[length - 1]) >> (16 - length);
    std::uint32_t pos = decodePos_[length] + dist;
    // Positions beyond the built symbols, which come from damaged lengths, map to slot 0 instead
    // of reading past the table.
    if (pos >= count_) pos = 0;
    return decodeNum_[pos];
}

unsigned HuffmanTable::Decode(BitInput& in) const {
    const std::uint32_t bits = in.GetBits() & 0xFFFE;
    const std::uint32_t quick = bits >> (16 - kQuickBits);
    if (quickLen_[quick]) {
        in.AddBits(quickLen_[quick]);
        return quickNum_[quick];
    }
    unsigned length = 0;
    const unsigned symbol = Slow(bits, length);
    in.AddBits(length);
    return symbol;
}

}  // namespace plr_unrar
