// View and drag-out against extracting the same entries with bsdtar.
//  - Viewing one entry of a large ZIP (default 1 GiB in 100,000 entries), the whole program:
//    `PELLORA_BENCH_VIEW=ENTRY pellora ARCHIVE` starts, opens and lists the archive, selects the
//    entry and runs the window's View command, and ends when the file would reach the viewer.
//    The same program only opening and listing (`PELLORA_BENCH_LIST=1`) is timed in turn with
//    it; the difference is the time from the View command to the viewer (goal: at most 0.2 s).
//    `bsdtar -xf ARCHIVE ENTRY` in the same environment is printed beside it.
//  - Dragging out 1,000 entries: the time from the target asking for the data to the files
//    being there, against `bsdtar -xf` of the same entries (goal: at most 1.1 x). A drag has no
//    start mode (a drop target outside would have to ask), so this part runs inside this
//    program over the same main controller the window uses, the work alone.
// Usage: bench_view [--mib N] [--entries N] [--drag N] [--rounds N]
#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>

#include "BenchTools.h"
#include "DragOut.h"
#include "ExtractOperation.h"
#include "host/UserInterface.h"
#include "session/ListerRegistry.h"
#include "session/MainController.h"
#include "settings/SettingsStore.h"

using namespace pellora;

namespace {

// Every box answered with its first button; nothing shown.
class SilentUi : public UserInterface {
public:
    int ShowMessageBox(const QString& text, int, int, unsigned) override {
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
        return 0;
    }
    QString AskOpenArchive(const QString&, int&) override { return {}; }
    int AskUnknownKind() override { return -1; }
    void ProcessEvents() override {}
};

class SilentExtractUi : public ExtractUi {
public:
    bool AskTarget(const ExtractWindowSetup&, ExtractChoice&) override { return false; }
    bool AskPassword(QString&) override { return false; }
    void SetProgressMax(int) override {}
    void SetProgressPosition(int) override {}
    void SetProgressVisible(bool) override {}
    void ShowLastOutputWindow() override {}
    void OpenFolder(const QString&) override {}
};

// `entries` files of about `bytes` together, half compressible, in 100 folders.
void MakeTree(const QString& root, qint64 bytes, int entries) {
    QRandomGenerator rng(7);
    const qint64 each = std::max<qint64>(1, bytes / entries);
    QByteArray block(int(each), Qt::Uninitialized);
    for (int i = 0; i < entries; ++i) {
        const QString folder = root + QString("/d%1").arg(i % 100);
        if (i < 100) QDir().mkpath(folder);
        for (int k = 0; k + 4 <= block.size(); k += 4) {
            const quint32 v = (k / 4) % 2 ? rng.generate() : 0x61626364u;
            memcpy(block.data() + k, &v, 4);
        }
        QFile f(folder + QString("/f%1.bin").arg(i));
        f.open(QIODevice::WriteOnly);
        f.write(block);
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const char* name, int fallback) {
        const int at = int(args.indexOf(name));
        return at > 0 ? args.value(at + 1).toInt() : fallback;
    };
    const qint64 bytes = qint64(option("--mib", 1024)) << 20;
    const int entries = option("--entries", 100000);
    const int dragged = std::min(option("--drag", 1000), entries);
    const int rounds = option("--rounds", 3);

    QTemporaryDir dir;
    const QString home = dir.path();
    std::printf("making a ZIP of %lld MiB in %d entries ...\n", bytes >> 20, entries);
    MakeTree(home + "/tree", bytes, entries);
    QStringList zipArgs = {"--format", "zip", "-cf", home + "/big.zip"};
    for (int d = 0; d < std::min(entries, 100); ++d) zipArgs << QString("d%1").arg(d);
    if (bench::TimeCommand("bsdtar", zipArgs, home + "/tree") < 0) {
        std::printf("bsdtar could not make the archive\n");
        return 1;
    }
    QDir(home + "/tree").removeRecursively();

    SilentUi ui;
    SilentExtractUi xui;
    SettingsStore store(home + "/machine", home + "/user");
    MainController c(ui, store);
    RegisterListers(c);
    ExtractOperation extract(c, store, xui, c.Back());
    c.TempFolder = home + "/temp/";
    QDir().mkpath(c.TempFolder);
    QList<int> selected;
    c.selectedRows = [&] { return selected; };
    c.selectedCount = [&] { return int(selected.size()); };
    c.Session().ArchivePath = home + "/big.zip";
    c.OperationConfirmed = true;
    c.Open();
    if (c.Model().Count() < entries) {
        std::printf("the archive lists %d entries, not %d\n", c.Model().Count(), entries);
        return 1;
    }

    // View: an entry in the middle of the archive, by the whole program.
    {
        const TTreeData middle = c.Model().Row(c.Model().Count() / 2);
        const QString entry = QString(middle.EntryDir + middle.EntryName).replace('\\', '/');
        const QString pellora = QStringLiteral(PELLORA_BINARY_DIR "/bin/pellora");
        QProcessEnvironment env = bench::SameEnvironment(bench::HeadlessEnvironment(home));
        env.insert("TMPDIR", home + "/ptmp");  // the program's private temp folder in here
        QDir().mkpath(home + "/ptmp");
        QProcessEnvironment viewEnv = env, listEnv = env;
        viewEnv.insert("PELLORA_BENCH_VIEW", entry);
        listEnv.insert("PELLORA_BENCH_LIST", "1");
        const QString viewed = home + "/viewed.txt";
        const bench::Command viewRun{pellora, {home + "/big.zip"}, home, viewEnv, viewed};
        const bench::Command listRun{pellora, {home + "/big.zip"}, home, listEnv};
        const QString out = home + "/view-bsdtar";
        const bench::Command peerRun{"bsdtar", {"-xf", home + "/big.zip", entry}, out, env};
        auto prepare = [&](std::size_t) {
            QDir(out).removeRecursively();
            QDir().mkpath(out);
        };
        // Once first: the viewed file must be the entry's own data.
        prepare(0);
        bench::RunProcess(peerRun);
        bench::RunProcess(viewRun);
        QFile said(viewed);
        said.open(QIODevice::ReadOnly);
        const QString file = QString::fromLocal8Bit(said.readAll().trimmed()).section(QStringLiteral("viewed: "), 1);
        QFile a(file), b(out + "/" + entry);
        const bool same = a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.readAll() == b.readAll();
        std::printf("view: %s -> %s (%s); %d rounds in turn, medians; %s\n", qPrintable(entry), qPrintable(file),
                    same ? "same data as bsdtar's" : "NOT the entry's data", rounds, qPrintable(bench::LoadText()));
        const auto f = bench::InTurns(rounds, prepare, {viewRun, listRun, peerRun});
        std::printf("  pellora open+list+view: wall %.3f s, processor %.3f s, peak %.1f MiB\n", f[0].wall, f[0].cpu,
                    f[0].peakMiB);
        std::printf("  pellora open+list:      wall %.3f s, processor %.3f s, peak %.1f MiB\n", f[1].wall, f[1].cpu,
                    f[1].peakMiB);
        std::printf("  bsdtar -xf of the entry: wall %.3f s, processor %.3f s\n", f[2].wall, f[2].cpu);
        QFile::remove(file);  // the start mode ends before the program would clean its view folder
        const bool ok = same && f[0].ok && f[1].ok;
        bench::Figure("view one entry: View command to viewer (whole program less its open and list), wall",
                      ok ? std::max(0.0, f[0].wall - f[1].wall) : -1, "s", -1, "", bench::Goal::AtMost, 0.2);
    }

    // Drag-out: `dragged` entries spread over the archive, against bsdtar extracting them.
    QList<int> rows;
    QStringList names;
    for (int i = 0; i < dragged; ++i) {
        const int r = int(qint64(i) * c.Model().Count() / dragged);
        rows << r;
        const TTreeData e = c.Model().Row(r);
        names << e.EntryDir + e.EntryName;
    }
    DragOut drag(c, extract);
    const QString out = home + "/bsdtar-out";
    bench::Timing ours, theirs;
    bench::BestInTurns(
        rounds,
        [&] {
            QDir(c.TempFolder + "extract").removeRecursively();
            QDir(out).removeRecursively();
            QDir().mkpath(out);
        },
        [&] {
            const DragOffer offer = drag.Prepare(rows);
            QElapsedTimer t;
            t.start();
            drag.Extract(offer);
            drag.Finish();
            bench::Timing timing;
            timing.wall = QFileInfo::exists(offer.offered.back()) ? t.nsecsElapsed() / 1e9 : -1;
            return timing;
        },
        [&] {
            QStringList tarArgs = {"-xf", home + "/big.zip"};
            for (const QString& n : names) tarArgs << QString(n).replace('\\', '/');
            return bench::TimeProgram("bsdtar", tarArgs, out, QProcessEnvironment::systemEnvironment());
        },
        ours, theirs);
    const QString figure = QString("drag out %1 entries (inside this process, the work alone), wall").arg(dragged);
    bench::Figure(qPrintable(figure), ours.wall, "s", theirs.wall, "bsdtar -xf", bench::Goal::RatioAtMost, 1.1);
    c.CleanUpOnClose();
    return bench::EndFigures();
}
