// Extracting a ZIP of mixed files: the whole program (`pellora -extract`) against `unzip`,
// `bsdtar -xf` and `7za x`, each into an empty folder, in the same environment, in turn;
// processor time, wall time on all processors and on one.
// Usage: ZipExtractBench [megabytes of data (default 1024)] [rounds (default 3)]
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>

#include "BenchTools.h"

namespace {

// Text-like files that deflate well, random files that do not, and many small ones.
void MakeMixedTree(const QString& root, qint64 totalBytes) {
    // A fixed seed makes every run build the same tree.
    std::mt19937_64 random(42);
    const char* words[] = {"archive ", "entry ", "folder ", "pellora ", "deflate ", "data\n", "zip ", "list "};
    qint64 written = 0;
    int n = 0;
    while (written < totalBytes) {
        const int kind = n % 10;
        // Kinds cycle in tens: kind 0 is 24 MiB, kinds 1 to 3 are 4 MiB and kinds 4 to 9 are 64
        // KiB, so ten files come to 36 MiB plus 384 KiB. The last file can push the total past
        // totalBytes.
        const qint64 size = kind == 0 ? 24 << 20 : kind < 4 ? 4 << 20 : 64 << 10;
        QByteArray data;
        data.reserve(size);
        // Even kinds are word text and odd kinds are random bytes.
        if (kind % 2 == 0) {
            while (data.size() < size) data.append(words[random() % 8]);
            // Appending whole words overshoots, so the data is cut back to the exact size.
            data.truncate(size);
        } else {
            data.resize(size);
            // Every size is a multiple of 8, so the 8-byte stores fill the whole buffer.
            for (qint64 i = 0; i + 8 <= size; i += 8) {
                const std::uint64_t v = random();
                std::copy_n(reinterpret_cast<const char*>(&v), 8, data.data() + i);
            }
        }
        // Files are spread round-robin over 37 folders.
        const QString folder = root + QStringLiteral("/dir%1").arg(n % 37);
        QDir().mkpath(folder);
        QFile f(folder +
                QStringLiteral("/file%1.%2").arg(n).arg(kind % 2 ? QStringLiteral("bin") : QStringLiteral("txt")));
        if (f.open(QIODevice::WriteOnly)) f.write(data);
        written += size;
        ++n;
    }
}

int CountFiles(const QString& root) {
    int n = 0;
    for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next()) ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 1024;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const QString pellora = QStringLiteral(PELLORA_BINARY_DIR "/bin/pellora");
    QTemporaryDir tmp;
    const QString home = tmp.path();
    const QString src = home + "/src";
    MakeMixedTree(src, megabytes << 20);
    const QString archive = home + "/x.zip";  // -extract writes into "x" beside it
    const QProcessEnvironment env = bench::SameEnvironment(bench::HeadlessEnvironment(home));
    // zip runs inside src with ".", so the entry paths are relative and extract into each tool's
    // output folder.
    if (!bench::RunProcess({"zip", {"-q", "-r", archive, "."}, src, env}).ok) {
        std::fprintf(stderr, "zip failed\n");
        return 1;
    }
    // The files are counted before the source is deleted, because later only the archive exists.
    const int files = CountFiles(src);
    QDir(src).removeRecursively();
    std::printf("archive: %lld MiB of data in %d files, %lld bytes; %d rounds in turn, medians; %s\n",
                static_cast<long long>(megabytes), files, static_cast<long long>(QFile(archive).size()), rounds,
                qPrintable(bench::LoadText()));

    const QString out = home + "/out";
    std::vector<bench::Command> commands{
        {pellora, {"-extract", archive}, home, env},
        {"unzip", {"-o", "-q", archive, "-d", out}, home, env},
        {"bsdtar", {"-xf", archive, "-C", out}, home, env},
        {"7za", {"x", "-y", "-bd", "-o" + out, archive}, home, env},
    };
    // These names are kept in the same order as commands; the indices 0 and 2 below rely on that
    // order.
    const char* names[] = {"pellora -extract", "unzip -o -q", "bsdtar -xf", "7za x"};
    auto prepare = [&](std::size_t k) {
        QDir(home + "/x").removeRecursively();
        QDir(out).removeRecursively();
        // Index 0 is pellora, which creates its own "x" folder; the other tools get an existing
        // empty out folder.
        if (k > 0) QDir().mkpath(out);
    };
    bench::RunProcess({"cat", {archive}, home, env});  // the page cache warm for all
    prepare(0);
    // One untimed check run, whose file count decides below whether pellora's figures are
    // reported.
    bench::RunProcess(commands[0]);
    const int extracted = CountFiles(home + "/x");
    std::printf("pellora extracted %d of %d files\n", extracted, files);

    const auto all = bench::InTurns(rounds, prepare, commands);
    // The second pass repeats the same commands with oneCore set.
    for (auto& c : commands) c.oneCore = true;
    const auto one = bench::InTurns(rounds, prepare, commands);
    for (std::size_t k = 0; k < commands.size(); ++k)
        std::printf("  %-18s wall %.3f s, processor %.3f s, peak %.1f MiB; on one processor wall %.3f s\n", names[k],
                    all[k].wall, all[k].cpu, all[k].peakMiB, one[k].wall);
    // Only the other tools, indices 1 to 3, are compared; an ok run replaces a failed one, and
    // among ok runs the lowest wall time wins.
    std::size_t fastest = 1;
    for (std::size_t k = 2; k < commands.size(); ++k)
        if (all[k].ok && (!all[fastest].ok || all[k].wall < all[fastest].wall)) fastest = k;

    const QString what = QString("extract a %1 MiB ZIP, whole program").arg(megabytes);
    // This is -1 unless the check run extracted every file.
    const double ours = extracted == files ? all[0].cpu : -1;
    bench::Figure(qPrintable(what + ", processor time"), ours, "s", all[2].cpu, "bsdtar -xf", bench::Goal::RatioAtMost,
                  1.0);
    // The ratio goal 0.6 is taken against whichever other tool was fastest on all processors.
    bench::Figure(qPrintable(what + ", wall on all processors"), extracted == files ? all[0].wall : -1, "s",
                  all[fastest].wall, names[fastest], bench::Goal::RatioAtMost, 0.6);
    bench::Figure(qPrintable(what + ", wall on one processor"), extracted == files ? one[0].wall : -1, "s", one[2].wall,
                  "bsdtar -xf", bench::Goal::RatioAtMost, 1.0);
    return bench::EndFigures();
}
