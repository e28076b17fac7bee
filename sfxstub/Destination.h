// The destination folder: the script's "Path" with its base-folder tokens and variables, made
// absolute, and created with its missing parents.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace dorvex {

// Base folders of the ":" tokens, from the environment of this user.
struct BaseFolders {
    std::string documents, desktop, startup, temp, programFiles;
    static BaseFolders FromEnvironment();
};

// Expands a "Path" value; nothing when the ":" token is unknown (the script is then invalid).
std::optional<std::string> ExpandScriptPath(const std::string& value, const BaseFolders& bases);

// Absolute and normalised ("." and ".." steps resolved by name), "/" as the separator.
std::string MakeAbsolute(const std::string& path, const std::string& currentFolder);

// Creates every missing folder of the absolute `path`, appending each created one to `created`.
bool CreateFolders(const std::string& path, std::vector<std::string>& created);

}  // namespace dorvex
