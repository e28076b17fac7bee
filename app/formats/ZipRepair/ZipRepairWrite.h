#pragma once
// Writing the repaired archive: the found entries, a fresh central directory and the end
// records (inside the repair only).
#include <cstdint>
#include <functional>
#include <vector>

#include "ZipRepairScan.h"

namespace pellora::ziprepair {

// Receives the bytes of the new archive in order; false when they could not be written.
using ArchiveSink = std::function<bool(const void* data, std::size_t size)>;

// Writes every entry (local header, name, extra field, data) from `source`, then the central
// directory and the end record; ZIP64 end records when the counts or offsets need them.
// Entries' offsets become their destination offsets. Throws ZipRepairError when the sink fails.
void WriteRepairedArchive(const std::uint8_t* source, std::vector<FoundEntry>& entries, const ArchiveSink& sink,
                          const ZipRepairProgress& progress);

}  // namespace pellora::ziprepair
