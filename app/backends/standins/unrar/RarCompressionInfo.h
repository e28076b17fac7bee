#pragma once
// The compression information of a format 5 file header (one vint): algorithm version, solid
// flag, method and the dictionary the data needs. Version 0 is the algorithm of RAR 5 and 6;
// version 1, written by RAR 7, has 80 distance codes instead of 64 (distances up to 1 TB) and
// a dictionary with a fraction: a power of two from 128 KiB, plus 1/32 of it times the fraction.

#include <cstdint>

namespace plr_unrar {

struct Rar5CompressionInfo {
    unsigned version = 0;              // 0 (RAR 5) or 1 (RAR 7); others are unknown
    bool solid = false;
    unsigned method = 0;               // 0 stored, 1 to 5
    std::uint64_t dictionarySize = 0;  // bytes
    bool unknownFlags = false;         // version 1 with bits set beyond those described
    bool Known() const { return version == 0 || (version == 1 && !unknownFlags); }
    unsigned DistanceCodes() const { return version == 1 ? 80 : 64; }
};

Rar5CompressionInfo ParseRar5CompressionInfo(std::uint64_t field);

// The header record keeps KiB in 32 bits; larger sizes saturate there.
std::uint32_t DictionaryKiBForRecord(std::uint64_t bytes);

}  // namespace plr_unrar
