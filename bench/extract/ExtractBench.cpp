// `pellora -extract` as a whole program against the peer tool in the same environment, in turn:
// a TAR of large files and a 7-Zip archive (default 256 MiB, "--gib" for 1 GiB) and a TAR of many
// small files (default 100,000). (ZIP extraction is in bench/zip.)
// Usage: bench_extract [--gib | --mib N] [--files N] [--rounds N]
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>

#include "BenchTools.h"

namespace {

// Splits totalBytes evenly over `files` files in up to 100 folders d0 to d99, with a fixed seed so
// each run writes the same bytes, and drops the remainder of the division. For example, 256 MiB
// over 64 files gives 4 MiB each, written as four 1 MiB blocks, while 100,000 small files of 100
// bytes use a 100-byte block.
void MakeTree(const QString& root, qint64 totalBytes, int files) {
    QDir().mkpath(root);
    QRandomGenerator rng(42);
    const qint64 each = std::max<qint64>(1, totalBytes / files);
    QByteArray block(int(std::min<qint64>(each, 1 << 20)), Qt::Uninitialized);
    for (int i = 0; i < files; ++i) {
        const QString folder = root + QString("/d%1").arg(i % 100);
        QDir().mkpath(folder);
        QFile f(folder + QString("/f%1.bin").arg(i));
        f.open(QIODevice::WriteOnly);
        for (qint64 left = each; left > 0;) {
            // Half compressible text, half random: a mixed tree.
            for (int k = 0; k < block.size(); k += 4) {
                // Even word indexes get the constant and odd ones a random word, so about half of
                // each block compresses.
                const quint32 v = (k / 4) % 2 ? rng.generate() : 0x61626364u;
                // The length min(4, size - k) keeps the last word inside the block when its size
                // is not a multiple of 4: a 102-byte block writes only 2 bytes at k = 100.
                memcpy(block.data() + k, &v, std::min(4, int(block.size()) - k));
            }
            const qint64 n = std::min<qint64>(left, block.size());
            f.write(block.constData(), n);
            left -= n;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // indexOf gives -1 when the option is absent, hence the test mib > 0; "--gib" wins over
    // "--mib", and a missing value after "--mib" reads as 0.
    const int mib = int(args.indexOf("--mib"));
    const qint64 bytes = args.contains("--gib") ? (qint64(1) << 30)
                         : mib > 0              ? (qint64(args.value(mib + 1).toInt()) << 20)
                                                : (qint64(256) << 20);
    const int at = int(args.indexOf("--files"));
    const int smallFiles = at > 0 ? args.value(at + 1).toInt() : 100000;
    const QString pellora = QString(PELLORA_BINARY_DIR) + "/bin/pellora";

    const int rounds = args.indexOf("--rounds") > 0 ? args.value(args.indexOf("--rounds") + 1).toInt() : 3;

    QTemporaryDir dir;
    const QString home = dir.path();
    const auto env = bench::SameEnvironment(bench::HeadlessEnvironment(home));
    std::printf("making %lld MiB of mixed files and %d small files ...\n", bytes >> 20, smallFiles);
    // The archives are made from the relative folder "big" inside home, and the tree is deleted
    // afterwards, so only the archives remain there.
    MakeTree(home + "/big", bytes, 64);
    bench::RunProcess({"bsdtar", {"-cf", home + "/x.tar", "big"}, home, env});
    bench::RunProcess({"7za", {"a", "-bd", "-mx=1", home + "/x.7z", "big"}, home, env});
    QDir(home + "/big").removeRecursively();
    MakeTree(home + "/small", qint64(smallFiles) * 100, smallFiles);
    bench::RunProcess({"bsdtar", {"-cf", home + "/small.tar", "small"}, home, env});
    QDir(home + "/small").removeRecursively();
    std::printf("%d rounds in turn, medians, each into an empty folder; %s\n", rounds, qPrintable(bench::LoadText()));

    // -extract writes into a folder named after the archive beside it: "x" for "x.tar".
    const QString out = home + "/out";
    // Runs before each command of a round. It clears "x" and "small", where -extract writes for
    // x.tar, x.7z and small.tar, and clears "out". Only the peers, at index 1 and up, get an empty
    // "out" made again, since they extract into it.
    auto prepare = [&](std::size_t k) {
        QDir(home + "/x").removeRecursively();
        QDir(home + "/small").removeRecursively();
        QDir(out).removeRecursively();
        if (k > 0) QDir().mkpath(out);
    };
    // Each pair is timed twice: first with all processors, then with oneCore set on both commands.
    // The first set gives the processor-time and wall figures, the second the one-processor wall,
    // all three with the same ratio goal.
    auto compare = [&](const QString& archive, const bench::Command& peer, const QString& what, double goal) {
        std::vector<bench::Command> commands{{pellora, {"-extract", archive}, home, env}, peer};
        const auto all = bench::InTurns(rounds, prepare, commands);
        for (auto& c : commands) c.oneCore = true;
        const auto one = bench::InTurns(rounds, prepare, commands);
        // The peer's label follows its program name, so any program other than 7za is reported as
        // bsdtar.
        const char* peerName = peer.program == "7za" ? "7za x" : "bsdtar -xf";
        std::printf(
            "  pellora: wall %.3f s, processor %.3f s, peak %.1f MiB; %s: wall %.3f s, processor %.3f s, peak %.1f "
            "MiB\n",
            all[0].wall, all[0].cpu, all[0].peakMiB, peerName, all[1].wall, all[1].cpu, all[1].peakMiB);
        bench::Figure(qPrintable(what + ", processor time"), all[0].cpu, "s", all[1].cpu, peerName,
                      bench::Goal::RatioAtMost, goal);
        bench::Figure(qPrintable(what + ", wall on all processors"), all[0].wall, "s", all[1].wall, peerName,
                      bench::Goal::RatioAtMost, goal);
        bench::Figure(qPrintable(what + ", wall on one processor"), one[0].wall, "s", one[1].wall, peerName,
                      bench::Goal::RatioAtMost, goal);
    };
    const QString size = QString::number(bytes >> 20) + " MiB";
    // The ratio goals rise from 1.0 for the large TAR to 1.1 for 7-Zip and 1.2 for the
    // many-small-files TAR.
    compare(home + "/x.tar", {"bsdtar", {"-xf", home + "/x.tar", "-C", out}, home, env},
            "pellora -extract, TAR of " + size + " in 64 large files", 1.0);
    // 7-Zip is measured against 7za alone (Pellora runs it too).
    compare(home + "/x.7z", {"7za", {"x", "-y", "-bd", "-o" + out, home + "/x.7z"}, home, env},
            "pellora -extract, 7-Zip of " + size, 1.1);
    compare(home + "/small.tar", {"bsdtar", {"-xf", home + "/small.tar", "-C", out}, home, env},
            QString("pellora -extract, TAR of %1 small files").arg(smallFiles), 1.2);
    return bench::EndFigures();
}
