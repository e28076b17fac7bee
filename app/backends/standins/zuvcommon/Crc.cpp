/*
 * Computes the two archive checksums: CRC-16 byte by byte through a table filled once during
 * static initialization, and CRC-32 through zlib.
 */
#include "Crc.h"

#include <zlib.h>

namespace zuv {

namespace {
struct Crc16Table {
    std::uint16_t v[256];
    Crc16Table() {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
            v[i] = static_cast<std::uint16_t>(c);
        }
    }
};
const Crc16Table kCrc16;
}  // namespace

std::uint16_t Crc16(std::uint16_t crc, const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        crc = static_cast<std::uint16_t>(kCrc16.v[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
    return crc;
}

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // zlib's crc32 takes an unsigned length, so a large buffer goes in slices of at most 1
        // GiB, each slice continuing from the previous result.
        unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
        crc = static_cast<std::uint32_t>(crc32(crc, data, chunk));
        data += chunk;
        size -= chunk;
    }
    return crc;
}

}  // namespace zuv
