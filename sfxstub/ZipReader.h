// The ZIP self-extractor's archive: a ZIP appended to the stub, read through its central
// directory and handed to the same notifications and file callbacks as a cabinet's entries.
// The file is never trusted: every count, size and offset is checked against the bytes that
// are there before it is used, and no entry's data is read beyond its own place.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Fdi.h"

namespace dorvex {

// One entry as the file choice shows it: the name as stored, its size, whether it is a folder.
struct ListedEntry {
    std::string name;
    uint64_t size = 0;
    uint16_t attribs = 0;  // kAttribDirectory, kAttribUtf8Name and the DOS attributes
};

// The entries of the ZIP archive in `path` that begins at or after `zipStart`, in directory
// order (the order in which UnpackZip hands them over). False when the archive is unreadable.
bool ListZip(const std::string& path, uint64_t zipStart, std::vector<ListedEntry>& entries);

// Unpacks every entry of the ZIP archive in `path` whose data begins at or after `zipStart`;
// with `chosen` only the entries whose place in directory order is true there (its size must
// be the number of entries). Offsets may count from the file's start (as a converted
// self-extractor stores them) or from `zipStart`. ZIP64 archives are read. Stored and deflated
// entries are unpacked; any other method, or encryption, fails.
bool UnpackZip(FdiClient& client, const std::string& path, uint64_t zipStart,
               const std::vector<bool>* chosen = nullptr);

}  // namespace dorvex
