// ACE checksums: CRC-32 without the final inversion; header checksums are its low 16 bits.
#pragma once
#include <zlib.h>

#include <cstddef>
#include <cstdint>

namespace plr::ace {

class AceCrc32 {
public:
    void Add(const uint8_t* data, size_t n) {
        while (n > 0) {
            uInt chunk = n > (1u << 30) ? (1u << 30) : uInt(n);
            zlibCrc_ = crc32(zlibCrc_, data, chunk);
            data += chunk;
            n -= chunk;
        }
    }
    uint32_t Value() const { return uint32_t(zlibCrc_) ^ 0xFFFFFFFFu; }

private:
    uLong zlibCrc_ = crc32(0, nullptr, 0);
};

inline uint16_t AceCrc16(const uint8_t* data, size_t n) {
    AceCrc32 crc;
    crc.Add(data, n);
    return uint16_t(crc.Value() & 0xFFFF);
}

}  // namespace plr::ace
