#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plr_unrar {

// Unpacks the archive comment of versions 2.9 to 4, stored as a "CMT" sub-block.
// `header` is the whole sub-block header, `packed` its data. Returns the comment state:
// 1 when `text` holds the comment, else an ERAR code.
unsigned UnpackRar4Comment(const std::vector<std::uint8_t>& header, const std::vector<std::uint8_t>& packed,
                           std::string& text);

}  // namespace plr_unrar
