// The extract window, offscreen: controls per kind, their behaviour and the confirmation.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTreeView>

#include "ExtractHistory.h"
#include "Tselextractfolder.h"
#include "settings/SettingsStore.h"

using namespace pellora;

// Fixture that creates one QApplication for the test binary and a settings store in a temporary
// directory. It also fills a setup that names arch.zip inside that directory as the archive and
// the directory itself as the start folder.
class ExtractWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // argc and argv are static because QApplication keeps referring to them for its whole
        // lifetime. The instance check keeps it to one per process, since SetUp runs again for
        // each test.
        static int argc = 1;
        static char arg0[] = "ExtractWindowTests";
        static char* argv[] = {arg0, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
        // A fresh store for each test keeps history written by one test out of the next.
        store = std::make_unique<SettingsStore>(dir.filePath("m"), dir.filePath("u"));
        setup.archivePath = dir.filePath("arch.zip");
        setup.startFolder = dir.path();
    }
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
    ExtractWindowSetup setup;
};

// Each row gives, for one kind, whether Dosbox and Label1 are visible and which options are
// enabled. Only jar has update and chapter selection.
TEST_F(ExtractWindowTest, ControlsFollowTheKind) {
    const struct {
        TArchiveKind kind;
        bool dosbox, label1, usefolder, allfiles, update, chapters;
    } cases[] = {
        {akZip, false, false, true, true, false, false},  {akRar, false, false, false, true, false, false},
        {akAce, true, true, true, true, false, false},    {akGzip, false, false, false, false, false, false},
        {akTar, false, false, false, true, false, false}, {akSevenZip, true, false, false, true, false, false},
        {akLha, true, true, true, true, false, false},    {akJar, true, false, true, true, true, true},
    };
    for (const auto& tc : cases) {
        // SCOPED_TRACE adds the numeric kind to any failure inside this loop body.
        SCOPED_TRACE(int(tc.kind));
        setup.kind = tc.kind;
        setup.chapterCount = 5;
        // A new window is built for each row from the current setup, so nothing carries over from
        // the previous kind.
        Tselextractfolder w(setup, store->User());
        // isVisibleTo(&w) is used because the window is not shown, and isVisible would be false
        // for each of its children.
        EXPECT_EQ(w.Dosbox->isVisibleTo(&w), tc.dosbox);
        EXPECT_EQ(w.Label1->isVisibleTo(&w), tc.label1);
        EXPECT_EQ(w.Usefolder->isEnabled(), tc.usefolder);
        EXPECT_EQ(w.Allfiles->isEnabled(), tc.allfiles);
        EXPECT_EQ(w.update1->isEnabled(), tc.update);
        // The list of update choices is always in view, enabled only with its box ticked.
        EXPECT_TRUE(w.updatesel->isVisibleTo(&w));
        EXPECT_FALSE(w.updatesel->isEnabled());
        EXPECT_EQ(w.Selectchapters->isVisibleTo(&w), tc.chapters);
        if (tc.kind == akAce) EXPECT_EQ(w.Label1->text(), QStringLiteral("Use ace32.exe"));
    }
}

// Jar with seven chapters and two selected entries: the window starts on 'selected files', with
// the last chapter set to the count.
TEST_F(ExtractWindowTest, ChaptersUpdateAndFolderButtons) {
    setup.kind = akJar;
    setup.chapterCount = 7;
    setup.selectedCount = 2;
    Tselextractfolder w(setup, store->User());
    EXPECT_TRUE(w.Selectedfiles->isChecked());
    EXPECT_EQ(w.lastchapter->value(), 7);
    w.Selectchapters->setChecked(true);
    // Each box is ticked and then its click slot is called, the way a real click would run both.
    w.SelectchaptersClick();
    EXPECT_FALSE(w.inallchapters->isChecked());
    EXPECT_TRUE(w.firstchapter->isEnabled());
    w.firstchapter->setValue(5);
    // Lowering the last chapter below the first pulls the first down with it, so 5 and 3 end as 3
    // and 3.
    w.lastchapter->setValue(3);
    EXPECT_EQ(w.firstchapter->value(), 3);
    w.update1->setChecked(true);
    w.update1Click();
    EXPECT_TRUE(w.updatesel->isEnabled());
    // Enabling update selects the first choice, which the confirmed result reports as euNewer.
    EXPECT_EQ(w.updatesel->currentRow(), 0);
    // archivedirClick puts the archive's folder in the text with a trailing slash;
    // andfilenameClick then adds the archive name without .zip.
    w.archivedirClick();
    EXPECT_EQ(w.extractdirectory->currentText(), dir.path() + "/");
    w.andfilenameClick();
    EXPECT_EQ(w.extractdirectory->currentText(), dir.path() + "/arch/");
    // Confirming stores the folder in the history, so the later read returns just this one entry.
    w.extractClick();
    const ExtractChoice c = w.Choice();
    EXPECT_EQ(c.folder, dir.path() + "/arch/");
    EXPECT_FALSE(c.allFiles);
    EXPECT_TRUE(c.selectChapters);
    EXPECT_EQ(c.firstChapter, 3);
    EXPECT_EQ(c.lastChapter, 3);
    EXPECT_EQ(c.update, int(euNewer));
    EXPECT_EQ(ReadExtractHistory(store->User()), QStringList{dir.path() + "/arch/"});
}

// With empty folder text the confirmation is refused: the dialog is not accepted and no history is
// written.
TEST_F(ExtractWindowTest, EmptyFolderTextDoesNothing) {
    setup.kind = akZip;
    Tselextractfolder w(setup, store->User());
    w.extractdirectory->setEditText(QString());
    w.extractClick();
    EXPECT_NE(w.result(), int(QDialog::Accepted));
    EXPECT_TRUE(ReadExtractHistory(store->User()).isEmpty());
}

TEST(ExtractFreeSpace, DividesBy1024AndNamesTheUnit) {
    // Sizes are divided by 1024 down to the largest fitting unit and shown with two decimals. The
    // C locale makes the decimal point a dot.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(FreeSpaceText(512), QStringLiteral("512.00 Bytes"));
    EXPECT_EQ(FreeSpaceText(1536), QStringLiteral("1.50 KB"));
    EXPECT_EQ(FreeSpaceText(3.0 * 1024 * 1024 * 1024), QStringLiteral("3.00 GB"));
}

TEST_F(ExtractWindowTest, OpensAtTheDefaultExtractionFolder) {
    // The saved folder, written with or without its trailing separator, is where the window
    // starts: in the folder text and in the folder tree.
    ASSERT_TRUE(QDir(dir.path()).mkpath("target/inner"));
    const QString target = dir.filePath("target/inner");
    // Both spellings of the start folder must lead to the same state.
    for (const QString& given : {target, target + "/"}) {
        SCOPED_TRACE(given.toStdString());
        setup.kind = akZip;
        setup.startFolder = given;
        // A different history entry shows that the start folder, not the newest history item,
        // fills the text.
        setup.history = QStringList{dir.filePath("elsewhere/")};
        Tselextractfolder w(setup, store->User());
        w.show();
        // QFileSystemModel fills itself in the background, so events are processed before the
        // tree's current index is read.
        QApplication::processEvents();
        EXPECT_EQ(w.extractdirectory->currentText(), target + "/");
        EXPECT_EQ(QFileInfo(static_cast<QFileSystemModel*>(w.drivedir->model())->filePath(w.drivedir->currentIndex()))
                      .absoluteFilePath(),
                  target);
        w.extractClick();
        EXPECT_EQ(w.Choice().folder, target + "/");
    }
}

TEST_F(ExtractWindowTest, AFolderThatDoesNotExistYetIsKept) {
    // Extracting makes the folder; the tree shows the nearest folder that exists.
    setup.kind = akZip;
    setup.startFolder = dir.filePath("new/deeper");
    Tselextractfolder w(setup, store->User());
    // The text keeps the missing path with a slash appended, while the tree points at the
    // temporary directory, the nearest parent that exists.
    EXPECT_EQ(w.extractdirectory->currentText(), dir.filePath("new/deeper") + "/");
    EXPECT_EQ(static_cast<QFileSystemModel*>(w.drivedir->model())->filePath(w.drivedir->currentIndex()), dir.path());
}

// Empty text and '~' mean home, and '~/x' and bare relative names are placed under home. Blanks
// around the text are trimmed, doubled slashes and '..' are resolved, and a slash is appended.
TEST(ExtractStartFolder, HomeEmptyAndRelativeForms) {
    const QString home = QDir::homePath();
    const struct {
        QString given, expected;
    } cases[] = {
        {"", home + "/"},
        {"~", home + "/"},
        {"~/Downloads", home + "/Downloads/"},
        {"  /srv/data/  ", "/srv/data/"},
        {"/srv//data/../files", "/srv/files/"},
        {"Unpacked", home + "/Unpacked/"},
    };
    for (const auto& tc : cases) EXPECT_EQ(StartFolderText(tc.given), tc.expected) << tc.given.toStdString();
    // NearestExistingFolder keeps '/' as it is and climbs from a/b/c up to the temporary directory
    // itself.
    EXPECT_EQ(NearestExistingFolder("/"), "/");
    QTemporaryDir dir;
    EXPECT_EQ(NearestExistingFolder(dir.filePath("a/b/c")), dir.path());
}
