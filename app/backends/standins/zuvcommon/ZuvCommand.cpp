/*
 * Parses an archiver-style command line into a verb letter, switches, an archive name, an optional
 * destination and name patterns, and matches entry names against those patterns. ParseCommand
 * reads tokens with ReadToken. Tokens starting with '-' or '/' are switches until the first other
 * token, which becomes the archive. For x and e the next item is the destination, and each
 * remaining line yields names through AddNamesOfLine. NameSelected normalises both entry and
 * pattern before WildcardMatch.
 */
#include "ZuvCommand.h"

#include <sys/stat.h>

#include <strings.h>

#include <cctype>

namespace zuv {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Line ends are skipped too, so switches and the archive may sit on later lines.
void SkipBlanks(const std::string& s, size_t& i) {
    while (i < s.size() && (IsBlank(s[i]) || IsLineEnd(s[i]))) ++i;
}

// One token up to a blank or line end; double quotes group blanks into it (as in
// -g"pass word" or "C:\\My files\\a.lzh") and are removed.
std::string ReadToken(const std::string& s, size_t& i) {
    std::string token;
    bool quoted = false;
    // A quote toggles grouping and is dropped, so -g"pass word" yields -gpass word; an unmatched
    // quote runs to the line end.
    while (i < s.size() && !IsLineEnd(s[i]) && (quoted || !IsBlank(s[i]))) {
        if (s[i] == '"')
            quoted = !quoted;
        else
            token += s[i];
        ++i;
    }
    return token;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An unquoted destination may hold blanks; it ends with a folder separator, so the split
// is taken after the first "/ " whose left part is an existing folder.
size_t SplitUnquotedDestination(const std::string& line) {
    // Example: for "/tmp/out dir/ a.txt", the blank after "out" is not preceded by a separator.
    // The one after "dir/" is, and it is returned if "/tmp/out dir/" is a folder. If no such
    // prefix is a folder, the first "/ " wins; if there is none, the first blank; with no blank at
    // all, the whole line.
    size_t first = std::string::npos;
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] == ' ' && (line[i - 1] == '/' || line[i - 1] == '\\')) {
            if (first == std::string::npos) first = i;
            if (IsDirectory(line.substr(0, i))) return i;
        }
    }
    if (first != std::string::npos) return first;
    size_t blank = line.find(' ');
    return blank == std::string::npos ? line.size() : blank;
}

void AddNamesOfLine(const std::string& line, std::vector<std::string>& names) {
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) return;
    // An unquoted line is one name with its trailing blanks cut, so blanks inside a name need no
    // quotes when names come one per line.
    if (line[i] != '"') {
        std::string name = line.substr(i);
        while (!name.empty() && IsBlank(name.back())) name.pop_back();
        names.push_back(name);
        return;
    }
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i >= line.size()) break;
        std::string token = ReadToken(line, i);
        if (!token.empty()) names.push_back(token);
    }
}

}  // namespace

bool Command::HasSwitch(const std::string& name) const {
    for (const std::string& s : switches)
        if (s.size() == name.size() && strncasecmp(s.c_str(), name.c_str(), name.size()) == 0) return true;
    return false;
}

bool Command::SwitchValue(const std::string& prefix, std::string& value) const {
    for (const std::string& s : switches)
        if (s.size() >= prefix.size() && strncasecmp(s.c_str(), prefix.c_str(), prefix.size()) == 0) {
            value = s.substr(prefix.size());
            return true;
        }
    return false;
}

bool ParseCommand(const std::string& text, Command& command, std::string& error) {
    command = Command();
    size_t i = 0;
    SkipBlanks(text, i);
    std::string verb = ReadToken(text, i);
    if (verb.empty()) {
        error = "No command given";
        return false;
    }
    // Only the first letter of the verb counts, lowercased.
    command.verb = static_cast<char>(std::tolower(static_cast<unsigned char>(verb[0])));
    for (;;) {
        SkipBlanks(text, i);
        if (i >= text.size()) {
            error = "No archive name given";
            return false;
        }
        if (text[i] == '-' || text[i] == '/') {
            std::string token = ReadToken(text, i);
            // A lone "-" or "/" is dropped.
            if (token.size() > 1) command.switches.push_back(token.substr(1));
            continue;
        }
        command.archive = ReadToken(text, i);
        break;
    }
    if (command.archive.empty()) {
        error = "No archive name given";
        return false;
    }
    std::string rest = text.substr(i);
    size_t p = 0;
    while (p < rest.size() && IsBlank(rest[p])) ++p;
    if (command.verb == 'x' || command.verb == 'e') {
        if (p < rest.size() && rest[p] == '"') {
            command.destination = ReadToken(rest, p);
        } else if (p < rest.size() && !IsLineEnd(rest[p])) {
            size_t lineEnd = p;
            while (lineEnd < rest.size() && !IsLineEnd(rest[lineEnd])) ++lineEnd;
            std::string line = rest.substr(p, lineEnd - p);
            size_t split = SplitUnquotedDestination(line);
            command.destination = line.substr(0, split);
            p += split;
        }
    }
    std::string line;
    // The <= bound flushes the last line, which has no line end.
    for (; p <= rest.size(); ++p) {
        if (p == rest.size() || IsLineEnd(rest[p])) {
            AddNamesOfLine(line, command.names);
            line.clear();
        } else {
            line += rest[p];
        }
    }
    return true;
}

bool WildcardMatch(const std::string& pattern, const std::string& name) {
    // "*.*" also matches names without a dot.
    if (pattern == "*.*" || pattern == "*") return true;
    size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string NormalizeName(const std::string& name) {
    std::string out;
    size_t b = 0, e = name.size();
    while (b < e && (IsBlank(name[b]) || name[b] == '"')) ++b;
    while (e > b && (IsBlank(name[e - 1]) || name[e - 1] == '"')) --e;
    for (size_t i = b; i < e; ++i) out += name[i] == '\\' ? '/' : name[i];
    return out;
}

namespace {

// "./img/a.png" and "img/a.png" name the same entry (the list shows the second form).
std::string WithoutLeadingDotSteps(std::string name) {
    // Repeated steps go too: ".//./a" becomes "a".
    while (name.size() >= 2 && name[0] == '.' && name[1] == '/') {
        size_t skip = 2;
        while (skip < name.size() && name[skip] == '/') ++skip;
        name.erase(0, skip);
    }
    return name;
}

}  // namespace

bool NameSelected(const std::vector<std::string>& patterns, const std::string& entryName) {
    // No patterns selects every entry.
    if (patterns.empty()) return true;
    const std::string name = WithoutLeadingDotSteps(NormalizeName(entryName));
    const size_t slash = name.find_last_of('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    for (const std::string& raw : patterns) {
        std::string pattern = WithoutLeadingDotSteps(NormalizeName(raw));
        // A leading separator anchors the pattern at the top: "/a.txt" is that entry alone,
        // never a.txt in some folder.
        const bool anchored = !pattern.empty() && pattern[0] == '/';
        while (!pattern.empty() && pattern[0] == '/') pattern.erase(0, 1);
        if (pattern.empty()) continue;
        if (WildcardMatch(pattern, name)) return true;
        // A pattern without a folder also selects by the file-name part.
        if (!anchored && pattern.find('/') == std::string::npos && WildcardMatch(pattern, base)) return true;
        // A folder name selects everything below it.
        if (pattern.back() == '/' ? name.rfind(pattern, 0) == 0 : name.rfind(pattern + "/", 0) == 0) return true;
    }
    return false;
}

}  // namespace zuv
