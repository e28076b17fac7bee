// Fake repair runs of jar32 ("rh <archive>"), ace32 ("r <archive>") and rar ("r <archive>"),
// built once per name into fakes/recover/. Each records its arguments (PLR_FAKE_ARGS) and
// writes a copy of the archive under the name its archiver gives a repaired copy, in the
// current folder: "$recover.j", "Repaired.ace" or "fixed." + the archive's file name.
// PLR_FAKE_REPAIR=fail makes it write nothing and say so.
#include <cstring>
#include <fstream>

#include "FakeListing.h"

int main(int argc, char** argv) {
    fake::RecordArguments(argc, argv);
    std::string program = argv[0];
    program = program.substr(program.find_last_of('/') + 1);
    const std::string verb = program == "jar32" ? "rh" : "r";
    if (argc != 3 || argv[1] != verb) return fake::BadCommandLine();
    const std::string archive = argv[2];
    const std::string base = archive.substr(archive.find_last_of('/') + 1);
    std::string repaired;
    if (program == "jar32")
        repaired = "$recover.j";
    else if (program == "ace32")
        repaired = "Repaired.ace";
    else
        repaired = "fixed." + base;

    std::printf("%s fake: repairing %s\n", program.c_str(), archive.c_str());
    const char* mode = std::getenv("PLR_FAKE_REPAIR");
    if (mode && std::strcmp(mode, "fail") == 0) {
        std::printf("Archive is damaged beyond repair\n");
        return 3;
    }
    std::ifstream in(archive, std::ios::binary);
    if (!in) {
        std::printf("Cannot open %s\n", archive.c_str());
        return 2;
    }
    std::ofstream out(repaired, std::ios::binary);
    out << in.rdbuf();
    std::printf("Repaired archive written: %s\n", repaired.c_str());
    return 0;
}
