/*
 * Test helpers that locate the child executable, poll a condition with a deadline, read /proc to
 * count zombie children, check process liveness and count open descriptors, and write files with
 * set permissions. The /proc readers parse each stat line after its last closing parenthesis. The
 * two guard classes restore the prior environment variable or working directory in their
 * destructors.
 */
#pragma once
// Helpers shared by the runner tests: the test child, temporary folders, zombie checks.
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace runner_test {

// The path comes from the RUNNER_CHILD_PATH macro, which must be defined when this header is
// compiled.
inline QString ChildPath() { return QStringLiteral(RUNNER_CHILD_PATH); }
inline QString ChildDir() { return QFileInfo(ChildPath()).absolutePath(); }

// Polls every 10 ms until cond returns true or timeoutMs elapses; the final check after the loop
// means a zero or negative timeout still evaluates cond once.
inline bool WaitFor(const std::function<bool()>& cond, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

// Children of this process that are zombies (ended, not reaped).
inline int ZombieChildren() {
    int count = 0;
    const pid_t self = ::getpid();
    DIR* d = ::opendir("/proc");
    // An unreadable /proc yields zero, which callers cannot tell apart from having no zombies.
    if (!d) return 0;
    while (dirent* e = ::readdir(d)) {
        // Only entries starting with a digit are process directories; names such as self are
        // skipped.
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::ifstream f(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        if (!std::getline(f, line)) continue;
        // A stat line reads pid (comm) state ppid, so the state is two characters past the last
        // parenthesis and the ppid starts four past it; for "12 (a b) Z 34" close is 7, the state
        // is line[9] and the ppid parses from index 11.
        const auto close = line.rfind(')');
        if (close == std::string::npos || close + 4 > line.size()) continue;
        const char state = line[close + 2];
        const long ppid = std::strtol(line.c_str() + close + 4, nullptr, 10);
        if (ppid == self && state == 'Z') ++count;
    }
    ::closedir(d);
    return count;
}

inline bool ProcessAlive(pid_t pid) {
    if (pid <= 0) return false;
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(f, line)) return false;
    const auto close = line.rfind(')');
    // A zombie has ended even though its entry remains, so it counts as not alive; a missing entry
    // also means not alive.
    return close != std::string::npos && line[close + 2] != 'Z';
}

inline void WriteFile(const QString& path, const QByteArray& data, bool executable) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(data);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), executable ? 0755 : 0644);
}

inline int OpenFdCount() {
    int n = 0;
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return -1;
    while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') ++n;
    ::closedir(d);
    // Subtracts one because readdir also lists the descriptor that opendir holds; -1 is returned
    // only when the directory cannot be opened.
    return n - 1;  // the directory's own descriptor
}

// Sets an environment variable for the lifetime of the object.
class EnvGuard {
public:
    // A null value unsets the variable instead of setting it; the earlier value, if any, is saved
    // first so the destructor can restore it.
    EnvGuard(const char* name, const QByteArray* value) : m_name(name) {
        const char* old = ::getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        if (value)
            ::setenv(name, value->constData(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvGuard() {
        if (m_had)
            ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

// Changes the current directory for the lifetime of the object and returns to the previous one on
// destruction.
class CwdGuard {
public:
    explicit CwdGuard(const QString& dir) : m_old(QDir::currentPath()) { QDir::setCurrent(dir); }
    ~CwdGuard() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

}  // namespace runner_test
