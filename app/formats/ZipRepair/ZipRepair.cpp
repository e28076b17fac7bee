#include "ZipRepair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "MappedSource.h"
#include "ZipRepairScan.h"
#include "ZipRepairWrite.h"
#include "platform/safewrite/OutputFile.h"
#include "platform/safewrite/UniqueFd.h"

namespace pellora {

namespace {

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

}  // namespace

bool RepairZip(const std::string& SrcFile, const std::string& DstFile, ZipRepairReport* report,
               const ZipRepairProgress& progress) {
    const MappedSource source(SrcFile);
    struct stat target {};
    if (::stat(DstFile.c_str(), &target) == 0 && std::uint64_t(target.st_dev) == source.Device() &&
        std::uint64_t(target.st_ino) == source.Inode())
        CannotWrite(DstFile, "it is the damaged archive itself");

    std::vector<ziprepair::FoundEntry> entries = ziprepair::ScanEntries(source.Data(), source.Size(), progress);

    const std::string folder = FolderOf(DstFile);
    safewrite::UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd) CannotWrite(DstFile, std::strerror(errno));
    safewrite::OutputFile out;
    safewrite::WriteError error;
    if (!out.Create(folderFd.Get(), NameOf(DstFile), 0666, error)) CannotWrite(DstFile, error.Text());
    ziprepair::WriteRepairedArchive(
        source.Data(), entries, [&out](const void* data, std::size_t size) { return out.Write(data, size); }, progress);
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
