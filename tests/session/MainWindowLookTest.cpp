// The main window as a user first sees and uses it, offscreen: its size, tool bar and columns,
// the entry list's drawing and selection count, the archive history under File, and the
// extract window it opens.
#include <gtest/gtest.h>

#include "QtApplication.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "Tselextractfolder.h"
#include "session/EntryListView.h"
#include "session/Tlumbra.h"
#include "settings/ConfigurationWindow.h"
#include "settings/SettingsStore.h"

using namespace pellora;

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class MainWindowLookTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override {
        qputenv("PELLORA_NONINTERACTIVE", "1");
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
        store = std::make_unique<SettingsStore>(dir.filePath("m"), dir.filePath("u"));
    }
    // A real ZIP archive made by Debian's zip from the given files (name -> text).
    QString MakeZip(const QString& name, const QStringList& files) {
        const QString src = dir.filePath("src-" + name);
        QDir().mkpath(src);
        for (const QString& f : files) {
            QDir().mkpath(QFileInfo(src + "/" + f).path());
            QFile out(src + "/" + f);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("text of " + f.toUtf8());
        }
        const QString archive = dir.filePath(name);
        QProcess p;
        p.setWorkingDirectory(src);
        p.start("zip", QStringList{"-q", "-r", archive} + files);
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return archive;
    }
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
};

}  // namespace

TEST_F(MainWindowLookTest, ExtractWindowOpensAtTheSavedExtractionFolder) {
    qunsetenv("PELLORA_NONINTERACTIVE");  // the extract window itself is looked at
    // A folder the user has not made yet: extracting makes it.
    const QString saved = dir.filePath("unpacked");
    // Saved by the Preferences window in the settings root (the machine root here).
    store->Machine().WriteString(PelloraKey(), "ExtractFolder", saved);
    const QString zip = MakeZip("a.zip", {"one.txt"});
    Tlumbra w(*store, {});
    w.show();
    w.Controller().HistoryClick(zip);
    ASSERT_EQ(w.vst()->model()->rowCount(), 1);
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<Tselextractfolder*>(QApplication::activeModalWidget());
        if (!window) return;
        // The folder tree fills itself in the background; what it reports later must not move
        // the window away from the saved folder.
        QTest::qWait(1500);
        shown = window->extractdirectory->currentText();
        window->CancelClick();
    });
    w.Action("menuExtract")->trigger();
    EXPECT_EQ(shown, saved + "/");
}

TEST_F(MainWindowLookTest, ExtractWindowOpensAtTheFolderSetInPreferences) {
    qunsetenv("PELLORA_NONINTERACTIVE");
    const QString chosen = dir.filePath("chosen");
    ASSERT_TRUE(QDir().mkpath(chosen));
    const QString zip = MakeZip("b.zip", {"two.txt"});
    Tlumbra w(*store, {});
    w.show();
    QTimer::singleShot(0, [&] {
        auto* edit = qobject_cast<QLineEdit*>(w.Configuration()->Control("extractfolder"));
        if (edit) edit->setText(chosen);
        if (auto* ok = w.Configuration()->findChild<QPushButton*>("configexit")) ok->click();
    });
    w.Action("menuconfig")->trigger();
    w.Controller().HistoryClick(zip);
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<Tselextractfolder*>(QApplication::activeModalWidget());
        if (!window) return;
        shown = window->extractdirectory->currentText();
        window->CancelClick();
    });
    w.Action("menuExtract")->trigger();
    EXPECT_EQ(shown, chosen + "/");
    // A new start reads it back from the settings.
    SettingsStore again(dir.filePath("m"), dir.filePath("u"));
    Tlumbra second(again, {});
    EXPECT_EQ(second.Controller().Program().ExtractFolder, chosen);
}
