// View and drag-out against extracting the same entries with bsdtar.
//  - Viewing one entry of a large ZIP (default 1 GiB in 100,000 entries): the time from the
//    View command to the file being handed to the viewer (goal: at most 0.2 s).
//  - Dragging out 1,000 entries: the time from the target asking for the data to the files
//    being there, against `bsdtar -xf` of the same entries (goal: at most 1.1 x).
// View and drag-out have no command-line switch, so the operations run inside this program
// over the same main controller the window uses; only the desktop's opener is replaced by one
// that records. Usage: bench_view [--mib N] [--entries N] [--drag N] [--rounds N]
#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>

#include "BenchTools.h"
#include "DragOut.h"
#include "ExtractOperation.h"
#include "ViewOperation.h"
#include "ViewerLauncher.h"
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

class ClockedLauncher : public ViewerLauncher {
public:
    QElapsedTimer* clock = nullptr;
    double handedAt = -1;
    QString file;
    void OpenAssociated(const QString& f, const QString&, std::function<void()>) override {
        handedAt = clock->nsecsElapsed() / 1e9;
        file = f;
    }
    bool Start(const QString&, const QStringList&, const QString&) override { return true; }
    QStringList TextEditor() const override { return {}; }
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

    // View: an entry in the middle of the archive.
    ClockedLauncher launcher;
    QElapsedTimer clock;
    launcher.clock = &clock;
    ViewOperation view(c, extract, launcher);
    int focused = c.Model().Count() / 2;
    view.focusedRow = [&] { return focused; };
    view.shiftHeld = [] { return false; };
    double bestView = -1;
    for (int i = 0; i < rounds; ++i) {
        focused = (c.Model().Count() / 2 + i * 37) % c.Model().Count();
        selected = {focused};
        launcher.handedAt = -1;
        clock.start();
        view.viewClick();
        if (launcher.handedAt >= 0 && (bestView < 0 || launcher.handedAt < bestView)) bestView = launcher.handedAt;
    }
    if (bestView < 0)
        std::printf("view one entry: failed to run (goal: <= 0.20 s)\n");
    else
        std::printf("view one entry of %d: %.3f s (goal: <= 0.20 s)\n", entries, bestView);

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
    const QString figure = QString("drag out %1 entries").arg(dragged);
    bench::Report(figure.toUtf8().constData(), ours.wall, theirs.wall, 1.1);
    c.CleanUpOnClose();
    return 0;
}
