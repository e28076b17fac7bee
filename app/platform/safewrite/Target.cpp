/*
 * Keeps the extraction folder open and reaches every folder below it one step at a time through
 * descriptors, so no link or file standing where a folder belongs is ever passed through. Open
 * makes and opens the root folder. Walk opens each step with openat relative to its parent,
 * creates missing folders when asked, records the ones it made, and caches up to 64 descriptors
 * keyed by the joined steps. CreateFile, MakeSymlink and MakeHardLink check every step with
 * AllPlain before anything is made. They then hand the last folder's descriptor to OutputFile, or
 * to LinkInPlace, which builds the link under a temporary name and renames it over the final one.
 * RemoveEmptyFoldersMade undoes the folder creation in reverse order.
 */
#include "platform/safewrite/Target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/safewrite/EntryName.h"

namespace pellora::safewrite {

namespace {

// So many folders are kept open at most; a tree of very many folders starts over.
constexpr std::size_t kKeptFolders = 64;

// Steps "a", "b", "c" give "a/b/c", which is both the key of the folder cache and the path named
// in errors.
std::string JoinSteps(std::span<const std::string> steps) {
    std::string joined;
    for (const std::string& step : steps) {
        if (!joined.empty()) joined += '/';
        joined += step;
    }
    return joined;
}

bool AllPlain(std::span<const std::string> steps, WriteError& error) {
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (!IsPlainStep(steps[i])) {
            // The error names the refused step and the path up to it: for "a", "..", "c" it names
            // ".." and "a/..".
            error.Set(WriteError::Kind::BadStep, 0, steps[i], JoinSteps(steps.first(i + 1)));
            return false;
        }
    return true;
}

}  // namespace

bool Target::Open(const std::string& folder, bool create, WriteError& error) {
    Close();
    folder_ = folder;
    int makeError = 0;
    if (create && !folder.empty()) {
        // Starting at 1 skips an empty prefix for a leading slash: "/x/y" makes "/x", then "/x/y".
        for (std::size_t i = 1; i <= folder.size(); ++i) {
            if (i < folder.size() && folder[i] != '/') continue;
            const std::string prefix = folder.substr(0, i);
            // makeError keeps only the last prefix's result, since a success or EEXIST on a later
            // prefix resets it to 0.
            if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
                makeError = errno;
            else
                makeError = 0;
        }
    }
    // An empty folder name stands for the current folder.
    root_.Reset(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_) {
        // When the last mkdir failed, its errno is reported as the reason the open failed.
        if (makeError)
            error.Set(WriteError::Kind::MakeFolder, makeError, folder, folder);
        else
            error.Set(WriteError::Kind::OpenTarget, errno, folder, folder);
        return false;
    }
    return true;
}

void Target::Close() {
    folders_.clear();
    root_.Reset();
    folder_.clear();
}

void Target::PutAway(const std::string& key, int fd) {
    // Once 64 descriptors are kept, all of them are closed at once; later walks reopen their
    // folders starting from the root.
    if (folders_.size() >= kKeptFolders) folders_.clear();
    folders_[key] = UniqueFd(fd);
}

int Target::Walk(std::span<const std::string> steps, bool create, WriteError& error) {
    // No steps means the root folder itself.
    if (steps.empty()) return root_.Get();
    const std::string key = JoinSteps(steps);
    // A folder opened before is reused without touching the file system again.
    if (auto found = folders_.find(key); found != folders_.end()) return found->second.Get();
    // The parent is reached first through the same recursion, so "a/b/c" opens and caches "a",
    // then "a/b", then "a/b/c".
    const int parent = Walk(steps.first(steps.size() - 1), create, error);
    if (parent < 0) return -1;
    const std::string& name = steps.back();
    // Checked here as well, because Probe and RemoveEmptyFoldersMade reach Walk without AllPlain.
    if (!IsPlainStep(name)) {
        error.Set(WriteError::Kind::BadStep, 0, name, key);
        return -1;
    }
    // O_NOFOLLOW: a link is refused wherever it points; O_DIRECTORY: so is a file.
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Only a missing name is created; anything else standing there leads to the error handling
    // below.
    if (fd < 0 && errno == ENOENT) {
        if (!create) {
            error.Set(WriteError::Kind::Missing, ENOENT, name, key);
            return -1;
        }
        // The mode is 0777 less the umask. Only folders made by this call are recorded for
        // removal, each by its full steps.
        if (::mkdirat(parent, name.c_str(), 0777) == 0) {
            made_.emplace_back(steps.begin(), steps.end());
        } else if (errno != EEXIST) {
            error.Set(WriteError::Kind::MakeFolder, errno, name, key);
            return -1;
        }
        fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        int number = errno;
        // ELOOP tells a link in the way from a file in the way (ENOTDIR).
        struct stat st {};
        // Whatever errno the open gave, a link found at the name is reported as ELOOP.
        if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) number = ELOOP;
        // Both errors mean something other than a folder stands at the name; any other error
        // counts as a failure to make the folder.
        if (number == ENOTDIR || number == ELOOP)
            error.Set(WriteError::Kind::NotAFolder, number, name, key);
        else
            error.Set(WriteError::Kind::MakeFolder, number, name, key);
        return -1;
    }
    // The parent may be closed here: the new folder's descriptor is already open.
    PutAway(key, fd);
    return fd;
}

void Target::RemoveEmptyFoldersMade() {
    // Newest first, so a folder made inside another made folder is removed before its parent,
    // which may then be empty in turn.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        const std::vector<std::string>& steps = *it;
        // Its cached descriptor is closed before the folder is removed.
        folders_.erase(JoinSteps(steps));
        WriteError ignored;
        // The parent is looked up without creating anything; when it cannot be reached, nothing is
        // removed.
        const int parent = Walk(std::span<const std::string>(steps).first(steps.size() - 1), false, ignored);
        // A folder that holds anything is not removed: rmdir refuses it.
        if (parent >= 0) ::unlinkat(parent, steps.back().c_str(), AT_REMOVEDIR);
    }
    made_.clear();
}

int Target::Folder(std::span<const std::string> steps, WriteError& error) {
    // The target was never opened, or Open failed.
    if (!root_) {
        error.Set(WriteError::Kind::OpenTarget, EBADF, folder_, folder_);
        return -1;
    }
    // Checked first, so that nothing is made for a name that is refused further on.
    if (!AllPlain(steps, error)) return -1;
    return Walk(steps, true, error);
}

UniqueFd Target::OpenFolder(std::span<const std::string> steps, WriteError& error) {
    const int fd = Folder(steps, error);
    if (fd < 0) return UniqueFd();
    UniqueFd own(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    // The cached descriptor belongs to the cache and may be closed when the cache fills, so the
    // caller gets a duplicate of its own.
    if (!own) error.Set(WriteError::Kind::MakeFolder, errno, steps.empty() ? folder_ : steps.back(), JoinSteps(steps));
    return own;
}

UniqueFd Target::FindFolder(std::span<const std::string> steps, WriteError& error) {
    if (!root_) {
        error.Set(WriteError::Kind::OpenTarget, EBADF, folder_, folder_);
        return UniqueFd();
    }
    if (!AllPlain(steps, error)) return UniqueFd();
    // Without create, a missing folder is reported as Missing and nothing is made.
    const int fd = Walk(steps, false, error);
    if (fd < 0) return UniqueFd();
    UniqueFd own(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!own) error.Set(WriteError::Kind::OpenTarget, errno, folder_, JoinSteps(steps));
    return own;
}

Target::Existing Target::Probe(int folderFd, const std::string& name) {
    struct stat st {};
    // Any failure of fstatat, not only a missing name, reads as None.
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Existing::None;
    if (S_ISREG(st.st_mode)) return Existing::File;
    if (S_ISDIR(st.st_mode)) return Existing::Folder;
    if (S_ISLNK(st.st_mode)) return Existing::Link;
    return Existing::Other;
}

Target::Existing Target::Probe(std::span<const std::string> steps) {
    if (steps.empty() || !root_) return Existing::None;
    WriteError error;
    const int folder = Walk(steps.first(steps.size() - 1), false, error);
    // A missing folder on the way means the entry cannot exist. Any other failure, such as a link
    // in the way, reads as Other.
    if (folder < 0) return error.kind == WriteError::Kind::Missing ? Existing::None : Existing::Other;
    return Probe(folder, steps.back());
}

bool Target::CreateFile(std::span<const std::string> steps, unsigned mode, OutputFile& file, WriteError& error) {
    if (steps.empty()) {
        error.Set(WriteError::Kind::BadStep, 0, std::string(), std::string());
        return false;
    }
    if (!AllPlain(steps, error)) return false;
    // Missing folders on the way are made first, and the file is then created in the last one.
    const int folder = Folder(steps.first(steps.size() - 1), error);
    if (folder < 0) return false;
    if (!file.Create(folder, steps.back(), mode, error)) {
        // Create named only the file in the error; the full path takes its place.
        error.path = JoinSteps(steps);
        return false;
    }
    return true;
}

bool Target::Replace(int folderFd, const std::string& temp, const std::string& name, WriteError& error) {
    // On failure the temporary link is removed, so nothing is left behind under its name.
    if (::renameat(folderFd, temp.c_str(), folderFd, name.c_str()) != 0) {
        error.Set(WriteError::Kind::Replace, errno, name, name);
        ::unlinkat(folderFd, temp.c_str(), 0);
        return false;
    }
    // Two names of one file: rename does nothing and the temporary name stays.
    struct stat st {};
    // When the temporary and final names are already links to the same file, renameat succeeds but
    // removes nothing, so the temporary name is unlinked here.
    if (::fstatat(folderFd, temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) ::unlinkat(folderFd, temp.c_str(), 0);
    return true;
}

bool Target::LinkInPlace(int folderFd, std::span<const std::string> steps, WriteError& error,
                         const std::function<int(const std::string& temp)>& link) {
    std::string temp;
    int rc = -1;
    // The callback makes the link at the temporary name it is given. Only EEXIST leads to another
    // name, at most 100 tries.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = NextTempName();
        rc = link(temp);
        if (rc == 0 || errno != EEXIST) break;
    }
    if (rc != 0) {
        error.Set(WriteError::Kind::Link, errno, steps.back(), JoinSteps(steps));
        return false;
    }
    if (!Replace(folderFd, temp, steps.back(), error)) {
        error.path = JoinSteps(steps);
        return false;
    }
    return true;
}

bool Target::MakeSymlink(std::span<const std::string> steps, std::string_view linkText, WriteError& error) {
    if (steps.empty()) {
        error.Set(WriteError::Kind::BadStep, 0, std::string(), std::string());
        return false;
    }
    if (!AllPlain(steps, error)) return false;
    // Checked before Folder runs, so a refused link leaves no new folders behind.
    if (!LinkStaysInside(steps, linkText)) {
        error.Set(WriteError::Kind::LinkLeadsOut, 0, steps.back(), JoinSteps(steps));
        return false;
    }
    const int folder = Folder(steps.first(steps.size() - 1), error);
    if (folder < 0) return false;
    const std::string text(linkText);
    // The string copy supplies the terminating zero that symlinkat needs and a string_view does
    // not guarantee.
    return LinkInPlace(folder, steps, error,
                       [&](const std::string& temp) { return ::symlinkat(text.c_str(), folder, temp.c_str()); });
}

bool Target::MakeHardLink(std::span<const std::string> fromSteps, std::span<const std::string> steps,
                          WriteError& error) {
    if (fromSteps.empty() || steps.empty()) {
        error.Set(WriteError::Kind::BadStep, 0, std::string(), std::string());
        return false;
    }
    if (!AllPlain(fromSteps, error) || !AllPlain(steps, error)) return false;
    // The source folder is only looked up, never made: a link to something that was not extracted
    // is refused.
    UniqueFd from = FindFolder(fromSteps.first(fromSteps.size() - 1), error);
    if (!from) return false;
    // Only a regular file is linked. A link, a folder or nothing at the source is reported as
    // Missing.
    if (Probe(from.Get(), fromSteps.back()) != Existing::File) {
        error.Set(WriteError::Kind::Missing, ENOENT, fromSteps.back(), JoinSteps(fromSteps));
        return false;
    }
    const int folder = Folder(steps.first(steps.size() - 1), error);
    if (folder < 0) return false;
    // No AT_SYMLINK_FOLLOW: the name itself is linked, whatever it is.
    return LinkInPlace(folder, steps, error, [&](const std::string& temp) {
        return ::linkat(from.Get(), fromSteps.back().c_str(), folder, temp.c_str(), 0);
    });
}

}  // namespace pellora::safewrite
