// The delete window's controls, and Delete in the real main window as a user does it: select
// two entries, Delete, answer the question, the list shows the rest.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include "Tdeletefiles.h"
#include "session/MainController.h"
#include "session/EntryListView.h"
#include "session/Tlumbra.h"
#include "settings/SettingsStore.h"
#include "support/QStringPrinter.h"
#include "support/QtApplication.h"

using namespace pellora;

// Each row builds a fresh delete window from kind, selected count and chapter count, then checks
// only its opening state. For example {akJar, 0, 5}: nothing is selected, so "all files" is
// checked and "selected files" is disabled; five chapters enable the chapter buttons and the
// group, with the range spin boxes at 2 and 5. The akAce row keeps the same spin values while its
// chapter group stays disabled.
TEST(DeleteWindow, ControlsFollowTheSelectionTheKindAndTheChapters) {
    EnsureQApplication();
    // Expected values per row: which radio starts checked, which controls are enabled, and the two
    // spin box values.
    const struct {
        TArchiveKind kind;
        int selected, chapters;
        bool allChecked, selectedEnabled, chapterButtons, groupEnabled;
        int first, last;
    } cases[] = {
        {akZip, 0, 1, true, false, false, false, 1, 1},
        {akZip, 2, 1, false, true, false, false, 1, 1},
        {akJar, 1, 1, false, true, false, true, 1, 1},
        {akJar, 1, 2, false, true, true, true, 2, 2},
        {akJar, 0, 5, true, false, true, true, 2, 5},
        {akAce, 1, 5, false, true, false, false, 2, 5},  // the whole group is off
    };
    for (const auto& k : cases) {
        // The rows share one test, so the trace labels a failure with its kind, selection and
        // chapter numbers.
        SCOPED_TRACE(std::to_string(k.kind) + " " + std::to_string(k.selected) + " " + std::to_string(k.chapters));
        // The second argument answers the delete question; returning true means Yes. No row clicks
        // Delete, so it is never called here.
        Tdeletefiles w({k.kind, k.selected, k.chapters}, [](const QString&) { return true; });
        EXPECT_EQ(w.windowTitle(), "Delete files");
        EXPECT_EQ(w.allfiles->isChecked(), k.allChecked);
        EXPECT_EQ(w.selectedfiles->isChecked(), !k.allChecked);
        EXPECT_EQ(w.selectedfiles->isEnabled(), k.selectedEnabled);
        EXPECT_FALSE(w.wildcardlist->isEnabled());
        EXPECT_TRUE(w.onlylast->isChecked());
        EXPECT_EQ(w.selectchapters->isEnabled(), k.chapterButtons);
        EXPECT_EQ(w.chaptersel->isEnabled(), k.groupEnabled);
        // In every row the first-chapter box starts disabled; the next test shows it opens only
        // once the range button is clicked.
        EXPECT_FALSE(w.firstchapter->isEnabled());
        // With one chapter both boxes sit at 1; with two, both at 2; with five, the range spans 2
        // to 5.
        EXPECT_EQ(w.firstchapter->value(), k.first);
        EXPECT_EQ(w.lastchapter->value(), k.last);
    }
}

// Range mode enables the chapter boxes and hides the file choices (auswahl); all-chapters mode
// undoes both. Lowering the last chapter below the first pulls the first down with it, so the
// chosen range is never reversed.
TEST(DeleteWindow, ChapterRangeHidesTheFilesAndKeepsFirstNotAboveLast) {
    EnsureQApplication();
    QStringList questions;
    // The question's text is recorded, so the test can check that exactly one question was asked
    // and what it said.
    Tdeletefiles w({akJar, 1, 5}, [&](const QString& q) {
        questions << q;
        return true;
    });
    // The window must be shown, since isVisible() is only true for a widget that is really on
    // screen.
    w.show();
    w.selectchapters->click();
    EXPECT_TRUE(w.firstchapter->isEnabled());
    EXPECT_FALSE(w.auswahl->isVisible());
    w.firstchapter->setValue(4);
    // The first box was at 4, so setting the last to 3 pulls the first to 3.
    w.lastchapter->setValue(3);
    EXPECT_EQ(w.firstchapter->value(), 3);
    // The last chapter is raised back to 4, so the accepted range is 3 to 4.
    w.lastchapter->setValue(4);
    w.inallchapters->click();
    EXPECT_FALSE(w.firstchapter->isEnabled());
    EXPECT_TRUE(w.auswahl->isVisible());
    // Range mode is chosen again before Delete so that Choice() reports Range and not all
    // chapters.
    w.selectchapters->click();
    w.withwildcards->click();
    EXPECT_TRUE(w.wildcardlist->isEnabled());
    // The empty middle line and the trailing newline give no patterns, so Choice() holds just the
    // two wildcards.
    w.wildcardlist->setPlainText("*.bak\n\ndocs/*.tmp\n");
    // Clicking Delete asks the question through the callback, which answers Yes and so accepts the
    // dialog.
    w.deleteButton->click();
    EXPECT_EQ(questions, QStringList{"Delete files ?"});
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.Choice().chapters, DeleteChapters::Range);
    EXPECT_EQ(w.Choice().firstChapter, 3);
    EXPECT_EQ(w.Choice().lastChapter, 4);
    EXPECT_EQ(w.Choice().files, DeleteFiles::Wildcards);
    EXPECT_EQ(w.Choice().wildcards, (QStringList{"*.bak", "docs/*.tmp"}));
}

TEST(DeleteWindow, NoToTheQuestionClosesTheWindowWithNothingChosen) {
    EnsureQApplication();
    // The callback answers No, so Delete closes the window as rejected and leaves the choice
    // unused.
    Tdeletefiles w({akZip, 1, 1}, [](const QString&) { return false; });
    w.show();
    w.deleteButton->click();
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_FALSE(w.isVisible());
}

// Runs end to end in the real main window. A zip of three files is built and opened, rows 0 and 2
// are selected, and the delete action is triggered. A timer then plays the user in each modal
// window. Afterwards the list and the archive hold only the middle entry.
TEST(DeleteWindow, SelectTwoEntriesDeleteAnswerYesAndTheListShowsTheRest) {
    EnsureQApplication();
    QTemporaryDir dir;
    // Without this variable the program opens its real modal windows, which the timer below
    // answers.
    qunsetenv("PELLORA_NONINTERACTIVE");  // the real windows, answered below
    // Points the program's temporary files into the test's own folder.
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    QDir().mkpath(dir.filePath("src"));
    for (const char* name : {"first.txt", "second.txt", "third.txt"}) {
        QFile f(dir.filePath(QStringLiteral("src/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each file holds its own name repeated 100 times.
        f.write(QByteArray(name).repeated(100));
    }
    QProcess zip;
    zip.setWorkingDirectory(dir.filePath("src"));
    zip.start("zip", {"-q", dir.filePath("photos.zip"), "first.txt", "second.txt", "third.txt"});
    // The zip tool is given up to 60 seconds.
    ASSERT_TRUE(zip.waitForFinished(60000));

    // Settings are read from and written to two files inside the temporary folder.
    SettingsStore store(dir.filePath("m"), dir.filePath("u"));
    Tlumbra w(store, {});
    w.show();
    MainController& c = w.Controller();
    c.Session().ArchivePath = dir.filePath("photos.zip");
    c.OperationConfirmed = true;
    c.Open();
    ASSERT_EQ(c.Model().Count(), 3);
    QAbstractItemView* view = w.vst();
    ASSERT_NE(view, nullptr);
    // The flags select whole rows, and the two calls add up, so rows 0 and 2 are selected and row
    // 1 is left out.
    view->selectionModel()->select(view->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->selectionModel()->select(view->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The middle entry's name is read before the deletion, to compare with what remains
    // afterwards.
    const QString kept = c.Model().Row(1).EntryName;

    QStringList seen;
    // A QPointer turns null once its widget is destroyed; it lets the timer skip a window it has
    // already answered.
    QPointer<QWidget> answered;
    // Every 30 ms the timer looks at the active modal widget and answers it as a user would.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Returning here stops the timer from clicking the same window twice while it is still
        // closing.
        if (!modal || modal == answered) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            answered = box;
            seen << box->text();
            // The '&' mnemonic marker is stripped so that "&Yes" matches.
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove('&') == "Yes") b->click();
        } else if (auto* window = dynamic_cast<Tdeletefiles*>(modal)) {
            answered = window;
            seen << window->windowTitle();
            // Two rows were selected, so the delete window opens with "selected files" checked, as
            // the first test's akZip row with 2 selected also expects.
            EXPECT_TRUE(window->selectedfiles->isChecked());
            // Queued: the question's box runs its own loop, which this timer must not be inside.
            QTimer::singleShot(0, window->deleteButton, &QPushButton::click);
        }
    });
    // The timer has to run before the trigger, because trigger() blocks in the modal windows'
    // event loops, and the timer fires inside them.
    user.start(30);
    ASSERT_TRUE(w.Action("menudelete")->isEnabled());
    // Control returns here only after both windows are answered and the deletion has run.
    w.Action("menudelete")->trigger();
    user.stop();

    // The delete window comes first (by its title), then the question box (by its text).
    EXPECT_EQ(seen, (QStringList{"Delete files", "Delete files ?"}));
    ASSERT_EQ(c.Model().Count(), 1);
    EXPECT_EQ(c.Model().Row(0).EntryName, kept);
    QProcess unzip;
    // unzip -Z1 prints one entry name per line, so after trimming the output is exactly the kept
    // name.
    unzip.start("unzip", {"-Z1", dir.filePath("photos.zip")});
    unzip.waitForFinished(60000);
    EXPECT_EQ(QString::fromUtf8(unzip.readAll()).trimmed(), kept);
    // After the finished operation the controller reports Busy() as true, as the extraction tests
    // also expect after a run.
    EXPECT_TRUE(c.Busy());
}
