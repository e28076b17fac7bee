// Listing a 7-Zip archive with 100,000 entries through Pellora against `7za l` alone.
// Usage: bench_consolelist [entries]
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "BenchTools.h"
#include "session/ListerRegistry.h"
#include "session/MainController.h"
#include "host/UserInterface.h"
#include "settings/SettingsStore.h"

namespace {

struct SilentUi : pellora::UserInterface {
    int ShowMessageBox(const QString&, int, int, unsigned) override { return 0; }
    QString AskOpenArchive(const QString&, int&) override { return {}; }
    int AskUnknownKind() override { return -1; }
    void ProcessEvents() override { QCoreApplication::processEvents(); }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // An existing archive may be named instead of a count: "bench_consolelist 100000 /x.7z".
    const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QString given = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QTemporaryDir dir;
    const QString tree = dir.filePath("tree");
    if (given.isEmpty()) std::printf("making a 7-Zip archive of %d entries ...\n", entries);
    for (int i = 0; given.isEmpty() && i < entries; ++i) {
        const QString folder = tree + QString("/folder%1").arg(i / 1000);
        if (i % 1000 == 0) QDir().mkpath(folder);
        QFile f(folder + QString("/file_%1.txt").arg(i));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::number(i));
    }
    const QString archive = given.isEmpty() ? dir.filePath("many.7z") : given;
    if (given.isEmpty() && bench::TimeCommand("7za", {"a", "-bd", "-y", "-mx=1", archive, "."}, tree) < 0) {
        std::printf("7za could not make the archive\n");
        return 1;
    }

    const double sevenZip = bench::Best(3, [] {}, [&] { return bench::TimeCommand("7za", {"l", archive}); });
    // Pellora's runner names the local time zone for its children (see wexeclib); `7za l` in that
    // environment is the archiver's own share of Pellora's time.
    QProcessEnvironment named = QProcessEnvironment::systemEnvironment();
    if (!named.contains("TZ")) named.insert("TZ", ":/etc/localtime");
    const double sevenZipNamed =
        bench::Best(3, [] {}, [&] { return bench::TimeCommand("7za", {"l", archive}, {}, named); });

    pellora::SettingsStore store(dir.filePath("m"), dir.filePath("u"));
    SilentUi ui;
    pellora::MainController c(ui, store);
    c.LoadPreferences();
    pellora::RegisterListers(c);
    double ours = -1;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        c.HistoryClick(archive);
        const double s = t.nsecsElapsed() / 1e9;
        if (c.Model().Count() != entries) {
            std::printf("listing gave %d rows instead of %d\n", c.Model().Count(), entries);
            return 1;
        }
        if (ours < 0 || s < ours) ours = s;
    }
    bench::Report("list 7-Zip archive through Pellora", ours, sevenZip, 1.3);
    std::printf("  (7za l with the time zone named as Pellora runs it: %.2f s; Pellora's own share: %.2f s)\n",
                sevenZipNamed, ours - sevenZipNamed);
    return 0;
}
