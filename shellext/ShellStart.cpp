/*
 * Writes the shell list of selected paths and starts programs detached from the caller.
 * WriteShellList builds every line in memory and writes them to a fresh mkstemp file in the
 * private temporary folder. It then syncs and closes that file and renames it over
 * ShellListFile(), removing the temporary file on any failure. StartDetached resolves the program
 * with ResolveProgram, prepares argv and the working folder, and forks twice so that the program
 * runs in its own session with no parent waiting on it.
 */
#include "ShellStart.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/PlatformPaths.h"

namespace pellora::shell {
namespace {

// Loops over partial writes and retries a write interrupted by a signal; any other error returns
// false.
bool WriteAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// The program file to run: a name with a slash as it is, a bare name looked up on PATH.
std::string ResolveProgram(const QString& program) {
    const QByteArray name = QFile::encodeName(program);
    if (name.isEmpty()) return {};
    // A name with a slash is used as it stands, provided it is executable.
    if (name.contains('/')) return access(name.constData(), X_OK) == 0 ? name.toStdString() : std::string();
    const char* path = std::getenv("PATH");
    // When PATH is unset, a fixed list of three folders is searched.
    const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The <= lets a trailing colon yield one last empty entry. For "/usr/bin:" the second pass
    // starts at 9, the string's size, and searches ".".
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + name.toStdString();
        struct stat st {};
        // Only a regular, executable file counts, so a folder with the same name is passed over.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

}  // namespace

bool WriteShellList(const QStringList& paths) {
    const QString folder = PrivateTempDir();
    if (folder.isEmpty()) return false;
    QByteArray bytes;
    for (const QString& path : paths) {
        // A skipped path leaves no line. An empty list still produces an empty file.
        if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'))) continue;
        bytes += QFile::encodeName(path);
        bytes += "\r\n";
    }
    QByteArray pattern = QFile::encodeName(folder + QStringLiteral("shell.lst.XXXXXX"));
    // mkstemp fills in the X's in pattern, which then names the temporary file for rename and
    // unlink.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return false;
    // Synced before the rename, so the list is on disk before it takes its final name.
    const bool written = WriteAll(fd, bytes) && fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    const QByteArray target = QFile::encodeName(ShellListFile());
    if (!written || !closed || rename(pattern.constData(), target.constData()) != 0) {
        unlink(pattern.constData());
        return false;
    }
    return true;
}

bool StartDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) {
    const std::string file = ResolveProgram(program);
    if (file.empty()) return false;
    // Everything the child needs is made before fork: after it only plain system calls run.
    std::vector<std::string> words;
    // argv[0] is the program name as given, not the resolved path.
    words.push_back(QFile::encodeName(program).toStdString());
    for (const QString& a : arguments) words.push_back(QFile::encodeName(a).toStdString());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must not change after this loop.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string cwd = QFile::encodeName(workingFolder).toStdString();

    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // The grandchild runs the program, so the caller has no child left to collect.
        const pid_t grandchild = fork();
        // The middle process exits at once, with 0 if the grandchild was created and 1 if not.
        // That status is what the caller gets back.
        if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
        // A new session separates the program from the caller's terminal and process group.
        setsid();
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        // Nothing of the caller's open files reaches the program.
        if (close_range(3, ~0U, 0) != 0)
            for (int fd = 3; fd < 4096; ++fd) ::close(fd);
        execv(file.c_str(), argv.data());
        // Reached only when execv fails. Like a failed chdir, this status belongs to the
        // grandchild and never reaches the caller.
        _exit(127);
    }
    int status = 0;
    // Retries only when interrupted by a signal.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace pellora::shell
