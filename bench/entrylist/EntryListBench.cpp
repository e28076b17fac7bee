// The entry list with 1,000,000 rows (CPU seconds of this process): adding them through AddListEntry in one update
// batch, the memory that adds, sorting by each column, and drawing the list.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "BenchTools.h"
#include "session/EntryListView.h"
#include "session/MainController.h"
#include "host/UserInterface.h"
#include "settings/SettingsStore.h"

namespace {

// Every prompt is answered without showing anything: message boxes return 0, the open-archive
// question an empty name, the unknown-kind question -1, and event processing does nothing, so
// MainController can be driven with no user.
struct SilentUi : pellora::UserInterface {
    int ShowMessageBox(const QString&, int, int, unsigned) override { return 0; }
    QString AskOpenArchive(const QString&, int&) override { return {}; }
    int AskUnknownKind() override { return -1; }
    void ProcessEvents() override {}
};

// CPU time of this process: on a busy machine wall time says more about the neighbours.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Reads the resident set size from the second field of /proc/self/statm, which counts pages, and
// multiplies it by the page size; it returns 0 when the file cannot be opened or has fewer than
// two fields.
long ResidentBytes() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * sysconf(_SC_PAGESIZE) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int kRows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const char* const exts[] = {".txt", ".cpp", ".h", ".png", ".html", ".json", ".xml", ".md"};

    // Texts made beforehand, as a lister would have them in hand.
    std::vector<QString> names, dirs, sizes;
    names.reserve(kRows);
    sizes.reserve(kRows);
    for (int i = 0; i < 1000; ++i) dirs.push_back(QString("project/src/module%1/").arg(i));
    for (int i = 0; i < kRows; ++i) {
        // The factor 7919 scatters the numbers so rows do not arrive already sorted by name: i = 1
        // gives "source_file_7919.cpp", i = 2 gives "source_file_15838.h".
        names.push_back(QString("source_file_%1%2").arg(i * 7919 % kRows).arg(QLatin1String(exts[i % 8])));
        sizes.push_back(QString::number((i * 104729) % 5000000));
    }
    const QString date = "15.12.2026  12:00", ratio = "42%", attr = "A";

    QTemporaryDir dir;
    pellora::SettingsStore store(dir.filePath("m"), dir.filePath("u"));
    SilentUi ui;
    pellora::MainController c(ui, store);
    pellora::EntryListModel& model = c.Model();

    // Resident memory is read on both sides of the batch, and the difference divided by kRows
    // gives the bytes-per-row figure.
    const long before = ResidentBytes();
    double cpu = CpuSeconds();
    // BeginUpdate and EndUpdate bracket all the AddListEntry calls as one update, and both are
    // inside the timed span, so whatever EndUpdate does once is counted in the add time.
    model.BeginUpdate();
    // Each row gets one of the 1000 folders in turn, i % 1000.
    for (int i = 0; i < kRows; ++i) c.AddListEntry(names[i], dirs[i % 1000], 1e9 + i, ratio, date, attr, sizes[i]);
    model.EndUpdate();
    const double addSeconds = CpuSeconds() - cpu;
    const long after = ResidentBytes();
    std::printf("(processor seconds of this process; %s)\n", qPrintable(bench::LoadText()));
    bench::Figure(qPrintable(QString("add %1 rows to the list, processor time").arg(kRows)), addSeconds, "s", -1, "",
                  bench::Goal::AtMost, 0.5);
    bench::Figure("memory per row of the list", double(after - before) / kRows, "bytes", -1, "", bench::Goal::AtMost,
                  200);

    const char* const columns[] = {"Filename", "Directory", "Size", "Attr.", "Date", "Ratio"};
    // HeaderClick takes columns 1 to 6, matching columns[column - 1]; each sort starts from the
    // order the previous click left.
    for (int column = 1; column <= 6; ++column) {
        cpu = CpuSeconds();
        model.HeaderClick(column);
        const double seconds = CpuSeconds() - cpu;
        bench::Figure(qPrintable(QString("sort the list by %1, processor time").arg(columns[column - 1])), seconds, "s",
                      -1, "", bench::Goal::AtMost, 1.0);
    }

    pellora::EntryListView view;
    view.SetEntryModel(&model);
    view.resize(600, 400);
    cpu = CpuSeconds();
    view.show();
    // grab renders the widget into a pixmap, which forces a paint without running the event loop,
    // so the drawing falls inside the timed span.
    view.grab();
    bench::Figure("show and draw the list, processor time", CpuSeconds() - cpu, "s", -1, "", bench::Goal::AtMost, 1.0);
    return bench::EndFigures();
}
