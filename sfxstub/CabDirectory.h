// The parts of a cabinet file that the stub reads itself: the header, the folder table
// and the file entries, every length and count checked against the file before use.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dorvex {

// Reads up to `length` bytes at `offset` (counted from the cabinet start); returns the count read.
using ReadAt = std::function<size_t(uint64_t offset, void* buffer, size_t length)>;

constexpr uint16_t kCabFlagPrev = 0x0001;
constexpr uint16_t kCabFlagNext = 0x0002;
constexpr uint16_t kCabFlagReserve = 0x0004;
constexpr uint16_t kCabFlagLargeCount = 0x0008;

constexpr uint16_t kFolderContinuedFromPrev = 0xFFFD;
constexpr uint16_t kFolderContinuedToNext = 0xFFFE;
constexpr uint16_t kFolderContinuedBoth = 0xFFFF;

constexpr uint16_t kAttribProtected = 0x08;
constexpr uint16_t kAttribDirectory = 0x10;
constexpr uint16_t kAttribUtf8Name = 0x80;

constexpr size_t kCabHeaderSize = 36;

struct CabHeader {
    uint32_t cabinetSize = 0;
    uint32_t reserved3 = 0;
    uint32_t filesOffset = 0;
    uint16_t folderCount = 0;
    uint16_t fileCount = 0;
    uint16_t flags = 0;
    uint16_t setId = 0;
    uint16_t index = 0;
    // cFiles, or reserved3 when the header marks a large count.
    uint32_t EntryCount() const;
};

enum class CabCheck { ok, notCabinet, badVersion, corrupt };

// The 36-byte header: "MSCF" and version 1.3.
CabCheck ParseCabHeader(const uint8_t* bytes, size_t length, CabHeader& out);

struct CabFolderInfo {
    uint32_t dataStart = 0;  // coffCabStart
    uint16_t blockCount = 0;
    uint16_t compression = 0;
};

struct CabEntryInfo {
    uint32_t size = 0;
    uint32_t folderOffset = 0;
    uint16_t folderIndex = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    uint16_t attribs = 0;
    std::string name;  // as stored, 8-bit
};

struct CabDirectory {
    CabHeader header;
    uint16_t headerReserve = 0;
    uint8_t folderReserve = 0;
    uint8_t dataReserve = 0;
    std::string prevName, prevDisk, nextName, nextDisk;
    uint64_t foldersOffset = 0;  // where the first folder entry lies
    std::vector<CabFolderInfo> folders;
    std::vector<CabEntryInfo> entries;
};

// Reads the whole directory; `fileSize` bounds every offset and count.
CabCheck ReadCabDirectory(const ReadAt& readAt, uint64_t fileSize, CabDirectory& out);

}  // namespace dorvex
