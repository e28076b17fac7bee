// On-disk layout of a cabinet file (MSCF) and its block checksum.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace plrcab {

constexpr uint32_t kHeaderSize = 36;      // fixed part of CFHEADER
constexpr uint32_t kFolderEntrySize = 8;  // fixed part of CFFOLDER
constexpr uint32_t kFileEntrySize = 16;   // fixed part of CFFILE, name follows
constexpr uint32_t kDataHeaderSize = 8;   // fixed part of CFDATA
constexpr uint32_t kBlockMax = 32768;     // uncompressed bytes per data block
constexpr uint32_t kMaxCompressedBlock = kBlockMax + 6144;

constexpr uint16_t kFlagPrevCabinet = 0x0001;
constexpr uint16_t kFlagNextCabinet = 0x0002;
constexpr uint16_t kFlagReservePresent = 0x0004;

constexpr uint16_t kFolderContinuedFromPrev = 0xFFFD;
constexpr uint16_t kFolderContinuedToNext = 0xFFFE;
constexpr uint16_t kFolderContinuedPrevAndNext = 0xFFFF;

// The XOR checksum over 32-bit little-endian words that every CFDATA carries.
uint32_t Checksum(const uint8_t* data, size_t length, uint32_t seed);

// Checksum of a data block: the data, then the cbData/cbUncomp fields.
uint32_t DataBlockChecksum(const uint8_t* data, uint16_t compressedSize, uint16_t uncompressedSize);

inline void PutU16(std::string& out, uint16_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}
inline void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}
inline uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace plrcab
