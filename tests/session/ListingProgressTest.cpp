// A large archive while it lists: the window keeps handling its events and shows how far the
// listing has come (a progress bar and the number of rows so far).
#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "support/QtApplication.h"
#include "session/MainController.h"
#include "session/Tlumbra.h"
#include "settings/SettingsStore.h"

using namespace pellora;

namespace {

constexpr int kEntries = 200000;

// Empty stored members in 200 folders: a big directory that is quick to write.
bool MakeLargeZip(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, zipfile\n"
                            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
                            "    for i in range(int(sys.argv[2])):\n"
                            "        z.writestr('d%d/f%d.txt' % (i // 1000, i), b'')\n"),
             path, QString::number(kEntries)});
    return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// "File(s) : n" -> n; -1 for any other text.
int CountIn(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^File\\(s\\) : (\\d+)$"));
    const QRegularExpressionMatch m = pattern.match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

}  // namespace

// While a 200,000-entry ZIP lists, a timer of the window keeps firing; each time it sees the
// progress bar shown and moving forward and the status bar's count of rows growing. Esc
// pressed meanwhile reaches the window and leaves the listing as it was (a ZIP listing has
// nothing to cancel). At the end the bar is gone and the count is the whole archive's.
TEST(ListingProgressTest, ALargeZipShowsProgressAndACountWhileItLists) {
    EnsureQApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString zip = dir.filePath(QStringLiteral("large.zip"));
    ASSERT_TRUE(MakeLargeZip(zip)) << "python3 with zipfile is needed to make the archive";
    SettingsStore store(dir.filePath(QStringLiteral("m")), dir.filePath(QStringLiteral("u")));

    Tlumbra w(store, {});
    w.show();
    MainController& m = w.Controller();
    QProgressBar* bar = w.findChild<QProgressBar*>(QStringLiteral("progress"));
    ASSERT_NE(bar, nullptr);
    QLabel* countPanel = w.StatusLabel(2);
    QLabel* activityPanel = w.StatusLabel(1);
    ASSERT_NE(countPanel, nullptr);

    bool listing = false;
    int ticks = 0;
    QStringList activities;
    QList<int> counts;     // rows the status bar showed, in the order seen
    QList<int> positions;  // the bar's position whenever it was shown
    bool escSent = false;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!listing) return;
        ++ticks;
        activities << activityPanel->text();
        const int count = CountIn(countPanel->text());
        if (count >= 0) counts << count;
        if (bar->isVisibleTo(&w)) positions << bar->value();
        if (!escSent && count > 0) {
            escSent = true;
            QTest::keyClick(&w, Qt::Key_Escape);
        }
    });
    timer.start();

    ASSERT_TRUE(m.RunCommand([&] {
        listing = true;
        m.HistoryClick(zip);
        listing = false;
    }));
    timer.stop();

    // The window handled its events while the archive was read and listed.
    EXPECT_GE(ticks, 2);
    EXPECT_TRUE(activities.contains(QStringLiteral("Read archive ....."))) << activities.join('|').toStdString();

    // The bar was shown and went forward, never back.
    ASSERT_FALSE(positions.isEmpty()) << "the progress bar was never shown while listing";
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << [&] {
        QStringList t;
        for (int v : positions) t << QString::number(v);
        return t.join(QLatin1Char(',')).toStdString();
    }();
    EXPECT_GT(positions.back(), 0);
    EXPECT_LE(positions.back(), bar->maximum());

    // The count grew while the rows were added: some value between none and all was shown.
    ASSERT_FALSE(counts.isEmpty()) << "no count of rows was shown while listing";
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_TRUE(std::any_of(counts.begin(), counts.end(), [](int n) { return n > 0 && n < kEntries; }))
        << "counts seen: " << counts.size();
    EXPECT_TRUE(escSent) << "Esc was pressed while the rows were added";

    // The end: the whole archive, its totals, no bar, the selection count back in panel 1.
    EXPECT_EQ(m.Model().Count(), kEntries);
    EXPECT_EQ(countPanel->text(), QStringLiteral("File(s) : %1").arg(kEntries));
    EXPECT_FALSE(bar->isVisibleTo(&w));
    EXPECT_FALSE(m.ProgressVisible());
    EXPECT_TRUE(activityPanel->text().startsWith(QStringLiteral("Selected files")))
        << activityPanel->text().toStdString();
    EXPECT_TRUE(m.Busy());
}

// A kind whose lister cannot tell how far it has come (TAR has no directory to count) still
// shows that it works: a busy bar (no maximum) and the growing count while it lists, and
// neither is left behind at the end.
TEST(ListingProgressTest, AKindWithoutAKnownEndShowsABusyBarAndACount) {
    EnsureQApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr int kTarEntries = 30000;
    const QString tar = dir.filePath(QStringLiteral("large.tar"));
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, tarfile, io\n"
                            "with tarfile.open(sys.argv[1], 'w', format=tarfile.USTAR_FORMAT) as t:\n"
                            "    for i in range(int(sys.argv[2])):\n"
                            "        t.addfile(tarfile.TarInfo('d%d/f%d.txt' % (i // 1000, i)), io.BytesIO(b''))\n"),
             tar, QString::number(kTarEntries)});
    ASSERT_TRUE(p.waitForFinished(300000) && p.exitCode() == 0) << "python3 with tarfile is needed";
    SettingsStore store(dir.filePath(QStringLiteral("m")), dir.filePath(QStringLiteral("u")));

    Tlumbra w(store, {});
    w.show();
    MainController& m = w.Controller();
    QProgressBar* bar = w.findChild<QProgressBar*>(QStringLiteral("progress"));
    ASSERT_NE(bar, nullptr);
    bool listing = false;
    bool busyBarSeen = false;
    QList<int> counts;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!listing) return;
        if (bar->isVisibleTo(&w) && bar->maximum() == 0) busyBarSeen = true;
        const int count = CountIn(w.StatusLabel(2)->text());
        if (count >= 0) counts << count;
    });
    timer.start();
    ASSERT_TRUE(m.RunCommand([&] {
        listing = true;
        m.HistoryClick(tar);
        listing = false;
    }));
    timer.stop();

    EXPECT_TRUE(busyBarSeen) << "no busy bar was shown while the TAR listed";
    EXPECT_TRUE(std::any_of(counts.begin(), counts.end(), [](int n) { return n > 0 && n < kTarEntries; }))
        << "counts seen: " << counts.size();
    EXPECT_EQ(m.Model().Count(), kTarEntries);
    EXPECT_FALSE(bar->isVisibleTo(&w));
}
