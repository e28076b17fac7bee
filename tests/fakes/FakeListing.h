#pragma once
// Shared by the fake console archivers: the listing script and small output helpers.
//
// PLR_FAKE_LISTING names a listing script, one directive per line:
//   created <text>       JAR: text of the "Archive created" line
//   flags <text>         JAR: archive flags words (SECURED, LOCKED, AUTO-LOCK, PROTECTED, ...)
//   comment <text>       JAR: one archive comment line
//   chapters <n>         JAR: number of chapters (1 by default)
//   envelope <text>      JAR: security envelope signature (printed unless -he is given)
//   password <text>      JAR, Rkive: the listing needs this password (-g / -P)
//   folder <dir>         JAR: the following files are in <dir> ("\" is the root)
//   file <size>|<attr>|<date>|<name>[|<extra>]
//                        one entry; <extra> is the chapter range (JAR), the ratio (Rkive) or
//                        the folder (HKI)
//   total <size>|<ratio> totals line
//   raw                  the rest of the file is printed as it stands, nothing else
// PLR_FAKE_ARGS, when set, names a file that receives the arguments, one per line.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fake {

struct Entry {
    std::string size, attr, date, name, extra, folder;
};

struct Listing {
    std::string created = "2026-01-02 10:00:00";
    std::string flags;
    std::vector<std::string> comment;
    int chapters = 1;
    std::string envelope;
    std::string password;
    std::vector<Entry> entries;
    std::string totalSize = "0", totalRatio = "0";
    bool raw = false;
    std::string rawText;
};

inline std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) out.push_back(part);
    if (!s.empty() && s.back() == sep) out.emplace_back();
    return out;
}

inline Listing ReadListing() {
    Listing l;
    const char* path = std::getenv("PLR_FAKE_LISTING");
    if (!path) return l;
    std::ifstream in(path, std::ios::binary);
    std::string line, folder = "\\";
    while (std::getline(in, line)) {
        if (l.raw) {
            l.rawText += line + "\n";
            continue;
        }
        const std::size_t blank = line.find(' ');
        const std::string word = line.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (word == "created")
            l.created = rest;
        else if (word == "flags")
            l.flags = rest;
        else if (word == "comment")
            l.comment.push_back(rest);
        else if (word == "chapters")
            l.chapters = std::atoi(rest.c_str());
        else if (word == "envelope")
            l.envelope = rest;
        else if (word == "password")
            l.password = rest;
        else if (word == "folder")
            folder = rest;
        else if (word == "raw")
            l.raw = true;
        else if (word == "total") {
            const auto f = Split(rest, '|');
            if (f.size() > 0) l.totalSize = f[0];
            if (f.size() > 1) l.totalRatio = f[1];
        } else if (word == "file") {
            auto f = Split(rest, '|');
            f.resize(5);
            l.entries.push_back(Entry{f[0], f[1], f[2], f[3], f[4], folder});
        }
    }
    return l;
}

inline void RecordArguments(int argc, char** argv) {
    const char* path = std::getenv("PLR_FAKE_ARGS");
    if (!path) return;
    std::ofstream out(path, std::ios::binary);
    for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
}

inline bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

inline std::string Pad(const std::string& s, std::size_t width, bool right) {
    if (s.size() >= width) return s;
    const std::string fill(width - s.size(), ' ');
    return right ? fill + s : s + fill;
}

inline int BadCommandLine() {
    std::printf("ERROR: unexpected command line\n");
    return 2;
}

// What every fake does before its listing: the archive must exist, a raw listing is printed as
// it stands, and the password (when the program takes one) must match. Returns the exit code to
// end with, or -1 when the fake goes on to print its listing into `l`.
inline int PrepareListing(const std::string& archive, const std::string* password, Listing& l) {
    if (!FileExists(archive)) {
        std::printf("ERROR: cannot open archive\n");
        return 3;
    }
    l = ReadListing();
    if (l.raw) {
        std::fwrite(l.rawText.data(), 1, l.rawText.size(), stdout);
        return 0;
    }
    if (password && *password != l.password) {
        std::printf("ERROR: wrong password\n");
        return 4;
    }
    return -1;
}

}  // namespace fake
