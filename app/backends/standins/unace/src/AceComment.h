// Archive and entry comments are stored Huffman-coded with a simple copy scheme.
#pragma once
#include <cstdint>
#include <string>

namespace plr::ace {

// Throws CorruptData when the comment cannot be decoded.
std::string DecodeAceComment(const uint8_t* data, size_t size);

}  // namespace plr::ace
