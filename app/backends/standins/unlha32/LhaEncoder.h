#pragma once
// Our own -lh5- encoder: LZ77 over an 8 KiB window (hash chains, one-step lazy matching)
// with blocks of static Huffman codes in the layout the LHA decoders read.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zuv {

// Appends the -lh5- stream of `data` to `out`.
void EncodeLh5(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);

// Code lengths (at most `limit` bits) of a Huffman code for `freq`; unused symbols get 0.
std::vector<std::uint8_t> HuffmanLengths(const std::vector<std::uint32_t>& freq, int limit);

}  // namespace zuv
