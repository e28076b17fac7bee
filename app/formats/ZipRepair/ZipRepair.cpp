/*
 * Carries out one repair. It maps the source, refuses a destination that is the same file (same
 * device and inode), scans for entries, and writes the new archive through a safewrite::OutputFile
 * created in the destination's folder. FileSink moves the bytes while EntryChecks verifies CRC-32s
 * from the source descriptor, on a helper thread when asked, and both add to one progress count.
 * The output is committed only after all checks end and their verdicts are applied; the report is
 * filled last.
 */
#include "ZipRepair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "MappedSource.h"
#include "ZipRepairCheck.h"
#include "ZipRepairScan.h"
#include "ZipRepairWrite.h"
#include "platform/safewrite/OutputFile.h"
#include "platform/safewrite/UniqueFd.h"

namespace pellora {

namespace {

// A bare name lies in the current folder, and "/name" lies in the root.
std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void CannotWrite(const std::string& path, const std::string& why) {
    throw ZipRepairError("Cannot write \"" + path + "\": " + why);
}

// The repaired archive's file: spans of the source are copied by the kernel where the file
// systems allow it, else written from the mapping in one call each.
class FileSink : public ziprepair::ArchiveSink {
public:
    FileSink(safewrite::OutputFile& out, const MappedSource& source) : out_(out), source_(source) {}

    bool Write(const void* data, std::size_t size) override { return out_.Write(data, size); }

    bool CopySource(std::uint64_t offset, std::uint64_t size) override {
        // copy_file_range works in pieces of at most 1 GiB. The kernel advances from, not offset,
        // so offset is moved by hand. After a return of 0, or an error other than EINTR, this sink
        // stops using the kernel copy for all later spans and sends the rest as plain writes from
        // the mapping.
        while (size > 0 && kernelCopy_) {
            loff_t from = loff_t(offset);
            const ssize_t n = ::copy_file_range(source_.Fd(), &from, out_.Fd(), nullptr,
                                                std::size_t(std::min<std::uint64_t>(size, std::uint64_t(1) << 30)), 0);
            if (n > 0) {
                offset += std::uint64_t(n);
                size -= std::uint64_t(n);
            } else if (!(n < 0 && errno == EINTR)) {
                // Not offered here (or a real failure, which the plain write then reports).
                kernelCopy_ = false;
            }
        }
        for (; size > 0;) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(size, std::uint64_t(1) << 30));
            if (!out_.Write(source_.Data() + offset, n)) return false;
            offset += n;
            size -= n;
        }
        return true;
    }

private:
    safewrite::OutputFile& out_;
    const MappedSource& source_;
    bool kernelCopy_ = true;
};

}  // namespace

bool RepairZip(const std::string& SrcFile, const std::string& DstFile, ZipRepairReport* report,
               const ZipRepairProgress& progress, ZipRepairChecking checking) {
    const MappedSource source(SrcFile);
    struct stat target {};
    // A destination that does not exist yet fails stat and needs no comparison.
    if (::stat(DstFile.c_str(), &target) == 0 && std::uint64_t(target.st_dev) == source.Device() &&
        std::uint64_t(target.st_ino) == source.Inode())
        CannotWrite(DstFile, "it is the damaged archive itself");

    std::vector<ziprepair::FoundEntry> entries =
        ziprepair::ScanEntries(source.Data(), source.Size(), progress, source.Fd());

    const std::string folder = FolderOf(DstFile);
    safewrite::UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd) CannotWrite(DstFile, std::strerror(errno));
    safewrite::OutputFile out;
    safewrite::WriteError error;
    if (!out.Create(folderFd.Get(), NameOf(DstFile), 0666, error)) CannotWrite(DstFile, error.Text());

    // The entries are copied and checked at once; the verdicts go only into the report.
    ziprepair::EntryChecks checks(source.Fd(), entries);
    if (checking == ZipRepairChecking::Overlapped) checks.StartHelper();
    std::uint64_t copied = 0;
    std::uint64_t toCopy = 0;
    for (const auto& e : entries) toCopy += e.compressedSize;
    // Copying and checking count as one piece of work for the progress shown.
    auto keepGoing = [&] { return !progress || progress(copied + checks.Done(), toCopy + checks.Total()); };
    FileSink sink(out, source);
    ziprepair::WriteRepairedArchive(source.Data(), entries, sink, [&](std::uint64_t done, std::uint64_t) {
        copied = done;
        return keepGoing();
    });
    // Checks not done during the copying are finished here on the calling thread. A stop throws
    // before Commit, so the destination is never put in place.
    if (!checks.CheckRest(keepGoing)) throw ZipRepairError("The repair was cancelled");
    checks.Apply(entries);
    if (!out.Commit(error)) CannotWrite(DstFile, error.Text());

    if (report) {
        *report = {};
        report->entries = entries.size();
        for (const auto& e : entries) {
            if (e.check == ziprepair::FoundEntry::Check::Failed) report->crcFailures.push_back(e.name);
            if (e.check == ziprepair::FoundEntry::Check::NotPossible) ++report->unchecked;
        }
    }
    return true;
}

}  // namespace pellora
