// Benchmark of the console capture path:
//   a program (cat) prints N lines of W characters; TRunProcess captures them and the output
//   handler turns them into the redirect line list. Compared with
//   cat FILE | cat > /dev/null (the same text through a pipe into /dev/null).
// Usage: RunnerCaptureBench [lines=1000000] [width=80] [rounds=3] [read-size=1024|capture-only]
//   read-size other than 1024 departs from the 1024-byte reads; it is there to
//   measure what that rule costs on the machine at hand.
// Prints the figure with its goal, <= 1.5 x cat + 0.5 s, and "met" or "MISSED".
#include "ConsoleCapture.h"
#include "BenchTools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace pellora;

namespace {

class BenchHost : public ConsoleCaptureHost {
public:
    TArchiveKind CurrentArchiveKind() const override { return akSevenZip; }  // a listing run
    int ShowMessageBox(const QString&, int, unsigned) override { return 0; }
    void ProcessEvents() override { QCoreApplication::processEvents(); }
};

double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// cat FILE | cat > /dev/null, no shell.
double TimeCatPipeline(const QByteArray& file) {
    QElapsedTimer t;
    t.start();
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t a1, a2;
    posix_spawn_file_actions_init(&a1);
    posix_spawn_file_actions_adddup2(&a1, p[1], 1);
    posix_spawn_file_actions_init(&a2);
    posix_spawn_file_actions_adddup2(&a2, p[0], 0);
    posix_spawn_file_actions_addopen(&a2, 1, "/dev/null", O_WRONLY, 0);
    char cat[] = "/bin/cat";
    char* argv1[] = {cat, const_cast<char*>(file.constData()), nullptr};
    char* argv2[] = {cat, nullptr};
    pid_t pid1 = 0, pid2 = 0;
    posix_spawn(&pid1, cat, &a1, nullptr, argv1, environ);
    posix_spawn(&pid2, cat, &a2, nullptr, argv2, environ);
    close(p[0]);
    close(p[1]);
    waitpid(pid1, nullptr, 0);
    waitpid(pid2, nullptr, 0);
    posix_spawn_file_actions_destroy(&a1);
    posix_spawn_file_actions_destroy(&a2);
    return t.nsecsElapsed() / 1e9;
}

// The floor that reads of at most 1024 bytes set: cat FILE into a pipe, read in 1024-byte reads
// and thrown away (no processing).
double TimeReadFloor(const QByteArray& file) {
    QElapsedTimer t;
    t.start();
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    posix_spawn_file_actions_adddup2(&a, p[1], 1);
    char cat[] = "/bin/cat";
    char* args[] = {cat, const_cast<char*>(file.constData()), nullptr};
    pid_t pid = 0;
    posix_spawn(&pid, cat, &a, nullptr, args, environ);
    close(p[1]);
    char buf[1024];
    while (read(p[0], buf, sizeof buf) > 0) {
    }
    close(p[0]);
    waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&a);
    return t.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int width = argc > 2 ? std::atoi(argv[2]) : 80;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const bool captureOnly = argc > 4 && std::strcmp(argv[4], "capture-only") == 0;  // for profiling
    const int readSize = argc > 4 && !captureOnly ? std::max(1, std::atoi(argv[4])) : 1024;

    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("lines.txt"));
    {
        QByteArray line(width, 'x');
        for (int i = 0; i < width; ++i) line[i] = char(' ' + 1 + (i * 7) % 90);
        line.append('\n');
        QByteArray block;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 2;
        for (long i = 0; i < lines; ++i) {
            block += line;
            if (block.size() > (1 << 20)) {
                f.write(block);
                block.clear();
            }
        }
        f.write(block);
    }
    const QByteArray file = QFile::encodeName(path);

    std::vector<double> catTimes, captureTimes, captureCpu, floorTimes;
    for (int r = 0; r < rounds; ++r) {
        catTimes.push_back(captureOnly ? 0.0 : TimeCatPipeline(file));
        floorTimes.push_back(captureOnly ? 0.0 : TimeReadFloor(file));

        TRunProcess runner;
        runner.ReadSize = readSize;
        BenchHost host;
        ConsoleCapture capture(runner, host);
        QElapsedTimer t;
        const double cpu0 = CpuSeconds(RUSAGE_SELF);
        t.start();
        const bool ok = capture.RunConsoleCommand(QStringLiteral("cat \"") + path + u'"', false, true);
        const double s = t.nsecsElapsed() / 1e9;
        captureCpu.push_back(CpuSeconds(RUSAGE_SELF) - cpu0);
        if (!ok || capture.RedirectLines().size() != lines) {
            std::fprintf(stderr, "capture failed: started %d, %lld lines\n", int(ok),
                         static_cast<long long>(capture.RedirectLines().size()));
            return 2;
        }
        captureTimes.push_back(s);
    }
    const double cat = Median(catTimes);
    const double capture = Median(captureTimes);
    const double goal = 1.5 * cat + 0.5;
    std::printf("lines: %ld x %d characters, reads of at most %d bytes, median of %d rounds\n", lines, width, readSize,
                rounds);
    std::printf("cat | cat > /dev/null: %.3f s\n", cat);
    std::printf("1024-byte reads alone (no processing): %.3f s\n", Median(floorTimes));
    std::printf("capture process CPU (user + system, without cat): %.3f s\n", Median(captureCpu));
    std::printf("  (the goal is 1.5 x cat + 0.5 s; %s)\n", qPrintable(bench::LoadText()));
    bench::Figure(qPrintable(QString("console capture of %1 lines, wall").arg(lines)), capture, "s", cat, "cat | cat",
                  bench::Goal::AtMost, goal);
    return bench::EndFigures();
}
