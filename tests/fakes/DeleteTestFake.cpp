// Fake delete and test runs of jar32, ace32, rar and rkive, built once per name into
// fakes/deltest/. Each records its arguments (PLR_FAKE_ARGS). A JAR or Rkive "archive" is a
// listing script (FakeListing.h) that the fake acts on:
//   jar32 d|da <switches> <archive> [*.*] !<list>   removes the listed (or all) "file" lines
//   jar32 dc <switches> <archive> <first>-<last>    says which chapters went
//   jar32 t <switches> <archive>                    tests: a "damaged" line makes one entry fail
//   rkive -i <archive>                              the same in Rkive's words
//   ace32|rar d <switches> <archive> [*.*] @<list>  names what it would delete (the archives
//                                                   are real and stay as they are)
// A "password <text>" line in the script must come as -g<text> (JAR).
#include <algorithm>
#include <cstring>
#include <fstream>

#include "FakeListing.h"

namespace {

std::string Base(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

std::string Normal(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    while (!name.empty() && name[0] == '/') name.erase(0, 1);
    return name;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& word) {
    return std::find(lines.begin(), lines.end(), word) != lines.end();
}

std::string ScriptValue(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& l : lines)
        if (l.rfind(key + " ", 0) == 0) return l.substr(key.size() + 1);
    return {};
}

// Entry names of a listing script, folder included ("docs/b.txt").
struct ScriptEntry {
    std::size_t line;
    std::string name;
};

std::vector<ScriptEntry> Entries(const std::vector<std::string>& lines) {
    std::vector<ScriptEntry> out;
    std::string folder;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.rfind("folder ", 0) == 0) {
            folder = Normal(l.substr(7));
            if (!folder.empty() && folder.back() != '/') folder += '/';
        } else if (l.rfind("file ", 0) == 0) {
            const auto f = fake::Split(l.substr(5), '|');
            if (f.size() >= 4) out.push_back({i, folder + f[3]});
        }
    }
    return out;
}

int Jar(std::vector<std::string> a) {
    if (a.empty()) return fake::BadCommandLine();
    const std::string verb = a[0];
    std::string password;
    std::vector<std::string> rest;
    for (std::size_t i = 1; i < a.size(); ++i) {
        if (a[i] == "-y" || a[i] == "-he") continue;
        if (a[i].rfind("-g", 0) == 0) {
            password = a[i].substr(2);
            continue;
        }
        rest.push_back(a[i]);
    }
    if (rest.empty() || !fake::FileExists(rest[0])) {
        std::printf("ERROR: cannot open archive\n");
        return 3;
    }
    const std::string archive = rest[0];
    std::vector<std::string> script = ReadLines(archive);
    if (ScriptValue(script, "password") != password) {
        std::printf("ERROR: wrong password\n");
        return 4;
    }
    std::printf("JAR32 fake %s %s\n", verb.c_str(), Base(archive).c_str());
    if (verb == "t") {
        int tested = 0;
        for (const ScriptEntry& e : Entries(script)) {
            std::printf("Testing %s  OK\n", e.name.c_str());
            ++tested;
        }
        if (Contains(script, "damaged"))
            std::printf("1 damaged file(s) found\n");
        else
            std::printf("%d file(s) tested\n", tested);
        return 0;
    }
    if (verb == "dc") {
        if (rest.size() != 2) return fake::BadCommandLine();
        std::printf("Deleting chapters %s\n", rest[1].c_str());
        return 0;
    }
    if (verb != "d" && verb != "da") return fake::BadCommandLine();
    bool all = false;
    std::vector<std::string> wanted;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        if (rest[i] == "*.*") {
            all = true;
        } else if (rest[i].rfind("!", 0) == 0) {
            for (const std::string& n : ReadLines(rest[i].substr(1)))
                if (!n.empty()) wanted.push_back(Normal(n));
        } else {
            return fake::BadCommandLine();
        }
    }
    std::vector<bool> drop(script.size(), false);
    for (const ScriptEntry& e : Entries(script))
        if (all || std::find(wanted.begin(), wanted.end(), e.name) != wanted.end()) {
            drop[e.line] = true;
            std::printf("Deleting %s\n", e.name.c_str());
        }
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    for (std::size_t i = 0; i < script.size(); ++i)
        if (!drop[i]) out << script[i] << "\n";
    return 0;
}

int Rkive(const std::vector<std::string>& a) {
    if (a.size() != 2 || a[0] != "-i") return fake::BadCommandLine();
    if (!fake::FileExists(a[1])) {
        std::printf("ERROR: cannot open archive\n");
        return 3;
    }
    const std::vector<std::string> script = ReadLines(a[1]);
    const std::vector<ScriptEntry> entries = Entries(script);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == 0 && Contains(script, "damaged"))
            std::printf("%s fails CRC check\n", entries[i].name.c_str());
        else
            std::printf("%s OK\n", entries[i].name.c_str());
    }
    return 0;
}

// ace32 and rar: "d <switches> <archive> [*.*] @<list>".
int DeleteOnly(const std::string& program, const std::vector<std::string>& a) {
    if (a.empty() || a[0] != "d") return fake::BadCommandLine();
    std::printf("%s fake: deleting\n", program.c_str());
    for (std::size_t i = 1; i < a.size(); ++i)
        if (a[i].rfind("@", 0) == 0)
            for (const std::string& n : ReadLines(a[i].substr(1)))
                if (!n.empty()) std::printf("Deleting %s\n", n.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    fake::RecordArguments(argc, argv);
    const std::string program = Base(argv[0]);
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (program == "jar32") return Jar(a);
    if (program == "rkive") return Rkive(a);
    return DeleteOnly(program, a);
}
