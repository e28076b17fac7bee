/*
 * Rewrites a ZIP archive without the entries flagged in `drop`. It reads the archive's layout,
 * then copies each kept entry's bytes (local header, data and any data descriptor) in the order
 * they lie in the file into a new output file in the same folder. It then appends a rebuilt
 * central directory and end record that point at the new offsets. Every error path returns before
 * `Commit`, so only a fully written copy replaces the archive.
 */
#include "ZipRemoveEntries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>

#include "ZipCopyRange.h"
#include "ZipLayout.h"
#include "ZipMaster.h"
#include "platform/safewrite/OutputFile.h"
#include "platform/safewrite/UniqueFd.h"

namespace pellora {

int RemoveZipEntries(const QString& path, const std::vector<bool>& drop,
                     const std::function<bool(std::uint64_t, std::uint64_t)>& progress) {
    ZipLayout layout;
    if (const int error = ZipLayout::Read(path, layout)) return error;
    // `drop` must hold exactly one flag per central directory record; a length mismatch is
    // reported as ZipErrNotZip.
    if (layout.records.size() != drop.size()) return ZipErrNotZip;
    // A nonzero `dataStart` means bytes precede the first entry, and this copier does not handle
    // that case.
    if (layout.dataStart != 0) return ZipErrSelfExtractor;
    safewrite::UniqueFd in(open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!in.Valid() || fstat(in.Get(), &status) != 0) return ZipErrOpen;
    const QFileInfo info(path);
    safewrite::UniqueFd folder(
        open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    safewrite::OutputFile out;
    safewrite::WriteError error;
    if (!folder.Valid() || !out.Create(folder.Get(), QFile::encodeName(info.fileName()).toStdString(), 0600, error))
        return ZipErrWrite;
    out.SetMode(status.st_mode & 07777);  // the archive keeps its permissions

    // Each entry reaches to the next one's header (its data descriptor included), in the order
    // the data lies in the file; what a deleted entry held is not copied.
    const std::size_t count = layout.records.size();
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    // Sorting by `localAt` puts the entries in file order, so `endOf(k)` is where the next entry's
    // header starts, or `directoryAt` for the last one. With entries at 0, 500 and 1200 and the
    // directory at 2000, k=1 spans 500..1200.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return layout.records[a].localAt < layout.records[b].localAt; });
    auto endOf = [&](std::size_t k) {
        return k + 1 < count ? layout.records[order[k + 1]].localAt : layout.directoryAt;
    };
    // The sum of the kept spans is the progress total. Using the example above, dropping the
    // middle entry gives 500 + 800 = 1300.
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < count; ++k)
        if (!drop[order[k]]) total += endOf(k) - layout.records[order[k]].localAt;

    std::vector<std::uint64_t> newAt(count, 0);
    std::uint64_t written = 0;
    bool cancelled = false;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t i = order[k];
        if (drop[i]) continue;
        // This is the entry's header position in the new file, which its central record will point
        // to.
        newAt[i] = written;
        const std::uint64_t from = layout.records[i].localAt;
        if (!CopyFileRange(in.Get(), from, out.Fd(), endOf(k) - from, written, total, progress, cancelled))
            return cancelled ? ZipErrCancelled : ZipErrWrite;
    }
    // Offsets only shrink, but a ZIP64 archive keeps its ZIP64 fields and end records.
    QByteArray directory;
    std::uint64_t kept = 0;
    // The directory is rebuilt in its original record order, not file order. `MovedRecord`
    // returning an empty record means the record cannot be rewritten here.
    for (std::size_t i = 0; i < count; ++i) {
        if (drop[i]) continue;
        const QByteArray record = MovedRecord(layout.records[i], newAt[i]);
        if (record.isEmpty()) return ZipErrZip64;
        directory += record;
        ++kept;
    }
    // The new directory starts right after the last copied byte, so `written` is its offset.
    directory += DirectoryEnd(kept, std::uint64_t(directory.size()), written, layout.comment, layout.zip64);
    if (!out.Write(directory.constData(), std::size_t(directory.size())) || !out.Commit(error)) return ZipErrWrite;
    return 0;
}

}  // namespace pellora
