// Canonical Huffman codes with a length limit, as LZX stores them (lengths only).
#pragma once
#include <cstdint>
#include <vector>

namespace plrcab {

// Code lengths for the symbol frequencies, none longer than maxBits. At least two
// symbols get a code (a one-code tree is not complete, and decoders refuse it).
std::vector<uint8_t> HuffmanLengths(std::vector<uint32_t> frequencies, int maxBits);

// Canonical codes for the lengths: shorter codes first, then by symbol.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths);

}  // namespace plrcab
