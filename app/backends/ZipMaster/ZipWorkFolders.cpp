/*
 * Finds and removes abandoned add work folders beside an archive. A candidate name must be the
 * prefix followed by exactly six ASCII letters or digits. The folder goes only if it, and every
 * entry in it, is a regular item owned by the effective user and unchanged since the idle cutoff.
 * All lookups go through opened directory descriptors with links not followed.
 */
#include "ZipWorkFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <ctime>
#include <string>
#include <vector>

#include "platform/safewrite/UniqueFd.h"

namespace pellora {
namespace {

constexpr char kPrefix[] = ".plr-add-";
constexpr int kRandomLength = 6;  // QTemporaryDir's XXXXXX

bool IsRandomPart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// For example, ".plr-add-a1B2c3" (15 characters) passes, while ".plr-add-a1B2c" or
// ".plr-add-a1B2c_" fails.
bool IsWorkName(const std::string& name) {
    const std::size_t prefix = sizeof(kPrefix) - 1;
    if (name.size() != prefix + kRandomLength || name.compare(0, prefix, kPrefix) != 0) return false;
    for (std::size_t i = prefix; i < name.size(); ++i)
        if (!IsRandomPart(name[i])) return false;
    return true;
}

// Names in the folder open as `fd` (the descriptor stays the caller's).
std::vector<std::string> Names(int fd) {
    std::vector<std::string> names;
    // `fdopendir` takes over the descriptor it is given and `closedir` closes it, so a duplicate
    // is used and the caller's descriptor stays open.
    const int copy = ::dup(fd);
    if (copy < 0) return names;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Removes the work folder `name` of `parent` when it is abandoned.
bool RemoveWhenStale(int parent, const std::string& name, std::time_t idleSince) {
    struct stat st {};
    // A modification time after `idleSince` means the folder changed within the idle window and
    // counts as busy.
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_mtime > idleSince)
        return false;
    safewrite::UniqueFd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    // The folder looked at is the one opened (not swapped meanwhile).
    if (!folder.Valid() || ::fstat(folder.Get(), &opened) != 0 || opened.st_dev != st.st_dev ||
        opened.st_ino != st.st_ino)
        return false;
    std::vector<std::string> files;
    for (const std::string& inside : Names(folder.Get())) {
        struct stat f {};
        // Files are only collected here, so any failure, foreign entry or recent file returns
        // before anything is deleted.
        if (::fstatat(folder.Get(), inside.c_str(), &f, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (!S_ISREG(f.st_mode)) return false;                                // not what an add leaves: left alone
        if (f.st_mtime > idleSince || f.st_uid != ::geteuid()) return false;  // still being written
        files.push_back(inside);
    }
    for (const std::string& f : files)
        if (::unlinkat(folder.Get(), f.c_str(), 0) != 0) return false;
    return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

QString WorkFolderTemplate(const QString& archive) {
    return QFileInfo(archive).absolutePath() + QLatin1Char('/') + QLatin1String(kPrefix) +
           QString(kRandomLength, QLatin1Char('X'));
}

bool IsWorkFolderName(const QString& name) { return IsWorkName(QFile::encodeName(name).toStdString()); }

int RemoveStaleWorkFolders(const QString& folder, std::int64_t idleSeconds) {
    safewrite::UniqueFd parent(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.Valid()) return 0;
    // For example, with idleSeconds = 600, anything modified in the last ten minutes is kept.
    const std::time_t idleSince = std::time(nullptr) - std::time_t(idleSeconds);
    int removed = 0;
    for (const std::string& name : Names(parent.Get()))
        if (IsWorkName(name) && RemoveWhenStale(parent.Get(), name, idleSince)) ++removed;
    return removed;
}

}  // namespace pellora
