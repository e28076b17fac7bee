#pragma once
// Helpers of the common-archiver tests: temporary folders, running real tools, file trees.
#include <map>
#include <string>
#include <vector>

#include "ZuvArcs.h"
#include "support/Corpus.h"

namespace zuvtest {

// The corpus folder (see support/Corpus.h); a test names its files in PELLORA_REQUIRE_CORPUS first.
std::string CorpusDir();
std::string LibraryDir();  // where the build puts libplr_*.so

// A fresh folder removed with its contents at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return fPath; }
    std::string operator/(const std::string& name) const { return fPath + "/" + name; }

private:
    std::string fPath;
};

// Runs a program with arguments (no shell) in `cwd`; returns the exit code, output in `out`.
int RunTool(const std::vector<std::string>& argv, std::string* out = nullptr, const std::string& cwd = {});
bool HaveTool(const std::string& name);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
bool Exists(const std::string& path);

// Relative path -> content of every regular file below `root`.
std::map<std::string, std::string> FileTree(const std::string& root);

// Empty when both trees hold the same files with the same contents; else what differs.
std::string TreeDiff(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b);

// Runs the library's command entry; returns its result and the output text.
int RunCommand(pellora::TZuvArchive& lib, const std::string& command, std::string* output = nullptr);

struct Listed {
    std::string name;
    std::uint32_t size = 0, packed = 0;
    int ratio = 0;
    std::string attribute, method;
    std::uint16_t date = 0, time = 0;
};
// Lists through CheckArchive / OpenArchive / FindFirst / FindNext / CloseArchive.
std::vector<Listed> ListArchive(pellora::TZuvArchive& lib, const std::string& path);

}  // namespace zuvtest
