// Everything the stub writes goes below the destination folder, opened once: names that would
// leave it are refused, and no link met on the way is followed.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace dorvex {

// A cabinet entry name as a relative path below the destination ("a/b/c"), or nothing when it
// is absolute, has a drive prefix or a ".." step. Both "\\" and "/" separate folders.
std::optional<std::string> ContainedName(const std::string& utf8Name);

// Entry names are UTF-8 when the entry says so (or already are); otherwise Latin-1.
std::string EntryNameToUtf8(const std::string& bytes, bool utf8Flag);

class SafeTarget {
public:
    SafeTarget() = default;
    ~SafeTarget();
    SafeTarget(const SafeTarget&) = delete;
    SafeTarget& operator=(const SafeTarget&) = delete;

    bool Open(const std::string& absoluteFolder);
    const std::string& Folder() const { return folder_; }
    int Fd() const { return fd_; }

    enum class Result { ok, exists, refused, failed };

    // Opens the folder of `relative` (creating missing ones, each appended to `created` as a
    // relative path). The returned descriptor is the caller's; -1 with `result` set otherwise.
    int OpenParent(const std::string& relative, bool create, std::vector<std::string>& created, Result& result);

    // Creates `relative` as a new file; `exists` when something of that name is there.
    int CreateFile(const std::string& relative, std::vector<std::string>& created, Result& result);

    // Removes the file (or link) of that name, never what it points to.
    bool RemoveFile(const std::string& relative);

    // Creates a folder and its parents; `exists` when it was there.
    Result CreateFolder(const std::string& relative, std::vector<std::string>& created);

    // Removes a file or an empty folder of this run; links on the way are not followed.
    bool Remove(const std::string& relative);

    static std::string Leaf(const std::string& relative);

private:
    int fd_ = -1;
    std::string folder_;
};

}  // namespace dorvex
