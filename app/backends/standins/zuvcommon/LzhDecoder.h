#pragma once
// Decoder of the LZ77 + static Huffman block format shared by LHA (-lh4- to -lh7-) and
// ARJ (methods 1 to 3), and the ARJ method 4 decoder.
#include <cstdint>
#include <string>

#include "BitInput.h"
#include "ZuvFormat.h"

namespace zuv {

struct LzhParams {
    int dictionaryBits;  // window 1 << bits
    int np;              // number of position codes
    int pbit;            // bits that give the count of position code lengths
};

inline constexpr LzhParams kLh4{12, 14, 4};
inline constexpr LzhParams kLh5{13, 14, 4};
inline constexpr LzhParams kLh6{15, 16, 5};
inline constexpr LzhParams kLh7{16, 17, 5};
inline constexpr LzhParams kArj{15, 17, 5};  // window 26,624 bytes, fits in 32 KiB

// Decodes exactly `size` bytes into `sink`. False with `error` on a damaged stream.
bool LzhDecode(const LzhParams& params, BitInput& in, std::uint64_t size, const DataSink& sink, std::string& error);

// LHA -lh1-: adaptive Huffman literals and lengths, 4 KiB window.
bool Lh1Decode(BitInput& in, std::uint64_t size, const DataSink& sink, std::string& error);

// ARJ method 4 ("fastest"): lengths and positions in unary-prefixed bit fields.
bool ArjMethod4Decode(BitInput& in, std::uint64_t size, const DataSink& sink, std::string& error);

}  // namespace zuv
