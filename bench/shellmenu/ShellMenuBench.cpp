// Building the context menu for a selection of 10,000 files, as a file manager asks for it
// (the module's call into libplrshell) and as the command-line front end does it (a process).
// Goal: at most 50 ms; the file manager waits for the menu.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

#include "BenchTools.h"
#include "plrshell.h"
#include "settings/ClassesRoot.h"
#include "settings/SettingsStore.h"

namespace {

constexpr int kFiles = 10000;
constexpr double kGoalMs = 50.0;

template <class Run>
double BestMs(int rounds, Run run) {
    double best = -1;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        const double ms = t.nsecsElapsed() / 1e6;
        if (best < 0 || ms < best) best = ms;
    }
    return best;
}

void Report(const char* figure, double ms) {
    std::printf("%s: %.2f ms (goal: <= %.0f ms)%s\n", figure, ms, kGoalMs, ms <= kGoalMs ? "" : "  MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("PELLORA_USER_CONFIG", QFile::encodeName(dir.filePath("user")));
    qputenv("PELLORA_MACHINE_CONFIG", QFile::encodeName(dir.filePath("machine")));
    {
        pellora::SettingsStore store;
        store.User().WriteString(pellora::ClassPath("Pellorafile\\shell\\open\\command"), "", "pellora %1");
        store.User().WriteString(pellora::ClassPath("Pellorafile"), "mainformat", ".zip");
    }
    QDir().mkpath(dir.filePath("files"));
    std::vector<QByteArray> paths;
    QStringList arguments{QStringLiteral("--menu")};
    for (int i = 0; i < kFiles; ++i) {
        const QString path = dir.filePath(QStringLiteral("files/document %1.txt").arg(i, 5, 10, QLatin1Char('0')));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        paths.push_back(QFile::encodeName(path));
        arguments << path;
    }
    std::vector<const char*> pointers;
    for (const QByteArray& p : paths) pointers.push_back(p.constData());
    const std::vector<int> folders(kFiles, 0);

    plr_menu* menu = plr_menu_new();
    const double withInfo = BestMs(20, [&] {
        plr_menu_initialize(menu, pointers.data(), folders.data(), pointers.size(), nullptr);
        plr_menu_build(menu, 0);
    });
    Report("menu of 10,000 files, folder flags from the file manager", withInfo);
    const double withStat = BestMs(20, [&] {
        plr_menu_initialize(menu, pointers.data(), nullptr, pointers.size(), nullptr);
        plr_menu_build(menu, 0);
    });
    Report("menu of 10,000 files, each looked at on disk", withStat);
    plr_menu_free(menu);

    const QString frontEnd = QStringLiteral(PELLORA_BINARY_DIR "/bin/plrshell");
    const double process = BestMs(5, [&] {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(frontEnd, arguments);
        p.waitForFinished(-1);
    });
    // The front end runs after the click (Dolphin's service menus are files), so the menu goal
    // is not its goal; the figure says what a click on 10,000 files costs.
    std::printf("front end process for 10,000 files, start included: %.2f ms (no goal: runs after the click)\n",
                process);
    return withInfo <= kGoalMs ? 0 : 1;
}
