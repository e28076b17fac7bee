#pragma once
// Canonical Huffman decoding as the RAR methods 1.5 to 4 build it: code lengths of up to 15 bits,
// codes assigned in order of length and then of symbol. A fast table answers the short codes.

#include <cstdint>

#include "RarBitInput.h"

namespace plr_unrar {

class HuffmanTable {
public:
    static constexpr unsigned kMaxSymbols = 306;

    // `lengths[i]` is symbol i's code length (0 = unused; only the low 4 bits count).
    void Build(const std::uint8_t* lengths, unsigned count);
    unsigned Decode(BitInput& in) const;

private:
    static constexpr unsigned kQuickBits = 10;
    std::uint32_t decodeLen_[16] = {};
    std::uint32_t decodePos_[16] = {};
    std::uint16_t decodeNum_[kMaxSymbols] = {};
    std::uint8_t quickLen_[1u << kQuickBits] = {};
    std::uint16_t quickNum_[1u << kQuickBits] = {};
    unsigned count_ = 0;

    unsigned Slow(std::uint32_t bits, unsigned& length) const;
};

}  // namespace plr_unrar
