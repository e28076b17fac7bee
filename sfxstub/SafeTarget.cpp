/*
 * Maps archive entry names to paths that stay inside one destination folder, and creates or
 * removes them through a descriptor of that folder. Names are first made UTF-8 and then normalised
 * by ContainedName, which rejects any name that could leave the folder. Open must succeed before
 * the other members are used. Each path operation goes through OpenParent, which walks the folders
 * one openat at a time without following links, so a link in the tree cannot redirect a write or a
 * delete.
 */
#include "SafeTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dorvex {

namespace {

// Empty parts are dropped: "a//b/" gives "a" and "b", and "" gives none.
std::vector<std::string> Split(const std::string& relative) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= relative.size()) {
        size_t end = relative.find('/', i);
        if (end == std::string::npos) end = relative.size();
        if (end > i) parts.push_back(relative.substr(i, end - i));
        i = end + 1;
    }
    return parts;
}

// Called only with single bytes, so two output bytes suffice; each byte is read as Latin-1, and
// 0xE9 gives C3 A9.
void AppendUtf8(std::string& out, unsigned c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

bool LooksUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        auto c = uint8_t(s[i]);
        // Leads C0 and C1 are refused here, since they could only start overlong two-byte forms.
        size_t n = c < 0x80                          ? 0
                   : (c & 0xE0) == 0xC0 && c >= 0xC2 ? 1
                   : (c & 0xF0) == 0xE0              ? 2
                   : (c & 0xF8) == 0xF0              ? 3
                                                     : 9;
        if (n == 9 || i + n >= s.size() + (n ? 0 : 1)) return false;
        for (size_t k = 1; k <= n; ++k)
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

std::string EntryNameToUtf8(const std::string& bytes, bool utf8Flag) {
    // Names flagged as UTF-8, or already valid UTF-8, pass unchanged; the others are read as
    // Latin-1.
    if (utf8Flag || LooksUtf8(bytes)) return bytes;
    std::string out;
    for (char c : bytes) AppendUtf8(out, uint8_t(c));
    return out;
}

std::optional<std::string> ContainedName(const std::string& utf8Name) {
    std::string name = utf8Name;
    // Backslashes count as separators, so "\\host\x" becomes "//host/x" and is refused by the
    // leading-slash test.
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name.rfind("./", 0) == 0) name = name.substr(2);
    // Absolute names, network names and drive prefixes would leave the destination.
    if (name.empty() || name[0] == '/') return std::nullopt;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return std::nullopt;
    std::string out;
    // Any ".." part refuses the whole name and "." parts are dropped, so "a\.\b.txt" gives
    // "a/b.txt". A name made only of "." parts ends up empty and is refused.
    for (const std::string& part : Split(name)) {
        if (part == "..") return std::nullopt;
        if (part == ".") continue;
        if (!out.empty()) out += '/';
        out += part;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

SafeTarget::~SafeTarget() {
    if (fd_ >= 0) close(fd_);
}

bool SafeTarget::Open(const std::string& absoluteFolder) {
    if (fd_ >= 0) close(fd_);
    // folder_ is kept even when the open fails; the return value reports the failure.
    fd_ = open(absoluteFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    folder_ = absoluteFolder;
    return fd_ >= 0;
}

std::string SafeTarget::Leaf(const std::string& relative) {
    size_t slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

int SafeTarget::OpenParent(const std::string& relative, bool create, std::vector<std::string>& created,
                           Result& result) {
    std::vector<std::string> parts = Split(relative);
    // A duplicate is walked so fd_ stays open; the descriptor returned is the caller's to close.
    int dir = dup(fd_);
    if (dir < 0 || parts.empty()) {
        if (dir >= 0) close(dir);
        result = Result::failed;
        return -1;
    }
    std::string sofar;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        sofar += (sofar.empty() ? "" : "/") + parts[i];
        int next = openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // Folders made here are recorded relative to the destination, in creation order. If
            // mkdirat fails because the folder appeared meanwhile, the second openat still picks
            // it up.
            if (mkdirat(dir, parts[i].c_str(), 0777) == 0) created.push_back(sofar);
            next = openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        // ELOOP comes from O_NOFOLLOW on a link and ENOTDIR from a file in the way; both give
        // refused, and other errors give failed.
        if (next < 0) {
            // A link or a file where a folder should be is never gone through.
            result = errno == ELOOP || errno == ENOTDIR ? Result::refused : Result::failed;
            close(dir);
            return -1;
        }
        close(dir);
        dir = next;
    }
    result = Result::ok;
    return dir;
}

int SafeTarget::CreateFile(const std::string& relative, std::vector<std::string>& created, Result& result) {
    int dir = OpenParent(relative, true, created, result);
    if (dir < 0) return -1;
    // O_EXCL with O_NOFOLLOW makes an existing file or link report exists instead of being written
    // through.
    int fd = openat(dir, Leaf(relative).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // errno is saved before close can change it.
    int err = errno;
    close(dir);
    if (fd >= 0) {
        result = Result::ok;
        return fd;
    }
    result = err == EEXIST ? Result::exists : Result::failed;
    return -1;
}

bool SafeTarget::RemoveFile(const std::string& relative) {
    std::vector<std::string> none;
    Result r;
    int dir = OpenParent(relative, false, none, r);
    if (dir < 0) return false;
    std::string leaf = Leaf(relative);
    struct stat st;
    bool ok = false;
    // Folders are not removed here, and a link is removed itself rather than its target.
    if (fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
        ok = unlinkat(dir, leaf.c_str(), 0) == 0;
    close(dir);
    return ok;
}

SafeTarget::Result SafeTarget::CreateFolder(const std::string& relative, std::vector<std::string>& created) {
    Result r;
    // The appended "/x" makes each part of `relative` a parent to open or create; the "x" itself
    // is never made.
    int dir = OpenParent(relative + "/x", true, created, r);
    if (dir < 0) return r;
    close(dir);
    return r;
}

bool SafeTarget::Remove(const std::string& relative) {
    std::vector<std::string> none;
    Result r;
    int dir = OpenParent(relative, false, none, r);
    if (dir < 0) return false;
    std::string leaf = Leaf(relative);
    // An empty folder is removed with AT_REMOVEDIR; anything else is unlinked as a file.
    bool ok = unlinkat(dir, leaf.c_str(), AT_REMOVEDIR) == 0 || unlinkat(dir, leaf.c_str(), 0) == 0;
    close(dir);
    return ok;
}

}  // namespace dorvex
