// Opening and listing a ZIP of 1,000,000 entries in 10,000 folders, compared with `unzip -l`.
// Usage: ZipListBench [entries-per-folder (default 100)] [folders (default 10000)]
#include <sys/wait.h>
#include <spawn.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "BigZipWriter.h"
#include "ZipLister.h"
#include "ZipMaster.h"
#include "host/UserInterface.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Resident memory now, in bytes.
long long ResidentBytes() {
    long long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// Runs a program with its output thrown away; returns the wall time or -1.
double TimeProgram(const char* const argv[]) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return Seconds(start);
}

// A host that keeps nothing per row: this measures the component and the lister, not a list view.
class CountingUi : public pellora::UserInterface {
public:
    int ShowMessageBox(const QString&, int, int, unsigned) override { return 0; }
    QString AskOpenArchive(const QString&, int&) override { return {}; }
    int AskUnknownKind() override { return -1; }
    void ProcessEvents() override {}
};

class CountingHost : public pellora::ListerHost {
public:
    pellora::ArchiveSession session;
    CountingUi ui;
    long rows = 0;
    std::size_t textBytes = 0;
    pellora::ArchiveSession& Session() override { return session; }
    pellora::UserInterface& Ui() override { return ui; }
    void AddListEntry(const QString& name, const QString& dir, double, const QString& ratio, const QString& dateText,
                      const QString&, const QString& size) override {
        ++rows;
        textBytes += static_cast<std::size_t>(name.size() + dir.size() + ratio.size() + dateText.size() + size.size());
    }
    void AddContentsLine(const QString&) override {}
    void InsertContentsLine(int, const QString&) override {}
    void ClearContents() override {}
    int ContentsLineCount() const override { return 0; }
    void SetCommentText(const QString&) override {}
    void SetColumn(int, const QString&, int) override {}
    void SetCaption(const QString&) override {}
    void SetStatusPanel(int, const QString&) override {}
    void ShowTotals(const QString&, const QString&) override {}
    void ShowSelectedCount() override {}
    void SetBusy(bool) override {}
    void SetCommandsEnabled(bool) override {}
    void SetDropAccepted(bool) override {}
    void ProcessEvents() override {}
    void AddLastOutputLine(const QString&) override {}
    int RowCount() const override { return static_cast<int>(rows); }
    void StandardEnd() override {}
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int perFolder = argc > 1 ? std::atoi(argv[1]) : 100;
    const int folders = argc > 2 ? std::atoi(argv[2]) : 10000;
    const long entries = static_cast<long>(perFolder) * folders;
    QTemporaryDir tmp;
    const QString archive = tmp.filePath(QStringLiteral("many.zip"));
    auto start = Clock::now();
    if (!zipbench::WriteManyEntryZip(archive, folders, perFolder)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(archive));
        return 1;
    }
    std::printf("archive: %ld entries in %d folders, %lld bytes, written in %.2f s\n", entries, folders,
                static_cast<long long>(QFile(archive).size()), Seconds(start));

    const QByteArray path = QFile::encodeName(archive);
    const char* unzipArgs[] = {"unzip", "-l", path.constData(), nullptr};
    TimeProgram(unzipArgs);   // warm the page cache for both contenders
    const double unzipTime = TimeProgram(unzipArgs);

    const long long rssBefore = ResidentBytes();
    pellora::TZipMaster zip;
    CountingHost host;
    host.session.ArchivePath = archive;
    start = Clock::now();
    pellora::ListZip(host, zip);
    const double listTime = Seconds(start);
    const long long rssAfter = ResidentBytes();
    const long rows = host.rows;

    start = Clock::now();
    zip.SetZipFileName(archive);   // directory read alone (the lister runs again too)
    const double rereadTime = Seconds(start);

    std::printf("rows listed: %ld (component entries %d)\n", rows, zip.Count());
    std::printf("figure: unzip -l time: %.2f s\n", unzipTime);
    std::printf("figure: open and list time: %.2f s (goal: at most %.2f s = 0.3 x unzip -l)\n", listTime, 0.3 * unzipTime);
    std::printf("figure: open and list / unzip -l: %.3f (goal: <= 0.3)\n", unzipTime > 0 ? listTime / unzipTime : -1.0);
    std::printf("figure: reopen time: %.2f s\n", rereadTime);
    std::printf("figure: memory held per entry by the component after listing: %.1f bytes (goal: <= 250 in total, list rows included)\n",
                entries > 0 ? static_cast<double>(rssAfter - rssBefore) / static_cast<double>(entries) : 0.0);
    std::printf("figure: directory record size: %zu bytes + name bytes per entry\n", sizeof(pellora::TZipDirEntry));
    return rows == entries ? 0 : 2;
}
