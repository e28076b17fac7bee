// ZIP repair against `zip -FF`, and multi-archive extraction against bsdtar.
//   repair: a ZIP of 10,000 entries (default 256 MiB, "--gib" for 1 GiB) whose central directory
//           is cut off, repaired by the whole program, `PELLORA_BENCH_REPAIR=1 pellora ARCHIVE`
//           (start-up, the recover command's repair into "Repaired-" + name, end), against the
//           whole `zip -FF ARCHIVE --out FILE`, in turns in the same environment, medians of
//           "--rounds N" (default 3) each; goal: at most 1.0x the wall time of zip -FF, with at
//           least as many entries recovered.
//   multi:  100 ZIPs of 10 MB ("--archives N", "--archive-mib N", "--archives 0" leaves it out)
//           extracted into one folder by the multi-archive run; goal: at most 1.2x the sum of
//           `bsdtar -xf` on them. Not yet like for like: that run has no unattended start mode
//           to time as a whole program, so it runs inside this process and is printed as a note,
//           not as a figure.
// Usage: bench_repair [--gib | --mib N] [--entries N] [--rounds N] [--archives N] [--archive-mib N]
#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "BenchTools.h"
#include "ExtractOperation.h"
#include "MultiExtractRun.h"
#include "session/ListerRegistry.h"
#include "session/MainController.h"
#include "settings/SettingsStore.h"

namespace {

// Files of mixed data (half compressible, half random) below root.
void MakeFiles(const QString& root, qint64 totalBytes, int files, quint32 seed) {
    QDir().mkpath(root);
    QRandomGenerator rng(seed);
    const qint64 each = std::max<qint64>(1, totalBytes / files);
    QByteArray block(int(std::min<qint64>(each, 1 << 20)), Qt::Uninitialized);
    for (int i = 0; i < files; ++i) {
        const QString folder = root + QString("/d%1").arg(i % 50);
        QDir().mkpath(folder);
        QFile f(folder + QString("/f%1.bin").arg(i));
        f.open(QIODevice::WriteOnly);
        for (qint64 left = each; left > 0;) {
            for (int k = 0; k + 4 <= block.size(); k += 4) {
                const quint32 v = (k / 64) % 2 ? rng.generate() : 0x61626364u + quint32(k % 7);
                memcpy(block.data() + k, &v, 4);
            }
            const qint64 n = std::min<qint64>(left, block.size());
            f.write(block.constData(), n);
            left -= n;
        }
    }
}

int ZipEntries(const QString& zip) {
    QProcess p;
    p.start("unzip", {"-Z1", zip});
    p.waitForFinished(-1);
    return int(p.readAllStandardOutput().count('\n'));
}

class SilentUi : public pellora::UserInterface {
public:
    int ShowMessageBox(const QString& text, int, int, unsigned) override {
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
        return 0;
    }
    QString AskOpenArchive(const QString&, int&) override { return {}; }
    int AskUnknownKind() override { return -1; }
    void ProcessEvents() override {}
};

class SilentExtractUi : public pellora::ExtractUi {
public:
    bool AskTarget(const pellora::ExtractWindowSetup&, pellora::ExtractChoice&) override { return false; }
    bool AskPassword(QString&) override { return false; }
    void SetProgressMax(int) override {}
    void SetProgressPosition(int) override {}
    void SetProgressVisible(bool) override {}
    void ShowLastOutputWindow() override {}
    void OpenFolder(const QString&) override {}
};

void RepairFigure(const QString& home, qint64 bytes, int entries, int rounds) {
    MakeFiles(home + "/rsrc", bytes, entries, 7);
    const QString zip = home + "/big.zip";
    if (bench::TimeCommand("zip", {"-q", "-r", "-1", zip, "."}, home + "/rsrc") < 0) {
        std::printf("repair: zip failed\n");
        return;
    }
    // Cut at the start of the central directory.
    QFile f(zip);
    f.open(QIODevice::ReadOnly);
    const qint64 size = f.size();
    f.seek(std::max<qint64>(0, size - (qint64(entries) * 120 + 4096)));
    const QByteArray tail = f.read(size);
    const qint64 central = size - tail.size() + tail.indexOf(QByteArray("PK\x01\x02", 4));
    f.close();
    QFile::resize(zip, central);
    QDir(home + "/rsrc").removeRecursively();
    const QString answers = home + "/answers.txt";
    {
        QFile a(answers);
        a.open(QIODevice::WriteOnly);
        a.write(QByteArray("y\n").repeated(16));
    }
    std::printf("repair: %d entries, %lld bytes without central directory; %d rounds in turn, medians; %s\n", entries,
                static_cast<long long>(central), rounds, qPrintable(bench::LoadText()));
    std::fflush(stdout);

    const QString pellora = QStringLiteral(PELLORA_BINARY_DIR "/bin/pellora");
    const QString ours = home + "/Repaired-big.zip";
    const QString theirs = home + "/ff.zip";
    QProcessEnvironment oursEnv = bench::SameEnvironment(bench::HeadlessEnvironment(home));
    oursEnv.insert("PELLORA_BENCH_REPAIR", "1");
    const QProcessEnvironment theirsEnv = bench::SameEnvironment();
    // Both as whole processes through the benchmarks' one runner, in turns; zip -FF reads its
    // answers ("Is this a single-disk archive?") from a file.
    const bench::Command oursRun{pellora, {zip}, home, oursEnv};
    bench::Command theirsRun{"zip", {"-FF", zip, "--out", theirs}, home, theirsEnv};
    theirsRun.inputFile = answers;
    // Each run first removes only its own output, so both are there to count afterwards.
    const std::vector<bench::Figures> runs =
        bench::InTurns(rounds, [&](std::size_t k) { QFile::remove(k == 0 ? ours : theirs); }, {oursRun, theirsRun});
    const bench::Figures& a = runs[0];
    const bench::Figures& b = runs[1];
    const int oursEntries = a.ok ? ZipEntries(ours) : -1;
    const int theirsEntries = b.ok ? ZipEntries(theirs) : -1;
    const QString what =
        QStringLiteral("repair of a ZIP of %1 entries without central directory, whole program").arg(entries);
    bench::Figure(qPrintable(what + ", wall"), a.wall, "s", b.wall, "zip -FF", bench::Goal::RatioAtMost, 1.0);
    bench::Figure(qPrintable(what + ", processor time"), a.cpu, "s", b.cpu, "zip -FF", bench::Goal::RatioAtMost, 1.0);
    std::printf("  peak memory: pellora %.1f MiB, zip -FF %.1f MiB\n", a.peakMiB, b.peakMiB);
    bench::Figure("entries recovered by the repair", oursEntries, "entries", theirsEntries, "zip -FF",
                  bench::Goal::RatioAtLeast, 1.0);
    QFile::remove(zip);
    QFile::remove(ours);
    QFile::remove(theirs);
}

void MultiFigure(const QString& home, int archives, qint64 archiveBytes) {
    QStringList zips;
    for (int i = 0; i < archives; ++i) {
        const QString src = home + QString("/m%1").arg(i);
        MakeFiles(src, archiveBytes, 10, quint32(100 + i));
        const QString zip = home + QString("/arc-%1-x.zip").arg(QChar('a' + i % 26) + QString::number(i / 26) + "q");
        bench::TimeCommand("zip", {"-q", "-r", zip, "."}, src);
        QDir(src).removeRecursively();
        zips << zip;
    }
    const double reference = bench::Best(
        2, [&] { QDir(home + "/tar").removeRecursively(); },
        [&] {
            double sum = 0;
            for (const QString& zip : zips) {
                const QString out = home + "/tar/" + QFileInfo(zip).completeBaseName();
                QDir().mkpath(out);
                const double s = bench::TimeCommand("bsdtar", {"-xf", zip, "-C", out});
                if (s < 0) return -1.0;
                sum += s;
            }
            return sum;
        });

    SilentUi ui;
    SilentExtractUi xui;
    pellora::SettingsStore store(home + "/machine", home + "/user");
    pellora::MainController c(ui, store);
    pellora::RegisterListers(c);
    pellora::ExtractOperation op(c, store, xui, c.Back());
    c.operations.extract = [&] { op.extractClick(); };
    pellora::MultiExtractRun run(c, op);
    const double own = bench::Best(
        2, [&] { QDir(home + "/multi").removeRecursively(); },
        [&] {
            QElapsedTimer t;
            t.start();
            pellora::MultiExtractRun::Options options;
            options.targetFolder = home + "/multi/";
            options.skipSplitDetection = true;
            const QStringList failed = run.Run(zips, options, {});
            return failed.isEmpty() ? t.nsecsElapsed() / 1e9 : -1.0;
        });
    // A note, not a figure: the run inside this process against whole processes.
    std::printf(
        "note: multi-archive extraction of %d archives, in-process (not like for like): %.3f s, "
        "sum of bsdtar -xf %.3f s, ratio %.3f (goal <= 1.2 once measured as a whole program)\n",
        int(zips.size()), own, reference, reference > 0 && own >= 0 ? own / reference : -1.0);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto value = [&](const char* name, qint64 fallback) {
        const int at = int(args.indexOf(name));
        return at > 0 ? args.value(at + 1).toLongLong() : fallback;
    };
    const qint64 bytes = args.contains("--gib") ? (qint64(1) << 30) : (value("--mib", 256) << 20);
    QTemporaryDir dir;
    RepairFigure(dir.path(), bytes, int(value("--entries", 10000)), int(std::max<qint64>(1, value("--rounds", 3))));
    const int archives = int(value("--archives", 100));
    if (archives > 0) MultiFigure(dir.path(), archives, value("--archive-mib", 10) << 20);
    return bench::EndFigures();
}
