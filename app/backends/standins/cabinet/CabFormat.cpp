/*
 * Computes the CFDATA checksum as the XOR of the little-endian 32-bit words. The 1 to 3 bytes left
 * over are packed into one more word.
 */
#include "CabFormat.h"

namespace plrcab {

uint32_t Checksum(const uint8_t* data, size_t length, uint32_t seed) {
    uint32_t sum = seed;
    size_t words = length / 4;
    for (size_t i = 0; i < words; ++i, data += 4) sum ^= GetU32(data);
    // The trailing bytes go in from the high end, as the format defines it.
    uint32_t tail = 0;
    // Example: tail bytes 0x11, 0x22, 0x33 give 0x00112233, with the first byte highest, unlike
    // the little-endian order of the full words.
    switch (length % 4) {
        case 3:
            tail |= uint32_t(*data++) << 16;
            [[fallthrough]];
        case 2:
            tail |= uint32_t(*data++) << 8;
            [[fallthrough]];
        case 1:
            tail |= uint32_t(*data++);
            break;
        default:
            break;
    }
    return sum ^ tail;
}

uint32_t DataBlockChecksum(const uint8_t* data, uint16_t compressedSize, uint16_t uncompressedSize) {
    uint8_t sizes[4] = {uint8_t(compressedSize & 0xFF), uint8_t(compressedSize >> 8), uint8_t(uncompressedSize & 0xFF),
                        uint8_t(uncompressedSize >> 8)};
    // Sums the data with seed 0, then uses that sum as the seed for the four size bytes: cbData,
    // then cbUncomp, each low byte first.
    return Checksum(sizes, 4, Checksum(data, compressedSize, 0));
}

}  // namespace plrcab
