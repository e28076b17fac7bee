// Listing a 7-Zip archive of 100,000 entries: the whole program, from its start until every row
// is in the list and the list is drawn, against `7za l` alone, both in the same environment (the
// time zone named as Pellora's runner names it for its children), in turn. Pellora's own share is
// what it adds on top of the archiver's run, beyond what its start-up costs with a one-entry archive.
// Usage: bench_consolelist [entries (default 100000)] [rounds (default 3)] [existing archive]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "BenchTools.h"

namespace {

bool MakeArchive(const QString& tree, const QString& archive, int entries, const QProcessEnvironment& env) {
    for (int i = 0; i < entries; ++i) {
        const QString folder = tree + QString("/folder%1").arg(i / 1000);
        if (i % 1000 == 0) QDir().mkpath(folder);
        QFile f(folder + QString("/file_%1.txt").arg(i));
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write(QByteArray::number(i));
    }
    const bool ok = bench::RunProcess({"7za", {"a", "-bd", "-y", "-mx=1", archive, "."}, tree, env}).ok;
    QDir(tree).removeRecursively();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const QString given = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const QString pellora = QStringLiteral(PELLORA_BINARY_DIR "/bin/pellora");
    QTemporaryDir dir;
    const QProcessEnvironment env = bench::SameEnvironment(bench::HeadlessEnvironment(dir.path()));
    const QString archive = given.isEmpty() ? dir.filePath("many.7z") : given;
    const QString small = dir.filePath("one.7z");
    if ((given.isEmpty() && !MakeArchive(dir.filePath("tree"), archive, entries, env)) ||
        !MakeArchive(dir.filePath("tree1"), small, 1, env)) {
        std::printf("7za could not make the archives\n");
        return 1;
    }
    std::printf("archive: %s; %d rounds in turn, medians; %s\n", qPrintable(archive), rounds,
                qPrintable(bench::LoadText()));

    QProcessEnvironment benchEnv = env;
    benchEnv.insert("PELLORA_BENCH_LIST", "1");
    const QString rowsFile = dir.filePath("rows.txt");
    const bench::Command ours{pellora, {archive}, dir.path(), benchEnv, rowsFile};
    const bench::Command peer{"7za", {"l", archive}, dir.path(), env};
    bench::Command oursSmall = ours, peerSmall = peer;
    oursSmall.args = QStringList{small};
    peerSmall.args = QStringList{"l", small};
    bench::RunProcess(peer);  // the page cache warm for both
    bench::RunProcess(ours);
    {
        QFile f(rowsFile);
        f.open(QIODevice::ReadOnly);
        std::printf("pellora: %s\n", f.readAll().trimmed().constData());
    }
    const auto f = bench::InTurns(rounds, [](std::size_t) {}, {ours, peer, oursSmall, peerSmall});
    std::printf("  pellora: processor %.3f s, wall %.3f s, peak %.1f MiB; with a one-entry archive processor %.3f s\n",
                f[0].cpu, f[0].wall, f[0].peakMiB, f[2].cpu);
    std::printf("  7za l:   processor %.3f s, wall %.3f s, peak %.1f MiB; with a one-entry archive processor %.3f s\n",
                f[1].cpu, f[1].wall, f[1].peakMiB, f[3].cpu);
    const bool ok = f[0].ok && f[1].ok && f[2].ok && f[3].ok;
    bench::Figure("list a 7-Zip archive, whole program, processor time", f[0].cpu, "s", f[1].cpu, "7za l",
                  bench::Goal::RatioAtMost, 1.2);
    bench::Figure("list a 7-Zip archive, whole program, wall", f[0].wall, "s", f[1].wall, "7za l",
                  bench::Goal::RatioAtMost, 1.2);
    // Parsing and rows: Pellora's processor time beyond the archiver's, less the same with one entry.
    const double share = ok ? std::max(0.0, (f[0].cpu - f[1].cpu) - (f[2].cpu - f[3].cpu)) : -1;
    bench::Figure("Pellora's own share of a 7-Zip listing (parsing, rows), processor time", share, "s", f[1].cpu,
                  "7za l", bench::Goal::RatioAtMost, 0.2);
    return bench::EndFigures();
}
