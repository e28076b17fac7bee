/*
 * Helpers for the archiver tests: scratch folders under the build tree, running external programs
 * and capturing their output, reading and comparing file trees, and driving a library object
 * through its command and listing calls. RunTool does the process work and HaveTool is built on
 * it. FileTree feeds TreeDiff, and ReadFile feeds FileTree. RunCommand and ListArchive both load
 * the library if it is not loaded yet. ListArchive follows a fixed order: check the archive, open
 * it, walk the entries with FindFirst and FindNext, then close it.
 */
#include "ZuvTestUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace zuvtest {

std::string CorpusDir() { return pellora::test::CorpusDir().toStdString(); }
std::string LibraryDir() { return std::string(PELLORA_BINARY_DIR) + "/lib/pellora"; }

// mkdtemp replaces the trailing "XXXXXX" in place, so the template is copied into a writable,
// zero-terminated buffer first.
TempDir::TempDir() {
    std::string base = std::string(PELLORA_BINARY_DIR) + "/tests/zuvtmp";
    std::filesystem::create_directories(base);
    std::string templ = base + "/t.XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    fPath = mkdtemp(buf.data());
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(fPath, ec);
}

int RunTool(const std::vector<std::string>& argv, std::string* out, const std::string& cwd) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        // stdout and stderr go into the same pipe, so the caller gets both streams interleaved in
        // one string.
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        close(pipefd[0]);
        close(pipefd[1]);
        // stdin comes from /dev/null, so a tool that asks a question reads end of file instead of
        // waiting.
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        // Exit code 127 reports a failed chdir or exec, the same code a shell uses for a missing
        // command.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent must close its copy of the write end, or read never sees end of file and the loop
    // blocks.
    close(pipefd[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    int status = 0;
    // The output is drained before waitpid, so a child that fills the pipe is not left stuck
    // waiting for the reader.
    waitpid(pid, &status, 0);
    if (out) *out = text;
    // A child killed by a signal has no exit code, so the caller gets -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTool(const std::string& name) {
    std::string out;
    // "command -v" exits 0 only when the shell finds the name, so success means the program is on
    // PATH.
    return RunTool({"sh", "-c", "command -v " + name}, &out) == 0;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// lstat does not follow links, so a dangling symlink counts as existing.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::map<std::string, std::string> FileTree(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        // Folders and symlinks are left out, so a link planted in a tree shows up as a missing
        // file, not as its target's contents.
        if (it->is_regular_file() && !it->is_symlink())
            tree[std::filesystem::relative(it->path(), root).string()] = ReadFile(it->path().string());
    }
    return tree;
}

// Lines come in sorted key order: first entries missing from b or differing, then entries only in
// b.
std::string TreeDiff(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::string diff;
    for (auto& [name, data] : a) {
        auto it = b.find(name);
        if (it == b.end())
            diff += "only in first: " + name + "\n";
        else if (it->second != data)
            diff += "differs: " + name + " (" + std::to_string(data.size()) + " vs " +
                    std::to_string(it->second.size()) + " bytes)\n";
    }
    for (auto& [name, data] : b)
        if (!a.count(name)) diff += "only in second: " + name + "\n";
    return diff;
}

int RunCommand(pellora::TZuvArchive& lib, const std::string& command, std::string* output) {
    if (!lib.IsLoaded()) lib.Load(true);
    // The zero-filled buffer makes the output end at the first byte the library did not write.
    std::vector<char> buffer(65536, 0);
    int rc = lib.Command(nullptr, command.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (output) *output = buffer.data();
    return rc;
}

std::vector<Listed> ListArchive(pellora::TZuvArchive& lib, const std::string& path) {
    if (!lib.IsLoaded()) lib.Load(true);
    std::vector<Listed> result;
    if (!lib.CheckArchive(path.c_str(), 0)) return result;
    // Only the library whose prefix is "Tar" gets the bare path; every other library gets the path
    // in double quotes.
    std::string name = lib.Prefix() == "Tar" ? path : "\"" + path + "\"";
    HARC h = lib.OpenArchive(nullptr, name.c_str(), 0);
    if (!h) return result;
    INDIVIDUALINFO info;
    // The walk stops at the first nonzero result from FindFirst or FindNext.
    for (int rc = lib.FindFirst(h, "*.*", &info); rc == 0; rc = lib.FindNext(h, &info)) {
        Listed l;
        l.name = info.szFileName;
        l.size = info.dwOriginalSize;
        l.packed = info.dwCompressedSize;
        l.ratio = info.wRatio;
        l.attribute = info.szAttribute;
        // strnlen caps the method text at 8 bytes, so a szMode without a terminating zero is still
        // read only within its field.
        l.method = std::string(info.szMode, strnlen(info.szMode, 8));
        l.date = info.wDate;
        l.time = info.wTime;
        result.push_back(l);
    }
    lib.CloseArchive(h);
    return result;
}

}  // namespace zuvtest
