// Fake add runs of jar32, ace32, rar and rkive, built once per name into fakes/add/. Each
// records its arguments (PLR_FAKE_ARGS), finds the archive and the list file its command line
// names, and writes the archive: a first line naming the program, then every listed name. The
// list names are taken relative to the current folder, as the real archivers take them; a
// missing one is reported. A self-extractor switch writes the archive as ".exe".
// PLR_FAKE_ADD=fail writes nothing and says so.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "FakeListing.h"

namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string WithExtension(const std::string& path, const std::string& extension) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const std::string base =
        (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? path.substr(0, dot) : path;
    return base + extension;
}

}  // namespace

int main(int argc, char** argv) {
    fake::RecordArguments(argc, argv);
    std::string program = argv[0];
    program = program.substr(program.find_last_of('/') + 1);
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string verb, archive, list;
    bool sfx = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (StartsWith(a, "-sfx")) sfx = true;
        if (program == "jar32") {
            if (verb.empty() && !StartsWith(a, "-"))
                verb = a;
            else if (a == "-jr" && i > 0)
                archive = args[i - 1];
            else if (StartsWith(a, "!"))
                list = a.substr(1);
        } else if (program == "rkive") {
            if (i == 0)
                verb = a;
            else if (StartsWith(a, "@") && i > 0) {
                list = a.substr(1);
                archive = args[i - 1];
            }
        } else {
            if (verb.empty() && !StartsWith(a, "-"))
                verb = a;
            else if (StartsWith(a, "@") && i > 0) {
                list = a.substr(1);
                archive = args[i - 1];
            }
        }
    }
    const bool knownVerb = program == "rkive" ? verb == "-c"
                                              : (verb == "a" || verb == "m" || verb == "f" || verb == "u" ||
                                                 (program == "jar32" && verb == "ac"));
    if (!knownVerb || archive.empty() || list.empty()) return fake::BadCommandLine();
    std::printf("%s fake: adding to %s\n", program.c_str(), archive.c_str());
    const char* mode = std::getenv("PLR_FAKE_ADD");
    if (mode && std::strcmp(mode, "fail") == 0) {
        std::printf("ERROR: cannot create the archive\n");
        return 3;
    }
    std::ifstream in(list, std::ios::binary);
    if (!in) {
        std::printf("ERROR: cannot open the list file %s\n", list.c_str());
        return 2;
    }
    const std::string target = sfx ? WithExtension(archive, ".exe") : archive;
    std::ofstream out(target, std::ios::binary);
    out << "PLRFAKE " << program << "\n";
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        out << line << "\n";
        const bool wildcard = line.find_first_of("*?") != std::string::npos;
        if (!wildcard && !fake::FileExists(line))
            std::printf("WARNING: not found %s\n", line.c_str());
        else
            std::printf("Adding %s\n", line.c_str());
    }
    return 0;
}
