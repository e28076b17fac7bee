// `pellora -extract` against the fastest command-line tool: a large ZIP and TAR (default
// 256 MiB, "--gib" for 1 GiB) and a TAR of many small files (default 100,000).
// Usage: bench_extract [--gib | --mib N] [--files N]
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>

#include "BenchTools.h"

namespace {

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
                const quint32 v = (k / 4) % 2 ? rng.generate() : 0x61626364u;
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
    const int mib = int(args.indexOf("--mib"));
    const qint64 bytes = args.contains("--gib") ? (qint64(1) << 30)
                         : mib > 0             ? (qint64(args.value(mib + 1).toInt()) << 20)
                                               : (qint64(256) << 20);
    const int at = int(args.indexOf("--files"));
    const int smallFiles = at > 0 ? args.value(at + 1).toInt() : 100000;
    const QString pellora = QString(PELLORA_BINARY_DIR) + "/bin/pellora";

    QTemporaryDir dir;
    const QString home = dir.path();
    const auto env = bench::HeadlessEnvironment(home);
    auto clean = [&](const QString& folder) { QDir(folder).removeRecursively(); QDir().mkpath(folder); };

    std::printf("making %lld MiB of mixed files and %d small files ...\n", bytes >> 20, smallFiles);
    MakeTree(home + "/big", bytes, 64);
    bench::TimeCommand("bsdtar", {"-cf", home + "/big.tar", "big"}, home);
    bench::TimeCommand("bsdtar", {"--format", "zip", "-cf", home + "/big.zip", "big"}, home);
    bench::TimeCommand("7za", {"a", "-bd", "-mx=1", home + "/big.7z", "big"}, home);
    MakeTree(home + "/small", qint64(smallFiles) * 100, smallFiles);
    bench::TimeCommand("bsdtar", {"-cf", home + "/small.tar", "small"}, home);

    for (const QString kind : {"zip", "tar", "7z"}) {
        const QString archive = home + "/big." + kind;
        const QString out = home + "/out";
        // 7-Zip is measured against 7za alone (Pellora runs it too).
        const double bsdtar = kind == "7z" ? -1 : bench::Best(2, [&] { clean(out); }, [&] {
            return bench::TimeCommand("bsdtar", {"-xf", archive}, out);
        });
        const double sevenzip = bench::Best(2, [&] { clean(out); }, [&] {
            return bench::TimeCommand("7za", {"x", "-y", "-bd", "-o" + out, archive});
        });
        const double fastest = std::min(bsdtar < 0 ? 1e9 : bsdtar, sevenzip < 0 ? 1e9 : sevenzip);
        // -extract writes into a folder named after the archive beside it: "x" for "x.zip".
        const QString link = home + "/x." + kind;
        QFile::remove(link);
        QFile::link(archive, link);
        const double ours = bench::Best(2, [&] { QDir(home + "/x").removeRecursively(); },
                                        [&] { return bench::TimeCommand(pellora, {"-extract", link}, home, env); });
        const QString figure = QString("pellora -extract %1 MiB %2").arg(bytes >> 20).arg(kind);
        bench::Report(figure.toUtf8().constData(), ours, fastest, 1.1);
    }

    const QString out = home + "/out";
    const double bsdtarSmall = bench::Best(2, [&] { clean(out); },
                                           [&] { return bench::TimeCommand("bsdtar", {"-xf", home + "/small.tar"}, out); });
    const double oursSmall = bench::Best(2, [&] { QDir(home + "/small").removeRecursively(); }, [&] {
        return bench::TimeCommand(pellora, {"-extract", home + "/small.tar"}, home, env);
    });
    const QString figure = QString("pellora -extract tar of %1 small files").arg(smallFiles);
    bench::Report(figure.toUtf8().constData(), oursSmall, bsdtarSmall, 1.2);
    return 0;
}
