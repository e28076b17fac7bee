#pragma once
// Small helpers shared by the benchmark programs that time whole commands.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <sys/resource.h>

#include <cstdio>
#include <functional>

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
    std::printf("%s: %.2f s = %.2f x reference %.2f s (goal: <= %.2f x)\n", figure, value, value / reference,
                reference, goal);
}

}  // namespace bench
