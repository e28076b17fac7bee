// A stand-in for the program, started by the shell extension in tests: it writes what it was
// given (working folder, arguments, the shell list's bytes) to the file named by
// PLR_FAKE_RECORD, which appears complete in one step.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* record = std::getenv("PLR_FAKE_RECORD");
    if (!record) return 1;
    std::ostringstream out;
    char cwd[PATH_MAX] = {};
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
    out << "cwd\t" << cwd << "\n";
    for (int i = 1; i < argc; ++i) out << "arg\t" << argv[i] << "\n";
    if (const char* list = std::getenv("PLR_FAKE_SHELL_LIST")) {
        std::ifstream in(list, std::ios::binary);
        if (in) {
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            out << "list\t" << bytes.size() << "\n" << bytes;
        }
    }
    const std::string temp = std::string(record) + ".part";
    {
        std::ofstream file(temp, std::ios::binary);
        file << out.str();
    }
    return std::rename(temp.c_str(), record) == 0 ? 0 : 1;
}
