#pragma once
// Small helpers shared by the benchmark programs that time whole commands.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// Runs a program to its end; returns the wall seconds, or -1 when it failed.
inline double TimeCommand(const QString& program, const QStringList& args, const QString& cwd = {},
                          const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    if (!cwd.isEmpty()) p.setWorkingDirectory(cwd);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return -1;
    return t.nsecsElapsed() / 1e9;
}

// The best of `rounds` runs, each after `prepare` (for example emptying a target folder).
template <class Prepare, class Run>
double Best(int rounds, Prepare prepare, Run run) {
    double best = -1;
    for (int i = 0; i < rounds; ++i) {
        prepare();
        const double s = run();
        if (s >= 0 && (best < 0 || s < best)) best = s;
    }
    return best;
}

// Wall and processor seconds (user + system) of one run of a whole program; -1 when it failed.
struct Timing {
    double wall = -1;
    double cpu = -1;
};

inline double ChildrenCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline Timing TimeProgram(const QString& program, const QStringList& args, const QString& cwd,
                          const QProcessEnvironment& env) {
    const double before = ChildrenCpuSeconds();
    Timing t;
    t.wall = TimeCommand(program, args, cwd, env);
    if (t.wall >= 0) t.cpu = ChildrenCpuSeconds() - before;
    return t;
}

// Runs the two programs in turn (ours, theirs, ours, ...), `rounds` times each, each run after
// `prepare`, so that a change in the machine's load falls on both; keeps the best run of each.
inline void BestInTurns(int rounds, const std::function<void()>& prepare, const std::function<Timing()>& ours,
                        const std::function<Timing()>& theirs, Timing& bestOurs, Timing& bestTheirs) {
    auto keep = [](Timing& best, const Timing& t) {
        if (t.wall >= 0 && (best.wall < 0 || t.wall < best.wall)) best = t;
    };
    for (int i = 0; i < rounds; ++i) {
        prepare();
        keep(bestOurs, ours());
        prepare();
        keep(bestTheirs, theirs());
    }
}

// The environment the program runs headless in, with private settings.
inline QProcessEnvironment HeadlessEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("PELLORA_NONINTERACTIVE", "1");
    env.insert("PELLORA_USER_CONFIG", home + "/user");
    env.insert("PELLORA_MACHINE_CONFIG", home + "/machine");
    return env;
}

inline void Report(const char* figure, double value, double reference, double goal) {
    if (value < 0 || reference <= 0) {
        std::printf("%s: failed to run (goal: <= %.2f x)\n", figure, goal);
        return;
    }
    std::printf("%s: %.2f s = %.2f x reference %.2f s (goal: <= %.2f x)\n", figure, value, value / reference, reference,
                goal);
}

// ---------------------------------------------------------------- whole programs, like for like

// One run of a whole process as the operating system accounts it once the process has ended.
struct ProcessRun {
    double wall = -1;  // seconds from start to reaped
    double cpu = -1;   // user + system seconds of the process and of the children it waited for
    long peakKiB = 0;  // peak resident memory of the largest of those processes
    bool ok = false;   // started, ended normally with exit code 0
};

// A program with everything its run depends on, so that two contenders get the same of each.
struct Command {
    QString program;
    QStringList args;
    QString cwd;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString outputFile;    // standard output goes here when set, else to /dev/null
    QString inputFile;     // standard input comes from here when set, else from /dev/null
    bool oneCore = false;  // pinned to processor 0
};

// The same environment for both contenders: one time zone named the way Pellora names it for
// its children, one locale, nothing of the caller's that one side reads and the other does not.
inline QProcessEnvironment SameEnvironment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    env.insert("TZ", ":/etc/localtime");
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("LANG", "C.UTF-8");
    return env;
}

inline ProcessRun RunProcess(const Command& c) {
    // A spawned child's peak memory starts at its parent's (the kernel counts the parent's pages
    // it shared until exec), so the peak is read through GNU time, a small process between.
    static const bool haveTime = QFile::exists("/usr/bin/time");
    const QString peakFile = QDir::tempPath() + QStringLiteral("/bench-peak-%1.txt").arg(::getpid());
    std::vector<std::string> words;
    if (haveTime) words = {"/usr/bin/time", "-f", "%M", "-o", QFile::encodeName(peakFile).toStdString()};
    words.push_back(QFile::encodeName(c.program).toStdString());
    for (const QString& a : c.args) words.push_back(QFile::encodeName(a).toStdString());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> vars;
    for (const QString& v : c.env.toStringList()) vars.push_back(v.toLocal8Bit().toStdString());
    std::vector<char*> envp;
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string out =
        c.outputFile.isEmpty() ? std::string("/dev/null") : QFile::encodeName(c.outputFile).toStdString();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string in =
        c.inputFile.isEmpty() ? std::string("/dev/null") : QFile::encodeName(c.inputFile).toStdString();
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string cwd = QFile::encodeName(c.cwd.isEmpty() ? QDir::currentPath() : c.cwd).toStdString();
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    // The child inherits the calling thread's processor set.
    cpu_set_t before;
    sched_getaffinity(0, sizeof before, &before);
    if (c.oneCore) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    ProcessRun run;
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    if (c.oneCore) sched_setaffinity(0, sizeof before, &before);
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakKiB = usage.ru_maxrss;
    if (haveTime) {
        QFile peak(peakFile);
        if (peak.open(QIODevice::ReadOnly)) {
            // The last line: GNU time puts a note about a failed command in front.
            const QList<QByteArray> lines = peak.readAll().trimmed().split('\n');
            bool ok = false;
            const long kib = lines.isEmpty() ? 0 : lines.back().trimmed().toLong(&ok);
            if (ok) run.peakKiB = kib;
        }
        peak.remove();
    }
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

inline double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Medians of several runs; a figure of -1 when a run failed.
struct Figures {
    double wall = -1;
    double cpu = -1;
    double peakMiB = -1;
    bool ok = false;
};

inline Figures MedianOf(const std::vector<ProcessRun>& runs) {
    Figures f;
    std::vector<double> wall, cpu, peak;
    for (const ProcessRun& r : runs) {
        if (!r.ok) return f;
        wall.push_back(r.wall);
        cpu.push_back(r.cpu);
        peak.push_back(r.peakKiB / 1024.0);
    }
    if (runs.empty()) return f;
    f.wall = Median(wall);
    f.cpu = Median(cpu);
    f.peakMiB = Median(peak);
    f.ok = true;
    return f;
}

// The commands in turn (first, second, ..., first, ...), each run after `prepare(i)` (for
// example an emptied output folder), so that a change in the machine's load falls on all of
// them; medians of `rounds` runs each.
inline std::vector<Figures> InTurns(int rounds, const std::function<void(std::size_t)>& prepare,
                                    const std::vector<Command>& commands) {
    std::vector<std::vector<ProcessRun>> runs(commands.size());
    for (int i = 0; i < rounds; ++i)
        for (std::size_t k = 0; k < commands.size(); ++k) {
            prepare(k);
            runs[k].push_back(RunProcess(commands[k]));
        }
    std::vector<Figures> figures;
    for (const auto& r : runs) figures.push_back(MedianOf(r));
    return figures;
}

inline void InTurns(int rounds, const std::function<void()>& prepare, const Command& ours, const Command& peer,
                    Figures& oursFigures, Figures& peerFigures) {
    const auto f = InTurns(rounds, [&](std::size_t) { prepare(); }, {ours, peer});
    oursFigures = f[0];
    peerFigures = f[1];
}

// The load on the machine while a benchmark ran, printed beside its figures.
inline QString LoadText() {
    double load[3] = {-1, -1, -1};
    if (getloadavg(load, 3) < 3) return QStringLiteral("load unknown");
    return QStringLiteral("load %1 %2 %3 on %4 processors")
        .arg(load[0], 0, 'f', 2)
        .arg(load[1], 0, 'f', 2)
        .arg(load[2], 0, 'f', 2)
        .arg(sysconf(_SC_NPROCESSORS_ONLN));
}

// ---------------------------------------------------------------- one line per figure

enum class Goal {
    RatioAtMost,   // measured / peer <= goal
    RatioAtLeast,  // measured / peer >= goal
    AtMost,        // measured <= goal (no peer)
    AtLeast,       // measured >= goal (no peer)
};

inline int& MissedGoals() {
    static int missed = 0;
    return missed;
}

// "figure: WHAT: measured M UNIT, peer P UNIT (PEER), ratio R, goal ...: met" or "... MISSED".
// `peer` < 0 for a goal without a peer; a figure that could not be measured counts as missed.
inline void Figure(const char* what, double measured, const char* unit, double peer, const char* peerName, Goal goal,
                   double target) {
    const bool ratioGoal = goal == Goal::RatioAtMost || goal == Goal::RatioAtLeast;
    const bool measuredOk = measured >= 0 && (!ratioGoal || peer > 0);
    const double ratio = peer > 0 && measured >= 0 ? measured / peer : -1;
    bool met = false;
    if (measuredOk) {
        switch (goal) {
            case Goal::RatioAtMost:
                met = ratio <= target;
                break;
            case Goal::RatioAtLeast:
                met = ratio >= target;
                break;
            case Goal::AtMost:
                met = measured <= target;
                break;
            case Goal::AtLeast:
                met = measured >= target;
                break;
        }
    }
    if (!met) ++MissedGoals();
    std::string line = std::string("figure: ") + what + ": measured ";
    char buffer[160];
    if (measured >= 0)
        std::snprintf(buffer, sizeof buffer, "%.3f %s", measured, unit);
    else
        std::snprintf(buffer, sizeof buffer, "not measured");
    line += buffer;
    if (peer >= 0)
        std::snprintf(buffer, sizeof buffer, ", peer %.3f %s (%s)", peer, unit, peerName);
    else
        std::snprintf(buffer, sizeof buffer, ", peer -");
    line += buffer;
    if (ratio >= 0)
        std::snprintf(buffer, sizeof buffer, ", ratio %.3f", ratio);
    else
        std::snprintf(buffer, sizeof buffer, ", ratio -");
    line += buffer;
    const char* relation = goal == Goal::RatioAtMost    ? "ratio <="
                           : goal == Goal::RatioAtLeast ? "ratio >="
                           : goal == Goal::AtMost       ? "<="
                                                        : ">=";
    std::snprintf(buffer, sizeof buffer, ", goal %s %.3f%s%s: %s", relation, target, ratioGoal ? "" : " ",
                  ratioGoal ? "" : unit, met ? "met" : "MISSED");
    line += buffer;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The closing line of a benchmark program; bench/run adds up these counts.
inline int EndFigures() {
    std::printf("missed goals: %d (%s)\n", MissedGoals(), qPrintable(LoadText()));
    std::fflush(stdout);
    return 0;
}

}  // namespace bench
