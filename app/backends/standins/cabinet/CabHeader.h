// Reading the header, folder and file records of one cabinet.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cabinet_api.h"

namespace plrcab {

struct CabFolderRecord {
    uint32_t dataOffset = 0;
    uint16_t blockCount = 0;
    uint16_t compression = 0;
};

struct CabFileRecord {
    uint32_t size = 0;
    uint32_t folderOffset = 0;
    uint16_t folderIndex = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    uint16_t attribs = 0;
    std::string name;  // bytes as stored
};

struct CabHeader {
    uint32_t cabinetSize = 0;
    uint16_t flags = 0;
    uint16_t setID = 0;
    uint16_t cabinetIndex = 0;
    uint16_t headerReserve = 0;
    uint8_t folderReserve = 0;
    uint8_t dataReserve = 0;
    std::string prevCabinet, prevDisk, nextCabinet, nextDisk;
    std::vector<CabFolderRecord> folders;
    std::vector<CabFileRecord> files;

    bool HasPrev() const { return flags & 0x0001; }
    bool HasNext() const { return flags & 0x0002; }
    // True when the cabinet's first folder began in an earlier cabinet.
    bool FirstFolderContinued() const;
};

// Reads `length` bytes at `offset`; returns the number of bytes read.
using ReadAtFunction = std::function<size_t(uint64_t offset, void* buffer, size_t length)>;

// Parses the cabinet records. Returns FDIERROR_NONE or the reason it is not a
// usable cabinet; only the fixed header is needed when headerOnly is set.
FDIERROR ReadCabHeader(const ReadAtFunction& readAt, CabHeader& header, bool headerOnly = false);

}  // namespace plrcab
