// TRunProcess on POSIX: argument vectors, one pipe, process groups.
#include "wexeclib.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pellora {

namespace {

constexpr std::int64_t kMs = 1000000;            // nanoseconds per millisecond
constexpr std::int64_t kPollTickNs = 100 * kMs;  // the 100 ms poll
constexpr int kReadChunk = 1024;                 // reads of at most 1024 bytes (the default)
constexpr int kMaxReadSize = 1 << 20;
constexpr const char* kConsoleTitle = "DOSPlr";

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QByteArray Bytes(const QString& s) { return QFile::encodeName(s); }

bool IsExecutableFile(const QString& path) {
    const QByteArray p = Bytes(path);
    struct stat st {};
    if (::stat(p.constData(), &st) != 0) return false;
    return S_ISREG(st.st_mode) && ::access(p.constData(), X_OK) == 0;
}

// ---- The running console program (target of CancelConsoleRun) -------------------------------
// Never destroyed: background reapers may still use it while the program ends.
struct ConsoleRegistry {
    std::mutex mutex;
    pid_t pid = 0;  // leader of the group; the group id equals it
};

ConsoleRegistry& Registry() {
    static ConsoleRegistry* registry = new ConsoleRegistry;
    return *registry;
}

void RegisterConsole(pid_t pid) {
    std::lock_guard<std::mutex> lock(Registry().mutex);
    Registry().pid = pid;
}

std::atomic<bool> g_pidfdEnabled{true};

int OpenPidfd(pid_t pid) {
    if (!g_pidfdEnabled.load()) return -1;
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#else
    (void)pid;
#endif
    return -1;
}

// True when the child has ended (it is not reaped by this test).
bool HasExited(pid_t pid) {
    siginfo_t si;
    std::memset(&si, 0, sizeof si);
    for (;;) {
        if (::waitid(P_PID, static_cast<id_t>(pid), &si, WEXITED | WNOHANG | WNOWAIT) == 0) return si.si_pid == pid;
        if (errno == EINTR) continue;
        return errno == ECHILD;  // already gone
    }
}

// Unregisters and reaps an ended child. Under the registry lock, so that CancelConsoleRun never
// signals a process group whose leader has been reaped (its id could be reused).
void ReapEnded(pid_t pid) {
    std::lock_guard<std::mutex> lock(Registry().mutex);
    if (Registry().pid == pid) Registry().pid = 0;
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// A program whose wait was abandoned (UseWait off, aborted wait, exception) keeps running; a
// background thread drains its pipe (so it neither blocks nor dies of SIGPIPE, as a Windows
// program writing into a closed pipe would not) and reaps it when it ends: no zombies.
void ReapInBackground(pid_t pid, int pidfd, int drainFd) {
    auto work = [pid, pidfd, drainFd]() mutable {
        bool reaped = false;
        char buf[4096];
        while (!reaped || drainFd >= 0) {
            pollfd fds[2];
            int n = 0, pi = -1, di = -1;
            if (!reaped && pidfd >= 0) {
                fds[n] = {pidfd, POLLIN, 0};
                pi = n++;
            }
            if (drainFd >= 0) {
                fds[n] = {drainFd, POLLIN, 0};
                di = n++;
            }
            const int timeout = (!reaped && pidfd < 0) ? 100 : -1;
            const int r = ::poll(n ? fds : nullptr, static_cast<nfds_t>(n), timeout);
            if (r < 0 && errno != EINTR) {
                ::usleep(100000);
            }
            if (!reaped && (pidfd < 0 || (pi >= 0 && fds[pi].revents)) && HasExited(pid)) {
                ReapEnded(pid);
                reaped = true;
            }
            if (di >= 0 && fds[di].revents) {
                const ssize_t k = ::read(drainFd, buf, sizeof buf);
                if (k == 0 || (k < 0 && errno != EINTR && errno != EAGAIN)) {
                    ::close(drainFd);
                    drainFd = -1;
                }
            }
        }
        if (pidfd >= 0) ::close(pidfd);
    };
    try {
        std::thread(std::move(work)).detach();
    } catch (...) {
        // No thread: reap now if possible; the descriptors are closed either way.
        if (drainFd >= 0) ::close(drainFd);
        if (pidfd >= 0) ::close(pidfd);
        if (HasExited(pid)) ReapEnded(pid);
    }
}

// ---- Command-line words -----------------------------------------------------------------------
struct Word {
    QString value;
    int begin = 0;  // first character of the word in the command line
    int end = 0;    // one past its last character
};

std::vector<Word> SplitWords(const QString& s) {
    std::vector<Word> words;
    Word cur;
    bool inWord = false, inQuote = false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == u'"') {
            if (!inWord) {
                cur = Word{};
                cur.begin = i;
                inWord = true;
            }
            inQuote = !inQuote;
            continue;
        }
        if ((c == u' ' || c == u'\t') && !inQuote) {
            if (inWord) {
                cur.end = i;
                words.push_back(cur);
                inWord = false;
            }
            continue;
        }
        if (!inWord) {
            cur = Word{};
            cur.begin = i;
            inWord = true;
        }
        cur.value.append(c);
    }
    if (inWord) {
        cur.end = static_cast<int>(s.size());
        words.push_back(cur);
    }
    return words;
}

QString JoinForDisplay(const QStringList& args) {
    QString out;
    for (const QString& a : args) {
        if (!out.isEmpty()) out += u' ';
        if (a.isEmpty() || a.contains(u' ') || a.contains(u'\t'))
            out += u'"' + a + u'"';
        else
            out += a;
    }
    return out;
}

bool HasExtension(const QString& name) {
    const int dot = static_cast<int>(name.lastIndexOf(u'.'));
    const int slash = static_cast<int>(name.lastIndexOf(u'/'));
    return dot >= 0 && dot > slash;
}

// The child's environment: ours, with the time zone named when it is not set. Without TZ the C
// library checks /etc/localtime again for every time it converts (two file checks per entry a
// console archiver lists, most of `7za l`'s time on a large archive); naming the same file, in
// the form that means "this file", gives the same zone and reads it once.
std::vector<char*> ChildEnvironment() {
    std::vector<char*> env;
    bool hasTz = false;
    for (char** e = environ; *e; ++e) {
        hasTz |= std::strncmp(*e, "TZ=", 3) == 0;
        env.push_back(*e);
    }
    static char localTime[] = "TZ=:/etc/localtime";
    if (!hasTz && ::access("/etc/localtime", R_OK) == 0) env.push_back(localTime);
    env.push_back(nullptr);
    return env;
}

// Spawns argv directly (no shell). Every run gets a process group of its own (the console of its
// own of the reference), standard input from /dev/null (no console input reaches it; a program
// in a background group must not stop on reading the terminal) and default signal handling.
// outFd >= 0: standard output and standard error go there. Returns 0 or an errno value.
int Spawn(const QStringList& argv, int outFd, pid_t* pid) {
    std::vector<QByteArray> store;
    store.reserve(static_cast<std::size_t>(argv.size()));
    for (const QString& a : argv) store.push_back(Bytes(a));
    std::vector<char*> cargv;
    for (QByteArray& b : store) cargv.push_back(b.data());
    cargv.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawnattr_t attr;
    if (int e = posix_spawn_file_actions_init(&fa)) return e;
    if (int e = posix_spawnattr_init(&attr)) {
        posix_spawn_file_actions_destroy(&fa);
        return e;
    }
    int err = posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (!err && outFd >= 0) err = posix_spawn_file_actions_adddup2(&fa, outFd, 1);
    if (!err && outFd >= 0) err = posix_spawn_file_actions_adddup2(&fa, outFd, 2);

    sigset_t def, mask;
    sigemptyset(&def);
    for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU, SIGUSR1, SIGUSR2,
                  SIGALRM, SIGXFSZ})
        sigaddset(&def, s);
    sigemptyset(&mask);
    if (!err) err = posix_spawnattr_setsigdefault(&attr, &def);
    if (!err) err = posix_spawnattr_setsigmask(&attr, &mask);
    if (!err) err = posix_spawnattr_setpgroup(&attr, 0);
    if (!err)
        err = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> env = ChildEnvironment();
    if (!err) err = ::posix_spawn(pid, cargv[0], &fa, &attr, cargv.data(), env.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    return err;
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

// ---- Free functions ---------------------------------------------------------------------------

bool CancelConsoleRun() {
    std::lock_guard<std::mutex> lock(Registry().mutex);
    const pid_t pid = Registry().pid;
    if (pid <= 0) return false;
    ::kill(-pid, SIGINT);
    return true;
}

QStringList SplitCommandLine(const QString& commandLine) {
    QStringList out;
    for (const Word& w : SplitWords(commandLine)) out.push_back(w.value);
    return out;
}

QString MaskPasswordSwitches(const QString& commandLine) {
    static const char* const kPrefixes[] = {"-hp", "-jg", "-p", "-P", "-g", "-K"};
    const std::vector<Word> words = SplitWords(commandLine);
    QString out;
    int pos = 0;
    for (const Word& w : words) {
        for (const char* prefix : kPrefixes) {
            const QLatin1StringView p(prefix);
            if (w.value.startsWith(p) && w.value.size() > p.size()) {
                out += QStringView(commandLine).mid(pos, w.begin - pos);
                out += p;
                out += u"***";
                pos = w.end;
                break;
            }
        }
    }
    out += QStringView(commandLine).mid(pos);
    return out;
}

QString MaskPasswordSwitches(const QString& commandLine, const QStringList& secrets) {
    QString text = commandLine;
    QStringList ordered = secrets;  // longest first, so that no part of a longer one survives
    std::sort(ordered.begin(), ordered.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& secret : ordered)
        if (!secret.isEmpty()) text.replace(secret, QStringLiteral("***"));
    return MaskPasswordSwitches(text);
}

namespace wexec_detail {

void SetPidfdEnabled(bool enabled) { g_pidfdEnabled.store(enabled); }

QString ProgramDir() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    const QString exe = QFile::decodeName(QByteArray(buf, static_cast<int>(n)));
    const int slash = static_cast<int>(exe.lastIndexOf(u'/'));
    return slash > 0 ? exe.left(slash) : QStringLiteral("/");
}

QString SearchProgram(const QString& name, bool preferExe, const QString& programDir, const QString& pathValue) {
    if (name.isEmpty()) return {};
    QStringList dirs;
    dirs << programDir;
    dirs << pathValue.split(u':');

    QStringList candidates;
    if (HasExtension(name)) {
        candidates << name;
    } else {
        // Where extensions mean nothing the bare name comes first, then the Windows forms
        // (upper case as written, then lower case).
        const char* const order[] = {".COM", ".EXE", ".BAT"};
        const char* const orderExe[] = {".EXE", ".COM", ".BAT"};
        candidates << name;
        for (const char* ext : preferExe ? orderExe : order) {
            candidates << name + QLatin1StringView(ext);
            candidates << name + QLatin1StringView(ext).toString().toLower();
        }
    }
    const bool absolute = name.startsWith(u'/');
    for (const QString& cand : candidates) {
        if (IsExecutableFile(cand)) return cand;  // relative to the current folder
        if (absolute) continue;
        for (const QString& dir : dirs) {
            if (dir.isEmpty()) continue;
            const QString built = dir.endsWith(u'/') ? dir + cand : dir + u'/' + cand;
            if (IsExecutableFile(built)) return built;
        }
    }
    return {};
}

QStringList TerminalCommand(const QStringList& programArgv) {
    const QString display = TRunProcess::GetEnvVar(QStringLiteral("DISPLAY"));
    const QString wayland = TRunProcess::GetEnvVar(QStringLiteral("WAYLAND_DISPLAY"));
    if (display.isEmpty() && wayland.isEmpty()) return {};
    const QStringList path = TRunProcess::GetEnvVar(QStringLiteral("PATH")).split(u':');
    const char* const emulators[] = {"x-terminal-emulator", "konsole", "gnome-terminal", "xfce4-terminal", "xterm"};
    for (const char* emu : emulators) {
        QString found;
        for (const QString& dir : path) {
            if (dir.isEmpty()) continue;
            const QString built = (dir.endsWith(u'/') ? dir : dir + u'/') + QLatin1StringView(emu);
            if (IsExecutableFile(built)) {
                found = built;
                break;
            }
        }
        if (found.isEmpty()) continue;
        const QString e = QLatin1StringView(emu);
        QStringList cmd{found};
        const QString title = QLatin1StringView(kConsoleTitle);
        if (e == u"konsole")
            cmd << QStringLiteral("-p") << QStringLiteral("tabtitle=") + title << QStringLiteral("-e");
        else if (e == u"gnome-terminal")
            cmd << QStringLiteral("--wait") << QStringLiteral("--");
        else if (e == u"xfce4-terminal")
            cmd << QStringLiteral("--disable-server") << QStringLiteral("-T") << title << QStringLiteral("-x");
        else
            cmd << QStringLiteral("-T") << title << QStringLiteral("-e");  // x-terminal-emulator, xterm
        cmd << programArgv;
        return cmd;
    }
    return {};
}

}  // namespace wexec_detail

// ---- TRunProcess --------------------------------------------------------------------------------

struct TRunProcess::RunState {
    bool capture = false;
    bool started = false;
    bool reaped = false;
    pid_t pid = 0;
    int pidfd = -1;
    int readFd = -1;
    int writeDup = -1;
};

TRunProcess::TRunProcess() = default;

TRunProcess::~TRunProcess() = default;

void TRunProcess::SetPump(TPump pump, int intervalMs) {
    m_pump = std::move(pump);
    m_pumpIntervalMs = std::max(1, intervalMs);
}

void TRunProcess::PumpNow() {
    m_lastPumpNs = NowNs();
    if (m_pump) m_pump();
}

void TRunProcess::MaybePump() {
    if (m_pump && NowNs() - m_lastPumpNs >= m_pumpIntervalMs * kMs) PumpNow();
}

QString TRunProcess::GetEnvVar(const QString& name) {
    const char* v = ::getenv(name.toLocal8Bit().constData());
    return v ? QString::fromLocal8Bit(v) : QString();
}

QString TRunProcess::FindProgramFile(const QString& name, bool preferExe) {
    if (name.isEmpty()) return {};
    QString n = name;
    const int blank = static_cast<int>(n.indexOf(u' '));
    if (blank >= 0) n = n.left(blank);  // no quoting is understood here
    return wexec_detail::SearchProgram(n, preferExe, wexec_detail::ProgramDir(), GetEnvVar(QStringLiteral("PATH")));
}

void TRunProcess::DoError(const QString& msg) {
    if (OnError) OnError(this, msg);
}

void TRunProcess::DoDebug(const QString& msg) {
    if (OnDebug) OnDebug(this, msg);
}

bool TRunProcess::DoTaskSwitch() { return OnTaskSwitch ? OnTaskSwitch(this) : true; }

void TRunProcess::DoRedirectChar(char ch) {
    if (OnRedirectChar) OnRedirectChar(this, ch);
}

bool TRunProcess::DoComplete() { return OnComplete ? OnComplete(this) : false; }

void TRunProcess::DoRedirectChars(const char* data, std::size_t count) {
    if (OnRedirectChars) {
        OnRedirectChars(this, data, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) DoRedirectChar(data[i]);
}

// Reads what the pipe holds. Each piece of at most 1024 bytes is announced by its debug text
// and delivered in order, as a read of at most 1024 bytes is; the system read itself
// takes ReadSize bytes at most (1024 unless changed, see wexeclib.h).
// bounded: return to the wait loop after about 50 ms; limit >= 0: read at most limit bytes.
// Returns false when a read reported the end of the pipe.
bool TRunProcess::DrainPipe(int fd, bool bounded, long long limit) {
    const int readSize = std::clamp(ReadSize, 1, kMaxReadSize);
    char stackBuf[kReadChunk];
    std::vector<char> heapBuf;
    char* buf = stackBuf;
    if (readSize > kReadChunk) {
        heapBuf.resize(static_cast<std::size_t>(readSize));
        buf = heapBuf.data();
    }
    static const QString kFullPiece = QStringLiteral("Flush Redirection (bytes: %1)").arg(kReadChunk);
    const std::int64_t budgetEnd = bounded ? NowNs() + 50 * kMs : 0;
    int failures = 0;
    while (limit != 0) {
        int avail = 0;
        if (::ioctl(fd, FIONREAD, &avail) != 0 || avail <= 0) break;  // the peek
        while (avail > 0 && limit != 0) {
            int n = std::min(avail, readSize);
            if (limit > 0 && n > limit) n = static_cast<int>(limit);
            if (n <= kReadChunk)  // announced before the read, as the reference does
                DoDebug(n == kReadChunk ? kFullPiece
                                        : QStringLiteral("Flush Redirection (bytes: ") + QString::number(n) + u')');
            const ssize_t r = ::read(fd, buf, static_cast<std::size_t>(n));
            if (r < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                if (++failures > 3) return true;
                break;  // a failed read ends nothing by itself; the next peek decides
            }
            if (r == 0) return false;
            failures = 0;
            avail -= static_cast<int>(r);
            if (limit > 0) limit -= r;
            if (n <= kReadChunk) {
                DoRedirectChars(buf, static_cast<std::size_t>(r));
                MaybePump();
                if (AbortRequested) return true;
                continue;
            }
            // A larger read: the same texts and deliveries as reads of at most 1024 bytes.
            for (ssize_t off = 0; off < r; off += kReadChunk) {
                const int piece = static_cast<int>(std::min<ssize_t>(kReadChunk, r - off));
                DoDebug(piece == kReadChunk
                            ? kFullPiece
                            : QStringLiteral("Flush Redirection (bytes: ") + QString::number(piece) + u')');
                DoRedirectChars(buf + off, static_cast<std::size_t>(piece));
                MaybePump();
                if (AbortRequested) return true;  // the rest counts as left in the pipe
            }
        }
        if (bounded && NowNs() >= budgetEnd) break;
    }
    return true;
}

void TRunProcess::FlushRedirection() {
    if (m_readFd < 0) return;
    DrainPipe(m_readFd, false, -1);
}

bool TRunProcess::Execute() {
    if (m_running) {  // one set of handles per component: no second run from inside an event
        LastError = EBUSY;
        DoError(QStringLiteral("Process already running"));
        return false;
    }
    if (Command.isEmpty() && ArgumentVector.isEmpty()) {
        LastError = 87;
        DoError(QStringLiteral("Process Command Empty"));
        return false;
    }

    // Argument vector and the command line as texts show it (password switches masked).
    const QString shownCommand =
        MaskPasswordSwitches(Command.isEmpty() ? JoinForDisplay(ArgumentVector) : Command, MaskTexts);
    QStringList argv;
    QString rest;
    if (ArgumentVector.isEmpty()) {
        const std::vector<Word> words = SplitWords(Command);
        for (const Word& w : words) argv << w.value;
        if (!words.empty()) rest = Command.mid(words.front().end);
    } else {
        argv = ArgumentVector;
        if (argv.size() > 1) rest = u' ' + JoinForDisplay(argv.mid(1));
    }
    const QString full = argv.isEmpty() ? QString()
                                        : wexec_detail::SearchProgram(argv.front(), true, wexec_detail::ProgramDir(),
                                                                      GetEnvVar(QStringLiteral("PATH")));
    if (full.isEmpty()) {
        LastError = 2;
        DoError(QStringLiteral("Process not found: \"%1\"").arg(shownCommand));
        return false;
    }
    DoDebug(QStringLiteral("Process Full File Name: ") + MaskPasswordSwitches(full, MaskTexts));
    argv.front() = full;
    const QString commandLine = MaskPasswordSwitches(full + rest, MaskTexts);

    RunState rs;
    rs.capture = (UseShow == -2);
    if (rs.capture) {
        DoDebug(QStringLiteral("Creating Redirection Handles"));
        UseShow = 0;
        int p[2];
        if (::pipe2(p, O_CLOEXEC) != 0) {
            LastError = errno;
            DoError(QStringLiteral("Error CreatePipe : %1").arg(LastError));
            return false;
        }
        rs.readFd = p[0];
        // The child's copy of the write end; the source is closed in the same step.
        rs.writeDup = ::fcntl(p[1], F_DUPFD_CLOEXEC, 3);
        if (rs.writeDup < 0) {
            LastError = errno;
            DoError(QStringLiteral("Error DuplicateHandle: %1").arg(LastError));
            ::close(p[0]);
            ::close(p[1]);
            return false;
        }
        ::close(p[1]);
    }

    // Show mode: a terminal emulator when there is a display and one is found, else uncaptured.
    QStringList spawnArgv = argv;
    if (!rs.capture && UseShow != 0) {
        const QStringList term = wexec_detail::TerminalCommand(argv);
        if (!term.isEmpty()) spawnArgv = term;
    }

    DoDebug(QStringLiteral("Creating Process: [") + commandLine + u']');
    AbortRequested = false;
    m_running = true;
    struct RunningReset {
        bool& flag;
        int& fd;
        ~RunningReset() {
            flag = false;
            fd = -1;
        }
    } runningReset{m_running, m_readFd};

    bool result = false;
    bool redirectionClosed = false, completeRaised = false;
    auto raiseComplete = [&] {
        if (completeRaised || !rs.started) return;
        completeRaised = true;
        DoComplete();
    };
    auto closeRedirection = [&] {
        if (!rs.capture || redirectionClosed) return;
        redirectionClosed = true;
        CloseFd(rs.writeDup);
        CloseFd(rs.readFd);  // (after an abandoned wait the reaper holds its own descriptor)
        m_readFd = -1;
        DoDebug(QStringLiteral("Closing Redirection Handles"));
    };
    auto abandonChild = [&] {
        if (rs.started && !rs.reaped) {
            ReapInBackground(rs.pid, rs.pidfd, rs.readFd);
            rs.pidfd = -1;
            rs.readFd = -1;
            rs.reaped = true;
        }
    };

    try {
        pid_t pid = 0;
        const int err = Spawn(spawnArgv, rs.capture ? rs.writeDup : -1, &pid);
        if (err != 0) {
            LastError = err;
            DoError(QStringLiteral("CreateProcess Error (%1) %2").arg(err).arg(shownCommand));
            closeRedirection();
            return false;
        }
        rs.started = true;
        rs.pid = pid;
        rs.pidfd = OpenPidfd(pid);
        m_pid = pid;
        m_pgid = rs.capture ? pid : 0;
        if (rs.capture) RegisterConsole(pid);
        m_readFd = rs.readFd;
        result = true;
        LastError = 0;

        if (UseWait) {
            DoDebug(QStringLiteral("Begin Wait Process Completion"));
            if (rs.capture) {
                CloseFd(rs.writeDup);  // the pipe ends when the child (and its children) end
                DoDebug(QStringLiteral("Begin Redirection"));
            }
            m_lastPumpNs = NowNs();
            std::int64_t nextTick = NowNs() + kPollTickNs;
            bool pipeOpen = rs.capture;
            bool aborted = false;
            for (;;) {
                const std::int64_t now = NowNs();
                std::int64_t wake = nextTick;
                if (m_pump) wake = std::min(wake, m_lastPumpNs + m_pumpIntervalMs * kMs);
                if (rs.pidfd < 0) wake = std::min(wake, now + 10 * kMs);
                const int timeoutMs = static_cast<int>(std::clamp<std::int64_t>((wake - now + kMs - 1) / kMs, 0, 100));
                pollfd fds[2];
                int n = 0, pi = -1, fi = -1;
                if (rs.pidfd >= 0) {
                    fds[n] = {rs.pidfd, POLLIN, 0};
                    pi = n++;
                }
                if (pipeOpen) {
                    fds[n] = {rs.readFd, POLLIN, 0};
                    fi = n++;
                }
                const int r = ::poll(n ? fds : nullptr, static_cast<nfds_t>(n), timeoutMs);
                if (r < 0 && errno != EINTR) ::usleep(10000);
                if ((pi < 0 || fds[pi].revents) && HasExited(rs.pid)) break;
                if (fi >= 0 && fds[fi].revents) {
                    int avail = 0;
                    if (::ioctl(rs.readFd, FIONREAD, &avail) != 0 || avail <= 0) {
                        pipeOpen = false;  // end of the pipe: every writer has closed it
                    } else if (!DrainPipe(rs.readFd, true, -1)) {
                        pipeOpen = false;
                    }
                }
                MaybePump();
                if (AbortRequested) {
                    aborted = true;
                    break;
                }
                if (NowNs() >= nextTick) {
                    nextTick = NowNs() + kPollTickNs;
                    if (AbortRequested || !DoTaskSwitch()) {
                        aborted = true;
                        break;
                    }
                }
            }
            if (aborted) {
                DoError(QStringLiteral("Force Exit: Process Wait Completion Aborted"));
                abandonChild();  // the program is left running; it is reaped when it ends
                DoDebug(QStringLiteral("Closing Process/Thread handles"));
                closeRedirection();
                raiseComplete();
                return true;
            }
            if (rs.capture) {
                // Final flush: everything the program wrote is in the pipe now. Take that much
                // (output of programs it left behind is not waited for).
                int avail = 0;
                if (::ioctl(rs.readFd, FIONREAD, &avail) == 0 && avail > 0) DrainPipe(rs.readFd, false, avail);
                DoDebug(QStringLiteral("End Redirection"));
            }
            DoDebug(QStringLiteral("End Wait Process Completion"));
            ReapEnded(rs.pid);
            rs.reaped = true;
            CloseFd(rs.pidfd);
            DoDebug(QStringLiteral("Closing Process/Thread handles"));
        } else {
            abandonChild();  // no wait: nothing is captured; reaped in the background
        }
        closeRedirection();
        raiseComplete();
        return result;
    } catch (...) {
        // Clean-up also when an event raised an exception; the program is left running.
        try {
            abandonChild();
            CloseFd(rs.pidfd);
            closeRedirection();
            raiseComplete();
        } catch (...) {
        }
        CloseFd(rs.writeDup);
        CloseFd(rs.readFd);
        throw;
    }
}

}  // namespace pellora
