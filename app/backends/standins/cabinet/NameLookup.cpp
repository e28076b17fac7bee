/*
 * Resolves a file name inside a folder: the exact path when it exists, otherwise the first
 * directory entry matching it regardless of ASCII case. SplitPath cuts a full path into the folder
 * and name that FindFileNoCase takes.
 */
#include "NameLookup.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace plrcab {

std::string FindFileNoCase(const std::string& folder, const std::string& name) {
    std::string exact = folder + name;
    struct stat st;
    // An empty name returns the folder path itself without scanning.
    if (name.empty() || ::stat(exact.c_str(), &st) == 0) return exact;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return exact;
    std::string found;
    while (dirent* entry = ::readdir(dir)) {
        // The first match in readdir order wins.
        if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = folder + entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found.empty() ? exact : found;
}

void SplitPath(const std::string& full, std::string& folder, std::string& name) {
    size_t slash = full.find_last_of('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = full;
    } else {
        // For "disk/a.cab" the folder is "disk/" with its slash kept, so folder + name rebuilds
        // the path; with no slash the folder is empty.
        folder = full.substr(0, slash + 1);
        name = full.substr(slash + 1);
    }
}

}  // namespace plrcab
