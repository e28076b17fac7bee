// Code lengths of an LZX tree as the decoder reads them: a pretree of 20 symbols, then
// every length as its difference to the same length of the previous block, with runs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "LzxBitWriter.h"

namespace plrcab {

// Writes lengths[from..to) against previous[from..to), then copies them into previous.
void WriteLzxLengths(LzxBitWriter& bits, std::vector<uint8_t>& previous, const std::vector<uint8_t>& lengths,
                     size_t from, size_t to);

}  // namespace plrcab
