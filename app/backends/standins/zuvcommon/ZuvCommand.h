#pragma once
// The command line that the command entry receives, in the style of a console archiver:
//   verb [switches] "archive" [destination] name CR LF name CR LF ...
#include <string>
#include <vector>

namespace zuv {

struct Command {
    char verb = 0;                      // lower-case: a m f u d x e t l
    std::vector<std::string> switches;  // each without its leading '-' or '/'
    std::string archive;
    std::string destination;         // x and e only
    std::vector<std::string> names;  // empty: every entry

    bool HasSwitch(const std::string& name) const;
    // Value of the first switch beginning with `prefix` ("g" for "-gsecret"); false if absent.
    bool SwitchValue(const std::string& prefix, std::string& value) const;
};

// False with `error` set when the text has no verb or no archive name.
bool ParseCommand(const std::string& text, Command& command, std::string& error);

// Wildcard match with '*' and '?', ignoring case; "*.*" matches every name.
bool WildcardMatch(const std::string& pattern, const std::string& name);

// Whether an entry name is selected by the names of a command (empty list: all).
bool NameSelected(const std::vector<std::string>& patterns, const std::string& entryName);

// The name with '\' turned into '/' and surrounding blanks and quotes removed.
std::string NormalizeName(const std::string& name);

}  // namespace zuv
