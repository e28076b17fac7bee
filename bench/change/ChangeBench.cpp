// Making self-extractors and splitting, timed as whole processes against their peers:
//   cabinet self-extractor of a 200 MB cabinet   <= 1.1 x  cat stub cabinet > out
//   ZIP of 1 GiB to a self-extractor             <= 1.0 x  cat stub zip > out; zip -A out
//   1 GiB ZIP split into 100 MB parts            <= 1.0 x  zip -s 100m
// ChangeBench [scale]: the sizes are divided by `scale` (1 by default) for a short run.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

#include "BenchTools.h"

namespace {

const QString kBin = QString(PELLORA_BINARY_DIR) + "/bin/";

void WriteNoise(const QString& path, qint64 size) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray chunk(1 << 20, '\0');
    QRandomGenerator rng(42);
    for (qint64 written = 0; written < size; written += chunk.size()) {
        rng.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        f.write(chunk.constData(), std::min<qint64>(chunk.size(), size - written));
    }
}

bench::Timing Shell(const QString& script, const QString& cwd) {
    return bench::TimeProgram("/bin/sh", {"-c", script}, cwd, QProcessEnvironment::systemEnvironment());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 scale = argc > 1 ? std::max(1LL, QByteArray(argv[1]).toLongLong()) : 1;
    QTemporaryDir dir(QDir::currentPath() + "/change-bench-XXXXXX");
    const QString tool = QCoreApplication::applicationDirPath() + "/change_bench_tool";
    const QString cab = dir.filePath("data.cab"), zip = dir.filePath("data.zip");
    const qint64 mib = 1 << 20;

    // The writer copies the cabinet's bytes without reading them, so noise behind a header is a
    // fair stand-in for a 200 MB cabinet.
    WriteNoise(cab, 200 * mib / scale);
    WriteNoise(dir.filePath("payload.bin"), 1024 * mib / scale);
    QProcess zipper;
    zipper.setWorkingDirectory(dir.path());
    zipper.start("zip", {"-q", "-0", zip, "payload.bin"});
    zipper.waitForFinished(-1);
    QFile::remove(dir.filePath("payload.bin"));

    const int rounds = 3;
    bench::Timing ours, theirs;
    auto clean = [&] {
        for (const char* n : {"out.exe", "peer.exe"}) QFile::remove(dir.filePath(n));
        for (const QString& n : QDir(dir.path()).entryList({"span*", "peer*"})) QFile::remove(dir.filePath(n));
    };
    bench::BestInTurns(
        rounds, clean,
        [&] {
            return bench::TimeProgram(tool, {"cabsfx", kBin + "Dorvex.bin", cab, dir.filePath("out.exe")}, dir.path(),
                                      QProcessEnvironment::systemEnvironment());
        },
        [&] { return Shell("cat '" + kBin + "Dorvex.bin' data.cab > peer.exe", dir.path()); }, ours, theirs);
    bench::Report("cabinet self-extractor, 200 MB", ours.wall, theirs.wall, 1.1);

    ours = theirs = {};
    bench::BestInTurns(
        rounds, clean,
        [&] {
            return bench::TimeProgram(tool, {"zipsfx", kBin + "ZipSFX.bin", zip, dir.filePath("out.exe")}, dir.path(),
                                      QProcessEnvironment::systemEnvironment());
        },
        [&] { return Shell("cat '" + kBin + "ZipSFX.bin' data.zip > peer.exe && zip -qA peer.exe", dir.path()); }, ours,
        theirs);
    bench::Report("ZIP to self-extractor, 1 GiB", ours.wall, theirs.wall, 1.0);

    ours = theirs = {};
    const qint64 kib = 100 * 1024 / scale;  // zip -s counts in k = 1024 bytes
    const QString part = QString::number(kib * 1024);
    bench::BestInTurns(
        rounds, clean,
        [&] {
            return bench::TimeProgram(tool, {"split", zip, dir.filePath("span.zip"), part}, dir.path(),
                                      QProcessEnvironment::systemEnvironment());
        },
        [&] { return Shell("zip -q -s " + QString::number(kib) + "k data.zip --out peer.zip", dir.path()); }, ours,
        theirs);
    bench::Report("ZIP split into 100 MB parts, 1 GiB", ours.wall, theirs.wall, 1.0);
    return 0;
}
