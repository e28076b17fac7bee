#pragma once
// Writing the repaired archive: the found entries, a fresh central directory and the end
// records (inside the repair only).
#include <cstdint>
#include <functional>
#include <vector>

#include "ZipRepairScan.h"

namespace pellora::ziprepair {

// Receives the new archive in order: bytes made here, and spans that are the source's bytes
// unchanged (handed over whole, so that they can be copied without passing through a small
// buffer). Each returns false when the bytes could not be written.
class ArchiveSink {
public:
    virtual ~ArchiveSink() = default;
    virtual bool Write(const void* data, std::size_t size) = 0;
    virtual bool CopySource(std::uint64_t offset, std::uint64_t size) = 0;
};

// Writes every entry (local header, name, extra field, data) from `source`, then the central
// directory and the end record; ZIP64 end records when the counts or offsets need them.
// Entries' offsets become their destination offsets. Entries that follow each other in the
// source reach the sink as one span. `progress` is asked after each entry with the data bytes
// handed on so far. Throws ZipRepairError when the sink fails or `progress` says stop.
void WriteRepairedArchive(const std::uint8_t* source, std::vector<FoundEntry>& entries, ArchiveSink& sink,
                          const ZipRepairProgress& progress);

}  // namespace pellora::ziprepair
