#include "SafePath.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace plr::ace {

std::string SafeRelativePath(const std::string& stored, bool dropFolders) {
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&] {
        if (!part.empty() && part != "." && part != "..") parts.push_back(part);
        part.clear();
    };
    for (char c : stored) {
        if (c == '/' || c == '\\')
            flush();
        else
            part.push_back(c);
    }
    flush();
    // A drive prefix ("C:") names no folder of ours.
    if (!parts.empty() && parts.front().size() == 2 && parts.front()[1] == ':') parts.erase(parts.begin());
    if (parts.empty()) return {};
    if (dropFolders) return parts.back();
    std::string rel;
    for (const auto& p : parts) {
        if (!rel.empty()) rel += '/';
        rel += p;
    }
    return rel;
}

std::string JoinPath(const std::string& root, const std::string& rel) {
    if (root.empty()) return rel;
    if (root.back() == '/') return root + rel;
    return root + "/" + rel;
}

bool MakePath(const std::string& path) {
    std::string current;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        current = path.substr(0, slash);
        if (!current.empty() && ::mkdir(current.c_str(), 0777) != 0 && errno != EEXIST) return false;
        start = slash + 1;
    }
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFoldersBelow(const std::string& root, const std::string& rel, bool lastIsFile) {
    std::string path = root.empty() ? "." : root;
    size_t start = 0;
    for (;;) {
        size_t slash = rel.find('/', start);
        if (slash == std::string::npos && lastIsFile) return true;
        std::string part = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        path = JoinPath(path, part);
        if (::mkdir(path.c_str(), 0777) != 0) {
            if (errno != EEXIST) return false;
            struct stat st;
            if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        }
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

}  // namespace plr::ace
