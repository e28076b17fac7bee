#pragma once
#include <cstddef>
#include <cstdint>

namespace zuv {

// CRC-16 of LHA archives (reflected polynomial 0xA001, start 0).
std::uint16_t Crc16(std::uint16_t crc, const std::uint8_t* data, std::size_t size);
// CRC-32 of ARJ archives (the zlib CRC-32; start 0, pass the previous result to continue).
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

}  // namespace zuv
