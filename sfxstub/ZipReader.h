// The ZIP self-extractor's archive: a ZIP appended to the stub, read through its central
// directory and handed to the same notifications and file callbacks as a cabinet's entries.
#pragma once
#include <cstdint>
#include <string>

#include "Fdi.h"

namespace dorvex {

// Unpacks every entry of the ZIP archive in `path` whose data begins at or after `zipStart`.
// Offsets may count from the file's start (as a converted self-extractor stores them) or from
// `zipStart`. Stored and deflated entries are read; anything else fails.
bool UnpackZip(FdiClient& client, const std::string& path, uint64_t zipStart);

}  // namespace dorvex
