// After unpacking: start what the script names, wait for it, then delete what this run unpacked.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Format.h"
#include "Session.h"
#include "Texts.h"

// posix_spawn below hands this process's environment to each started program.
extern char** environ;

namespace dorvex {

namespace {

// Windows quoting rules: double quotes group, nothing else is special. No shell ever sees it.
std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> args;
    std::string current;
    bool quoted = false, any = false;
    for (char c : line) {
        // A quote toggles grouping and marks the word as present, so `a "" b` gives three
        // arguments with an empty middle one. `"x y"` gives one argument, and the quotes never
        // reach it.
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) args.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) args.push_back(current);
    return args;
}

// The ZIP self-extractor's command: the program before the first "|", its arguments after it
// (split as above), every "><" standing for the destination folder. Only that program runs.
std::vector<std::string> ZipCommandArgs(const std::string& command, const std::string& destination) {
    // Each "><" becomes the destination plus "/". The search resumes after the inserted text, so a
    // "><" inside the destination itself is not expanded again. With destination /tmp/d, `setup|-o
    // ><out` gives setup, -o and /tmp/d/out.
    auto expand = [&](std::string text) {
        for (size_t at = text.find("><"); at != std::string::npos; at = text.find("><", at + destination.size() + 1))
            text.replace(at, 2, destination + "/");
        return text;
    };
    size_t bar = command.find('|');
    std::string program = command.substr(0, bar);
    // Strips spaces from both ends, then one pair of surrounding quotes; a program that is empty
    // after this starts nothing.
    while (!program.empty() && (program.back() == ' ' || program.front() == ' '))
        program = program.back() == ' ' ? program.substr(0, program.size() - 1) : program.substr(1);
    if (program.size() >= 2 && program.front() == '"' && program.back() == '"')
        program = program.substr(1, program.size() - 2);
    if (program.empty()) return {};
    std::vector<std::string> args{expand(program)};
    if (bar != std::string::npos)
        for (const std::string& a : SplitCommandLine(command.substr(bar + 1))) args.push_back(expand(a));
    return args;
}

std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t i = 0;
    // PATH is split on ':' and empty components are skipped. The first candidate that passes
    // access(X_OK) wins, and an unset PATH uses the listed default.
    while (i <= dirs.size()) {
        size_t end = dirs.find(':', i);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(i, end - i) + "/" + program;
        if (end > i && access(candidate.c_str(), X_OK) == 0) return candidate;
        i = end + 1;
    }
    return std::string();
}

pid_t Start(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // argv points into `args`, which must outlive the spawn. argv[0] is used as the path with no
    // PATH search, so callers resolve it first.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // glibc reports a program that cannot be executed as a failure of posix_spawn itself.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// True when any process of this user has the file open (the stand-in for "cannot be opened
// exclusively"); a missing file is free.
bool FileInUse(const std::string& path) {
    struct stat target;
    if (stat(path.c_str(), &target) != 0) return false;
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    bool used = false;
    while (dirent* p = readdir(proc)) {
        if (used) break;
        // Only entries of /proc starting with a digit are taken as processes.
        if (p->d_name[0] < '0' || p->d_name[0] > '9') continue;
        std::string fdDir = std::string("/proc/") + p->d_name + "/fd";
        DIR* fds = opendir(fdDir.c_str());
        if (!fds) continue;
        while (dirent* f = readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            struct stat st;
            // stat follows each fd link to the file it names, which is compared by device and
            // inode; process folders that cannot be opened are skipped.
            if (stat((fdDir + "/" + f->d_name).c_str(), &st) == 0 && st.st_dev == target.st_dev &&
                st.st_ino == target.st_ino) {
                used = true;
                break;
            }
        }
        closedir(fds);
    }
    closedir(proc);
    return used;
}

}  // namespace

void Session::RunStep(Prompts& prompts) {
    prompts_ = &prompts;
    // state_ stays working for the whole step and becomes runFinished at its end, also after a
    // failure or a break.
    state_ = ExtractionState::working;
    std::vector<pid_t> waitSet;
    bool failed = false;
    for (const RunEntry& entry : script_.runs) {
        AppendLog(Format(texts::kLogRunning, entry.text.c_str()));
        std::vector<std::string> args;
        std::string shown = entry.text;
        if (entry.kind == RunKind::open || entry.kind == RunKind::openDel) {
            // The program associated with the document is the desktop's opener.
            std::string opener = FindOnPath("xdg-open");
            // Without xdg-open on the path, args stay empty and the entry fails as not runnable.
            if (!opener.empty()) args = {opener, entry.text};
            shown = opener.empty() ? entry.text : opener + " " + entry.text;
        } else {
            args = entry.kind == RunKind::zipCommand ? ZipCommandArgs(entry.text, target_.Folder())
                                                     : SplitCommandLine(entry.text);
            // A bare program name is looked for first as a regular, non-link file in the
            // destination folder, then on PATH; names containing '/' are used as given.
            if (!args.empty() && args[0].find('/') == std::string::npos) {
                // Like the Windows loader: the program unpacked here first, then the search path.
                struct stat st;
                if (fstatat(target_.Fd(), args[0].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                    args[0] = "./" + args[0];
                else if (std::string found = FindOnPath(args[0]); !found.empty())
                    args[0] = found;
            }
            if (!args.empty()) {
                // A program this run unpacked is made executable; cabinets carry no such bit.
                std::string rel = args[0].rfind("./", 0) == 0 ? args[0].substr(2) : std::string();
                // rel is the path inside the destination, taken from a "./" prefix or from an
                // absolute path under the folder; only an exact match in unpackedFiles_ is
                // changed.
                if (args[0].rfind(target_.Folder() + "/", 0) == 0) rel = args[0].substr(target_.Folder().size() + 1);
                for (const auto& f : unpackedFiles_)
                    if (f == rel) {
                        struct stat st;
                        // Adds execute permission for each class that may read, so 0644 becomes
                        // 0755 and 0640 becomes 0750.
                        if (fstatat(target_.Fd(), rel.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                            fchmodat(target_.Fd(), rel.c_str(), st.st_mode | ((st.st_mode & 0444) >> 2),
                                     AT_SYMLINK_NOFOLLOW);
                    }
            }
        }
        pid_t pid = args.empty() ? -1 : Start(args);
        // The first run that cannot start stops the remaining runs and skips both waiting and
        // deletion.
        if (pid < 0) {
            prompts.Message(Icon::error, Format(texts::kErrorRunning, shown.c_str()));
            failed = true;
            break;
        }
        AppendLog(texts::kLogOk);
        // Only the run-and-delete kinds are waited for; other programs are left running.
        if (entry.kind == RunKind::openDel || entry.kind == RunKind::runDel) waitSet.push_back(pid);
    }

    if (!failed && script_.DeleteAfter()) {
        AppendLog(texts::kLogWaiting);
        bool broken = false;
        for (;;) {
            // CheckBreak returning false means the user broke off, and nothing is then deleted.
            if (!CheckBreak(1)) {
                broken = true;
                break;
            }
            bool running = false;
            for (pid_t& pid : waitSet) {
                if (pid <= 0) continue;
                int status;
                // WNOHANG polls without blocking, and a reaped child is set to 0 so it is not
                // asked again.
                if (waitpid(pid, &status, WNOHANG) == pid)
                    pid = 0;
                else
                    running = true;
            }
            prompts.Pump(0.1);
            // Files named in script_.waits are checked only once every waited program has exited;
            // relative names are taken inside the destination folder.
            if (running) continue;
            bool busy = false;
            for (const std::string& name : script_.waits) {
                std::string full = name.empty() || name[0] != '/' ? target_.Folder() + "/" + name : name;
                if (FileInUse(full)) busy = true;
            }
            if (!busy) break;
        }
        if (!broken) {
            // Deletion goes in the reverse of the recorded order. Absolute paths are tried first
            // as an empty folder, then as a file; relative ones go through target_.Remove.
            for (auto it = deletion_.rbegin(); it != deletion_.rend(); ++it) {
                if (it->absolute) {
                    if (rmdir(it->path.c_str()) != 0) unlink(it->path.c_str());
                } else {
                    target_.Remove(it->path);
                }
            }
        }
    }
    state_ = ExtractionState::runFinished;
}

}  // namespace dorvex
