// Where an entry may be written: always below the destination folder. Stored names
// lose absolute prefixes and "." / ".." steps; folders on the way are never symbolic links.
#pragma once
#include <string>

namespace plr::ace {

// The stored name as a relative path with "/" separators; "" when nothing usable is left.
// With dropFolders only the last part remains.
std::string SafeRelativePath(const std::string& stored, bool dropFolders);

// Creates the folders of relative path `rel` below `root` (not the last part when
// lastIsFile). False when a part exists as something other than a real folder.
bool MakeFoldersBelow(const std::string& root, const std::string& rel, bool lastIsFile);

// Creates a folder given by the caller and its parents (the destination itself).
bool MakePath(const std::string& path);

// Joins root and a relative path.
std::string JoinPath(const std::string& root, const std::string& rel);

}  // namespace plr::ace
