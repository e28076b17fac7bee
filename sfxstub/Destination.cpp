/*
 * Turns the script's "Path" value into an absolute folder and creates it.
 * BaseFolders::FromEnvironment gathers the base folders from HOME, XDG_CONFIG_HOME, user-dirs.dirs
 * and TMPDIR. ExpandScriptPath replaces a leading ":" code with one of those folders, expands
 * variables written between asterisks, and turns backslashes into slashes. MakeAbsolute then
 * resolves the result against a current folder. CreateFolders makes each missing step and records
 * the ones it made.
 */
#include "Destination.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace dorvex {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string Home() {
    std::string home = Env("HOME");
    // When HOME is unset or empty, "/" is used.
    return home.empty() ? "/" : home;
}

std::string ConfigHome() {
    std::string c = Env("XDG_CONFIG_HOME");
    return c.empty() ? Home() + "/.config" : c;
}

// The folder that xdg-user-dir names for `key` (DOCUMENTS, DESKTOP), read from user-dirs.dirs.
std::string UserDir(const std::string& key, const std::string& fallback) {
    std::ifstream in(ConfigHome() + "/user-dirs.dirs");
    std::string line, prefix = "XDG_" + key + "_DIR=";
    while (std::getline(in, line)) {
        // Only lines starting with the exact key are considered. The first one whose value is
        // absolute after unquoting and $HOME expansion wins; relative values are skipped.
        if (line.rfind(prefix, 0) != 0) continue;
        std::string v = line.substr(prefix.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // Example: "$HOME/Documents" with HOME=/home/u gives /home/u/Documents.
        if (v.rfind("$HOME", 0) == 0) v = Home() + v.substr(5);
        if (!v.empty() && v[0] == '/') return v;
    }
    return fallback;
}

std::string StripTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Windows-style %NAME% references; unknown names stay as written.
std::string ExpandPercent(const std::string& s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '%') {
            size_t end = s.find('%', i + 1);
            // "%%" is not a reference and its first '%' is copied as is. For an unknown name,
            // "%NAME" is copied and scanning resumes at the closing '%', so that '%' can open the
            // next reference. Example: "%X%Y%" with X unset and Y=v gives "%Xv".
            if (end != std::string::npos && end > i + 1) {
                std::string name = s.substr(i + 1, end - i - 1);
                if (const char* v = std::getenv(name.c_str())) {
                    out += v;
                    i = end + 1;
                    continue;
                }
                out += s.substr(i, end - i);
                i = end;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

}  // namespace

BaseFolders BaseFolders::FromEnvironment() {
    BaseFolders b;
    b.documents = UserDir("DOCUMENTS", Home());
    b.desktop = UserDir("DESKTOP", Home() + "/Desktop");
    b.startup = ConfigHome() + "/autostart";
    std::string tmp = Env("TMPDIR");
    b.temp = StripTrailingSlash(tmp.empty() ? "/tmp" : tmp);
    b.programFiles = Home() + "/.local/opt";
    return b;
}

std::optional<std::string> ExpandScriptPath(const std::string& value, const BaseFolders& bases) {
    std::string path = value;
    // Only the first four characters after ':' are compared. `length` is where the rest of the
    // path begins, so everything before that offset is dropped whatever it says. Example:
    // ":TEMP\\sub" becomes bases.temp + "\\sub", then "/tmp/sub".
    if (!path.empty() && path[0] == ':') {
        static const struct {
            const char* code;
            size_t length;
            std::string BaseFolders::*folder;
        } tokens[] = {
            {"PERS", 9, &BaseFolders::documents},     {"DESK", 17, &BaseFolders::desktop},
            {"STAR", 8, &BaseFolders::startup},       {"TEMP", 5, &BaseFolders::temp},
            {"PROG", 13, &BaseFolders::programFiles},
        };
        std::string code = path.substr(1, 4);
        bool found = false;
        for (const auto& t : tokens) {
            if (code != t.code) continue;
            std::string rest = path.size() > t.length ? path.substr(t.length) : std::string();
            path = bases.*(t.folder) + rest;
            found = true;
            break;
        }
        // Also reached when the path is too short to hold a full code.
        if (!found) return std::nullopt;
    }
    // Variables are written between asterisks.
    for (char& c : path) c = c == '%' ? '*' : c == '*' ? '%' : c;
    path = ExpandPercent(path);
    for (char& c : path)
        if (c == '*') c = '%';
    // Done after expansion, so backslashes inside variable values are converted too.
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

std::string MakeAbsolute(const std::string& path, const std::string& currentFolder) {
    std::string full = !path.empty() && path[0] == '/' ? path : currentFolder + "/" + path;
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= full.size()) {
        size_t end = full.find('/', i);
        if (end == std::string::npos) end = full.size();
        std::string part = full.substr(i, end - i);
        if (part == "..") {
            // ".." at the root is dropped: "/../a" gives "/a".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = end + 1;
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

bool CreateFolders(const std::string& path, std::vector<std::string>& created) {
    std::string sofar;
    // Starting at 1 skips the leading slash, so the prefixes tried are "/a", then "/a/b", and so
    // on. `created` receives parents before children.
    size_t i = 1;
    while (i <= path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string::npos) end = path.size();
        sofar = path.substr(0, end);
        i = end + 1;
        if (sofar.empty()) continue;
        if (mkdir(sofar.c_str(), 0777) == 0) {
            created.push_back(sofar);
        } else if (errno != EEXIST) {
            return false;
        }
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace dorvex
