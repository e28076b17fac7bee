#pragma once
// Deleting entries from a ZIP archive by copying what stays: the kept entries' bytes go file to
// file through the kernel (no decoding, no buffer here), and the central directory is written
// anew with their new offsets. The archive is replaced only when the copy is complete.
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace pellora {

// Writes `path` again without the entries whose `drop` flag is set (in central directory
// order). `progress` gets the bytes copied so far and returns false to cancel. Returns 0, or an
// error number of the ZIP component: ZipErrZip64, ZipErrNotZip, ZipErrMultiDisk and a stub in
// front (ZipErrSelfExtractor) mean "not handled here" and leave the file untouched, as do
// ZipErrWrite and ZipErrCancelled.
int RemoveZipEntries(const QString& path, const std::vector<bool>& drop,
                     const std::function<bool(std::uint64_t done, std::uint64_t total)>& progress = {});

}  // namespace pellora
