// Extracting a ZIP of mixed files, compared with `unzip -o -q`, `bsdtar -xf` and `7za x`.
// Usage: ZipExtractBench [megabytes of data (default 1024)]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ZipMaster.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double TimeProgram(std::vector<QByteArray> args, const QString& workingDir = QString()) {
    std::vector<char*> argv;
    for (QByteArray& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const QString oldDir = QDir::currentPath();
    if (!workingDir.isEmpty()) QDir::setCurrent(workingDir);
    const auto start = Clock::now();
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    int status = 0;
    if (started) waitpid(pid, &status, 0);
    const double seconds = Seconds(start);
    QDir::setCurrent(oldDir);
    posix_spawn_file_actions_destroy(&actions);
    return started && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// Text-like files that deflate well, random files that do not, and many small ones.
void MakeMixedTree(const QString& root, qint64 totalBytes) {
    std::mt19937_64 random(42);
    const char* words[] = {"archive ", "entry ", "folder ", "pellora ", "deflate ", "data\n", "zip ", "list "};
    qint64 written = 0;
    int n = 0;
    while (written < totalBytes) {
        const int kind = n % 10;
        const qint64 size = kind == 0 ? 24 << 20 : kind < 4 ? 4 << 20 : 64 << 10;
        QByteArray data;
        data.reserve(size);
        if (kind % 2 == 0) {
            while (data.size() < size) data.append(words[random() % 8]);
            data.truncate(size);
        } else {
            data.resize(size);
            for (qint64 i = 0; i + 8 <= size; i += 8) {
                const std::uint64_t v = random();
                std::copy_n(reinterpret_cast<const char*>(&v), 8, data.data() + i);
            }
        }
        const QString folder = root + QStringLiteral("/dir%1").arg(n % 37);
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/file%1.%2").arg(n).arg(kind % 2 ? QStringLiteral("bin") : QStringLiteral("txt")));
        if (f.open(QIODevice::WriteOnly)) f.write(data);
        written += size;
        ++n;
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 1024;
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    MakeMixedTree(src, megabytes << 20);
    const QString archive = tmp.filePath(QStringLiteral("mixed.zip"));
    auto start = Clock::now();
    if (TimeProgram({"zip", "-q", "-r", QFile::encodeName(archive), "."}, src) < 0) {
        std::fprintf(stderr, "zip failed\n");
        return 1;
    }
    QDir(src).removeRecursively();
    std::printf("archive: %lld MiB of data, %lld bytes, made in %.1f s\n", static_cast<long long>(megabytes),
                static_cast<long long>(QFile(archive).size()), Seconds(start));
    const QByteArray a = QFile::encodeName(archive);

    auto fresh = [&](const char* name) {
        const QString dir = tmp.filePath(QString::fromLatin1(name));
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        return dir;
    };
    TimeProgram({"cat", a});   // page cache
    QString out = fresh("unzip");
    const double unzipTime = TimeProgram({"unzip", "-o", "-q", a, "-d", QFile::encodeName(out)});
    QDir(out).removeRecursively();
    out = fresh("bsdtar");
    const double bsdtarTime = TimeProgram({"bsdtar", "-xf", a, "-C", QFile::encodeName(out)});
    QDir(out).removeRecursively();
    out = fresh("7za");
    const double sevenTime = TimeProgram({"7za", "x", "-y", QByteArray("-o") + QFile::encodeName(out), a});
    QDir(out).removeRecursively();

    out = fresh("pellora");
    pellora::TZipMaster zip;
    start = Clock::now();
    zip.SetZipFileName(archive);
    zip.ExtrBaseDir = out;
    zip.ExtrOptions = pellora::ExtrDirNames | pellora::ExtrOverWrite;
    const int extracted = zip.Extract();
    const double ownTime = Seconds(start);

    double fastest = 1e30;
    for (double t : {unzipTime, bsdtarTime, sevenTime})
        if (t > 0) fastest = std::min(fastest, t);
    std::printf("extracted: %d of %d entries, error code %d\n", extracted, zip.Count(), zip.ErrCode());
    std::printf("figure: unzip -o -q: %.2f s\nfigure: bsdtar -xf: %.2f s\nfigure: 7za x: %.2f s\n", unzipTime, bsdtarTime, sevenTime);
    std::printf("figure: Pellora extract: %.2f s (goal: at most %.2f s = 1.1 x the fastest)\n", ownTime, 1.1 * fastest);
    std::printf("figure: Pellora / fastest: %.3f (goal: <= 1.1)\n", ownTime / fastest);
    return zip.ErrCode() == 0 ? 0 : 2;
}
