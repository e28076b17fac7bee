// Where an entry may be written: always below the destination folder, by the safe writer.
// Stored names lose absolute prefixes, a drive and "." / ".." steps.
#pragma once
#include <string>
#include <vector>

namespace plr::ace {

// The steps of the stored name ('/' or '\' between folders) below the destination; empty
// when nothing usable is left. With dropFolders only the last step remains.
std::vector<std::string> SafeSteps(const std::string& stored, bool dropFolders);

// Joins root and steps with '/', for the names the callbacks report.
std::string JoinPath(const std::string& root, const std::vector<std::string>& steps);

}  // namespace plr::ace
