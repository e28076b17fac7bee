#pragma once
#include <cstdint>
#include <functional>
#include <QString>

#include "ZipDirectory.h"

namespace pellora {

// Result of reading one entry's data.
enum class TEntryReadResult { Ok, CrcError, DataError, SinkFailed, Cancelled };

// True when ReadPlainEntry can read the entry: not encrypted, stored or deflated.
bool IsPlainEntry(const TZipDirEntry& entry);

// Reads a plain entry straight from the archive file `fd` (large reads, zlib inflate, CRC-32),
// handing every decoded chunk to `sink` (false = stop, a write failed). `cancelled` is asked
// between chunks. On DataError `error` says what is wrong.
TEntryReadResult ReadPlainEntry(int fd, std::uint64_t fileSize, const TZipDirEntry& entry,
                                const std::function<bool(const char*, std::size_t)>& sink,
                                const std::function<bool()>& cancelled, QString& error);

}  // namespace pellora
