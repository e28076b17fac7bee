#pragma once
// Adding entries to a ZIP archive without rewriting what it already holds: its entries' bytes
// go file to file through the kernel, the new entries are compressed here and follow them, and
// the old central directory records are kept as they are with the new ones after them. For a
// large archive this costs about one copy of the file instead of a rewrite entry by entry.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace pellora {

struct ZipNewEntry {
    QString source;   // the file to read; empty for a folder entry
    QByteArray name;  // stored name, UTF-8; a folder's ends with "/"
};

struct ZipAppendHooks {
    // Before each file is read, with its size.
    std::function<void(const ZipNewEntry& entry, std::uint64_t size)> onFile;
    // Bytes written so far and the bytes of the whole run; false cancels.
    std::function<bool(std::uint64_t done, std::uint64_t total)> progress;
};

struct ZipAppendResult {
    // 0, or an error number of the ZIP component. ZipErrNotZip, ZipErrMultiDisk, ZipErrZip64
    // and ZipErrSelfExtractor mean "not handled here" (nothing was written); ZipErrOpen that the
    // archive is no longer what was read; ZipErrWrite and ZipErrCancelled that `out` was not
    // made. In every case but 0, `out` does not exist afterwards.
    int error = 0;
    QString reason;  // with ZipErrWrite: why
};

// Writes the archive `archive` followed by `entries` into the new file `out` (created here,
// with the archive's permissions). `expectedEntries` is how many entries the caller read from
// the archive. `level`: 0 stores, 1 to 9 deflate. Names must not be in the archive yet.
ZipAppendResult AppendZipEntries(const QString& archive, std::uint64_t expectedEntries,
                                 const std::vector<ZipNewEntry>& entries, int level, const QString& out,
                                 const ZipAppendHooks& hooks = {});

}  // namespace pellora
