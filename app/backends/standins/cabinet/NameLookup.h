// Finding a cabinet by a name written on another system: Windows names are
// case-insensitive, so "Split-2.CAB" in a header must find "split-2.cab" here.
#pragma once
#include <string>

namespace plrcab {

// The path of the file `name` in `folder` (folder may be empty or end with '/'):
// the exact name when it exists, else the single entry that matches it ignoring
// ASCII letter case, else the exact path (which then does not exist).
std::string FindFileNoCase(const std::string& folder, const std::string& name);

// Splits a full path into folder (with its trailing '/') and file name.
void SplitPath(const std::string& full, std::string& folder, std::string& name);

}  // namespace plrcab
