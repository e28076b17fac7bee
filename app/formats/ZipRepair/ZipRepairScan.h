#pragma once
// Finding the local entries of a damaged ZIP archive (inside the repair only).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ZipRepair.h"

namespace pellora::ziprepair {

inline constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;

// One entry found in the source: the fields its central directory record will carry.
struct FoundEntry {
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;  // of the local header
    std::uint64_t offset = 0;       // local header: in the source while scanning, then in the destination
    std::string name;
    std::array<std::uint8_t, 30> local{};  // the local header as found
    bool descriptor = false;               // flag bit 3: CRC and sizes came from after the data
    bool zip64Local = false;               // the local header's sizes are in its ZIP64 extra field
    enum class Check : std::uint8_t { Passed, Failed, NotPossible } check = Check::NotPossible;

    std::uint64_t DataOffset() const { return offset + 30 + nameLength + extraLength; }
};

// Every plausible entry of `data`, in order of appearance. `progress` is asked now and then.
// With `fd` the open file that `data` maps, headers that follow each other are read from it
// rather than touched in the mapping (throws ZipRepairError when it cannot be read).
std::vector<FoundEntry> ScanEntries(const std::uint8_t* data, std::uint64_t size, const ZipRepairProgress& progress,
                                    int fd = -1);

// Little-endian fields.
inline std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline std::uint64_t Le64(const std::uint8_t* p) { return Le32(p) | (std::uint64_t(Le32(p + 4)) << 32); }

}  // namespace pellora::ziprepair
