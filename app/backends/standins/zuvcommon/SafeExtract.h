#pragma once
// Writes extracted entries strictly inside one target folder: no absolute paths, no ".."
// steps, and no folder on the way may be a symbolic link.
#include <cstdint>
#include <string>
#include <vector>

#include "ZuvFormat.h"

namespace zuv {

// Splits a stored name into safe path parts. Leading separators and drive letters are
// dropped; false (with `reason`) when a ".." step appears or nothing is left.
bool SafeParts(const std::string& storedName, std::vector<std::string>& parts, std::string& reason);

class SafeExtractor {
public:
    explicit SafeExtractor(const std::string& targetFolder);
    ~SafeExtractor();
    SafeExtractor(const SafeExtractor&) = delete;
    SafeExtractor& operator=(const SafeExtractor&) = delete;

    // Creates the target folder (and its parents) when missing; false with `message`.
    bool Open(std::string& message);
    // Creates the folders of `parts` below the target.
    int MakeFolders(const std::vector<std::string>& parts, std::string& message);
    // Writes the entry's data to the file named by `parts` (through a temporary file that
    // replaces the old one only when everything was written). Returns 0 or an error code.
    int WriteFile(const std::vector<std::string>& parts, const Entry& entry, Source& data,
                  std::string& message);

    // Copies the file already extracted at `fromParts` to `parts` (hard links of archives).
    int CopyFile(const std::vector<std::string>& fromParts, const std::vector<std::string>& parts,
                 const Entry& entry, std::string& message);

private:
    // Opens the folder that holds parts[0..count) below the target, creating missing ones.
    int OpenFolder(const std::vector<std::string>& parts, size_t count, int& fd, std::string& message);

    std::string fTarget;
    int fRoot = -1;
};

}  // namespace zuv
