// Cabinet size and speed figures on a source-code tree (this repository's app/ folder):
// MSZIP size against gcab -z, LZX size against our MSZIP, LZX writing as the whole program
// writes a new cabinet (`pellora -cmdl -a`), and a cabinet of many small files extracted by
// the whole program against `cabextract`, in turns, medians, processor time beside wall.
// The codec's own speeds inside this process follow as plain lines.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "BenchTools.h"
#include "STCabReader.h"
#include "STCabWriter.h"
#include "settings/SettingsStore.h"

using namespace pellora;

namespace {

// Processor seconds of this process: on a shared machine wall time says more about the neighbours.
double ProcessorSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

QStringList SourceFiles(const QString& root) {
    QStringList files;
    QDirIterator it(root, {"*.cpp", "*.h", "*.txt", "*.md"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

qint64 WriteCab(const QString& root, const QStringList& files, qsizetype distinct, const QString& cab,
                TSTCabCompressionType type, int level, double& seconds) {
    TSTCabWriter writer;
    writer.SetCompressionLzxLevel(level);
    writer.SetCompressionType(type);
    const double start = ProcessorSeconds();
    writer.Open(cab);
    for (int i = 0; i < files.size(); ++i)  // a copy number keeps repeated names apart
        writer.AddFile(root + "/" + files[i], QString("%1/%2").arg(i / std::max<qsizetype>(1, distinct)).arg(files[i]));
    writer.Close(true);
    seconds = ProcessorSeconds() - start;
    return QFileInfo(cab).size();
}

double ReadSeconds(const QString& cab, const QString& dest) {
    TSTCabReader reader;
    QElapsedTimer timer;
    timer.start();
    reader.ExtractFiles(cab, dest);
    return timer.nsecsElapsed() / 1e9;
}

// Copies of the tree in folders 0, 1, ... below `folder`: the input of the whole-program figure.
void CopyTree(const QString& root, const QStringList& files, int copies, const QString& folder) {
    for (int i = 0; i < copies; ++i)
        for (const QString& f : files) {
            const QString to = QString("%1/%2/%3").arg(folder).arg(i).arg(f);
            QDir().mkpath(QFileInfo(to).path());
            QFile::copy(root + "/" + f, to);
        }
}

// New archives are cabinets (the New archive dialog's fifth kind), at the kind's default
// level: LZX with a 2 MiB window.
void FavourCabinets(const QString& home) {
    SettingsStore store(home + "/machine", home + "/user");
    store.User().WriteInteger(PelloraKey(), "favor", 4);
    store.Machine().WriteInteger(PelloraKey(), "favor", 4);
}

void RemoveCabinets(const QString& folder, const QString& stem) {
    for (const QString& name : QDir(folder).entryList({stem + "*.cab"}, QDir::Files))
        QFile::remove(folder + "/" + name);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString root = argc > 1 ? argv[1] : QString(PELLORA_SOURCE_DIR) + "/app";
    QStringList files = SourceFiles(root);
    qint64 total = 0;
    for (const QString& f : files) total += QFileInfo(root + "/" + f).size();
    QTemporaryDir dir;
    std::printf("source: %s, %lld files, %lld bytes\n", qPrintable(root), (long long)files.size(), (long long)total);
    try {
        double t = 0;
        qint64 mszip = WriteCab(root, files, files.size(), dir.path() + "/m.cab", cctMsZip, 21, t);
        QProcess gcab;
        gcab.setWorkingDirectory(root);
        gcab.start("gcab", QStringList{"-c", "-z", dir.path() + "/g.cab"} + files);
        gcab.waitForFinished(600000);
        qint64 gcabSize = QFileInfo(dir.path() + "/g.cab").size();
        std::printf(
            "mszip size: %lld bytes, gcab -z: %lld bytes, difference: %+.2f%% (goal: within 1%%, smaller counts as "
            "met)\n",
            (long long)mszip, (long long)gcabSize, gcabSize ? 100.0 * (mszip - gcabSize) / gcabSize : 0.0);
        qint64 lzx = WriteCab(root, files, files.size(), dir.path() + "/l.cab", cctLzx, 21, t);
        std::printf("lzx21 size: %lld bytes, %.1f%% smaller than our mszip (goal: at least 10%%)\n", (long long)lzx,
                    100.0 * (mszip - lzx) / mszip);
        // Speed on a larger input: the tree repeated so the timing is not noise.
        QStringList many;
        for (int i = 0; i < 8; ++i) many += files;
        const double mb = total * 8 / 1e6;
        {
            // What a user waits for: the whole program making a new cabinet of the tree, in
            // turns with gcab -z (MSZIP, the only cabinet writer at hand; its time is a
            // reference, the goal is absolute). The tree once: copies of it within the window
            // would be long cheap matches that no user's files give.
            const QString home = dir.path();
            const auto env = bench::SameEnvironment(bench::HeadlessEnvironment(home));
            FavourCabinets(home);
            CopyTree(root, files, 1, home + "/tree");
            QStringList names;
            QDirIterator it(home + "/tree", QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) names << QDir(home + "/tree").relativeFilePath(it.next());
            names.sort();
            const QStringList gcabArgs = QStringList{"-c", "-z", home + "/theirs.cab"} + names;
            const auto f = bench::InTurns(3,
                                          // only the one about to run: ours is measured afterwards
                                          [&](std::size_t k) { RemoveCabinets(home, k == 0 ? "ours" : "theirs"); },
                                          {{QStringLiteral(PELLORA_BINARY_DIR "/bin/pellora"),
                                            {"-cmdl", "-a", "-r", home + "/ours.cab", home + "/tree/*.*"},
                                            home,
                                            env},
                                           {"gcab", gcabArgs, home + "/tree", env}});
            qint64 ours = 0;
            for (const QString& name : QDir(home).entryList({"ours*.cab"}, QDir::Files))
                ours += QFileInfo(home + "/" + name).size();
            std::printf(
                "  %lld files: pellora -cmdl -a (LZX 21) wall %.3f s, processor %.3f s, %lld bytes; gcab -z wall "
                "%.3f s, processor %.3f s (%s)\n",
                (long long)files.size(), f[0].wall, f[0].cpu, (long long)ours, f[1].wall, f[1].cpu,
                qPrintable(bench::LoadText()));
            const double once = total / 1e6;
            bench::Figure("LZX (21) compression, whole program, speed by processor time",
                          f[0].ok && ours > 0 ? once / f[0].cpu : -1, "MB/s", -1, "", bench::Goal::AtLeast, 5);
            std::printf("  the same by wall: %.3f MB/s\n", f[0].ok ? once / f[0].wall : -1.0);
            QDir(home + "/tree").removeRecursively();
            RemoveCabinets(home, "ours");
            RemoveCabinets(home, "theirs");
        }
        qint64 lzxBig = WriteCab(root, many, files.size(), dir.path() + "/big.cab", cctLzx, 21, t);
        std::printf("lzx21 codec alone (this process): %.1f MB/s by processor time over the tree 8 times", mb / t);
        WriteCab(root, files, files.size(), dir.path() + "/once.cab", cctLzx, 21, t);
        std::printf(", %.1f MB/s over the tree once\n", total / t / 1e6);
        double r = ReadSeconds(dir.path() + "/big.cab", dir.path() + "/out");
        std::printf("lzx21 decompression speed: %.1f MB/s over %lld compressed bytes (goal: at least 100 MB/s)\n",
                    total * 8 / r / 1e6, (long long)lzxBig);
        {
            // The same cabinet of many small files: the whole program against cabextract, in turn.
            const QString home = dir.path();
            const QString out = home + "/outc";
            const auto env = bench::SameEnvironment(bench::HeadlessEnvironment(home));
            QFile::copy(home + "/big.cab", home + "/x.cab");  // -extract writes into "x" beside it
            const std::vector<bench::Command> commands{
                {QStringLiteral(PELLORA_BINARY_DIR "/bin/pellora"), {"-extract", home + "/x.cab"}, home, env},
                {"cabextract", {"-q", "-d", out, home + "/x.cab"}, home, env}};
            auto prepare = [&](std::size_t) {
                QDir(home + "/x").removeRecursively();
                QDir(out).removeRecursively();
                QDir().mkpath(out);
            };
            const auto f = bench::InTurns(3, prepare, commands);
            std::vector<bench::Command> pinned = commands;
            for (auto& c : pinned) c.oneCore = true;
            const auto one = bench::InTurns(3, prepare, pinned);
            std::printf(
                "  %lld files: pellora -extract wall %.3f s, processor %.3f s, peak %.1f MiB; cabextract wall %.3f s, "
                "processor %.3f s, peak %.1f MiB (%s)\n",
                (long long)many.size(), f[0].wall, f[0].cpu, f[0].peakMiB, f[1].wall, f[1].cpu, f[1].peakMiB,
                qPrintable(bench::LoadText()));
            bench::Figure("LZX cabinet of many small files, whole program, speed by processor time",
                          f[0].ok ? mb / f[0].cpu : -1, "MB/s", f[1].ok ? mb / f[1].cpu : -1, "cabextract",
                          bench::Goal::RatioAtLeast, 1.0);
            bench::Figure("LZX cabinet of many small files, whole program, speed by wall on all processors",
                          f[0].ok ? mb / f[0].wall : -1, "MB/s", f[1].ok ? mb / f[1].wall : -1, "cabextract",
                          bench::Goal::RatioAtLeast, 1.0);
            bench::Figure("LZX cabinet of many small files, whole program, speed by wall on one processor",
                          one[0].ok ? mb / one[0].wall : -1, "MB/s", one[1].ok ? mb / one[1].wall : -1, "cabextract",
                          bench::Goal::RatioAtLeast, 1.0);
        }
        // The same bytes as one file: the codec's speed without a file to create per 3 KB.
        {
            QFile joined(dir.path() + "/joined.txt");
            joined.open(QIODevice::WriteOnly);
            for (const QString& f : many) {
                QFile in(root + "/" + f);
                in.open(QIODevice::ReadOnly);
                joined.write(in.readAll());
            }
        }
        WriteCab(dir.path(), {"joined.txt"}, 1, dir.path() + "/one.cab", cctLzx, 21, t);
        double r1 = ReadSeconds(dir.path() + "/one.cab", dir.path() + "/out1");
        std::printf(
            "lzx21 one-file compression speed: %.1f MB/s, decompression speed: %.1f MB/s (goal: at least 100 MB/s)\n",
            total * 8 / t / 1e6, total * 8 / r1 / 1e6);
        WriteCab(root, many, files.size(), dir.path() + "/bigm.cab", cctMsZip, 21, t);
        double rm = ReadSeconds(dir.path() + "/bigm.cab", dir.path() + "/outm");
        std::printf("mszip compression speed: %.1f MB/s, decompression speed: %.1f MB/s\n", total * 8 / t / 1e6,
                    total * 8 / rm / 1e6);
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
    return bench::EndFigures();
}
