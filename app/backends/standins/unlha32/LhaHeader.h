#pragma once
// LHA entry headers of levels 0 to 3.
#include <cstdint>
#include <cstdio>
#include <string>

#include "ZuvFormat.h"

namespace zuv {

struct LhaEntry {
    Entry entry;
    std::uint64_t headerOffset = 0;  // first byte of the header
    std::uint64_t dataOffset = 0;    // first byte of the compressed data
    std::uint16_t crc16 = 0;         // CRC-16 of the uncompressed data
};

enum class LhaRead { Entry, End, Error };

// Reads the header at the file's position; on success the file stands at the data.
LhaRead ReadLhaHeader(std::FILE* file, LhaEntry& out, std::string& error);

// Offset of the first header (0 for a plain archive; later for a self-extractor), or -1.
long long FindLhaStart(std::FILE* file);

}  // namespace zuv
