// Opening and listing a ZIP of 1,000,000 entries in 10,000 folders: the whole program, from its
// start until every row is in the list and the list is drawn, against `unzip -l` in the same
// environment; processor time, wall time on all processors and on one, and the memory per entry
// of the whole process.
// Usage: ZipListBench [entries-per-folder (default 100)] [folders (default 10000)] [rounds (default 3)]
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include "BenchTools.h"
#include "BigZipWriter.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int perFolder = argc > 1 ? std::atoi(argv[1]) : 100;
    const int folders = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    const long entries = static_cast<long>(perFolder) * folders;
    const QString pellora = QStringLiteral(PELLORA_BINARY_DIR "/bin/pellora");
    QTemporaryDir tmp;
    const QString archive = tmp.filePath(QStringLiteral("many.zip"));
    const QString small = tmp.filePath(QStringLiteral("one.zip"));
    if (!zipbench::WriteManyEntryZip(archive, folders, perFolder) || !zipbench::WriteManyEntryZip(small, 1, 1)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(archive));
        return 1;
    }
    std::printf("archive: %ld entries in %d folders, %lld bytes; %d rounds in turn, medians; %s\n", entries, folders,
                static_cast<long long>(QFile(archive).size()), rounds, qPrintable(bench::LoadText()));

    const QProcessEnvironment env = bench::SameEnvironment(bench::HeadlessEnvironment(tmp.path()));
    QProcessEnvironment benchEnv = env;
    benchEnv.insert("PELLORA_BENCH_LIST", "1");
    const QString rowsFile = tmp.filePath(QStringLiteral("rows.txt"));
    bench::Command ours{pellora, {archive}, tmp.path(), benchEnv, rowsFile};
    bench::Command peer{"unzip", {"-l", archive}, tmp.path(), env};
    bench::RunProcess(peer);  // the page cache warm for both
    bench::RunProcess(ours);
    const QByteArray said = [&] {
        QFile f(rowsFile);
        f.open(QIODevice::ReadOnly);
        return f.readAll().trimmed();
    }();
    std::printf("pellora: %s (entries %ld)\n", said.constData(), entries);
    // The program names the longest stretch its window went without handling events.
    const QByteArray stallKey = "longest stall ms: ";
    const qsizetype stallAt = said.indexOf(stallKey);
    const double stallMs = stallAt < 0 ? -1 : said.mid(stallAt + stallKey.size()).split('\n').front().toDouble();

    bench::Figures a, b, a1, b1, base, none;
    bench::InTurns(
        rounds, [] {}, ours, peer, a, b);
    bench::Command oursOne = ours, peerOne = peer;
    oursOne.oneCore = peerOne.oneCore = true;
    bench::InTurns(
        rounds, [] {}, oursOne, peerOne, a1, b1);
    // The whole program with a one-entry archive: what start-up alone holds.
    bench::Command oursSmall = ours;
    oursSmall.args = QStringList{small};
    bench::InTurns(
        rounds, [] {}, oursSmall, bench::Command{"true", {}, tmp.path(), env}, base, none);

    const QString n = QString::number(entries);
    bench::Figure(qPrintable("open and list " + n + " ZIP entries, whole program, processor time"), a.cpu, "s", b.cpu,
                  "unzip -l", bench::Goal::RatioAtMost, 0.1);
    bench::Figure(qPrintable("open and list " + n + " ZIP entries, whole program, wall on all processors"), a.wall, "s",
                  b.wall, "unzip -l", bench::Goal::RatioAtMost, 0.1);
    bench::Figure(qPrintable("open and list " + n + " ZIP entries, whole program, wall on one processor"), a1.wall, "s",
                  b1.wall, "unzip -l", bench::Goal::RatioAtMost, 0.1);
    std::printf("  peak memory: pellora %.1f MiB (%.1f MiB with a one-entry archive), unzip -l %.1f MiB\n", a.peakMiB,
                base.peakMiB, b.peakMiB);
    const double perEntry = a.ok && base.ok ? (a.peakMiB - base.peakMiB) * 1048576.0 / double(entries) : -1;
    bench::Figure("memory per entry of the whole process (peak over the one-entry peak)", perEntry, "bytes", -1, "",
                  bench::Goal::AtMost, 150);
    bench::Figure("longest stretch the window did not answer while opening (one run)", stallMs, "ms", -1, "",
                  bench::Goal::AtMost, 100);
    return bench::EndFigures();
}
