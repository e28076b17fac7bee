// Fake runs of the archive-changing commands, built once per name into fakes/change/:
//   jar32 y <archive> <switches...>       copies the archive with new settings (rewrites it)
//   jar32 cfg <path>                      writes the default configuration file
//   ace32 [s] [k] [rr] -y <archive>       changes the archive; with "s" writes <archive>.exe
//   rar srar.sfx <archive> -z<script>     writes <archive>.exe; the script is copied to the file
//                                         PLR_FAKE_COMMENT names (the caller deletes its own)
// Each records its arguments (PLR_FAKE_ARGS). PLR_FAKE_FAIL=1 makes it write nothing and print
// an error line.
#include <cstring>
#include <fstream>

#include "FakeListing.h"

namespace {

std::string WithExe(const std::string& archive) {
    const size_t slash = archive.find_last_of('/');
    const size_t dot = archive.find_last_of('.');
    const std::string stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? archive.substr(0, dot) : archive;
    return stem + ".exe";
}

bool Copy(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << bytes;
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    fake::RecordArguments(argc, argv);
    std::string program = argv[0];
    program = program.substr(program.find_last_of('/') + 1);
    const char* fail = std::getenv("PLR_FAKE_FAIL");
    if (fail && std::strcmp(fail, "1") == 0) {
        std::printf("%s fake\nERROR: archive cannot be changed\n", program.c_str());
        return 3;
    }
    if (program == "jar32") {
        if (argc == 3 && std::strcmp(argv[1], "cfg") == 0) {
            std::ofstream out(argv[2], std::ios::binary);
            out << "; default jar32 configuration\r\n";
            std::printf("Configuration file written: %s\n", argv[2]);
            return 0;
        }
        if (argc < 4 || std::strcmp(argv[1], "y") != 0) return fake::BadCommandLine();
        if (!Copy(argv[2], argv[2])) {
            std::printf("Cannot open %s\n", argv[2]);
            return 2;
        }
        std::printf("Archive copied with new settings: %s\n", argv[2]);
        return 0;
    }
    if (program == "ace32") {
        if (argc < 3) return fake::BadCommandLine();
        const std::string archive = argv[argc - 1];
        bool sfx = false;
        for (int i = 1; i < argc - 1; ++i)
            if (std::strcmp(argv[i], "s") == 0) sfx = true;
        if (sfx && !Copy(archive, WithExe(archive))) return 2;
        std::printf("Archive changed: %s\n", archive.c_str());
        return 0;
    }
    // rar
    if (argc != 4 || std::strcmp(argv[1], "srar.sfx") != 0 || std::strncmp(argv[3], "-z", 2) != 0)
        return fake::BadCommandLine();
    if (const char* keep = std::getenv("PLR_FAKE_COMMENT")) Copy(argv[3] + 2, keep);
    if (!Copy(argv[2], WithExe(argv[2]))) return 2;
    std::printf("Creating SFX %s\nDone\n", WithExe(argv[2]).c_str());
    return 0;
}
