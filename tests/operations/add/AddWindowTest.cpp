// The add window on real widgets (offscreen): what each kind shows, how the controls follow
// each other, and what confirming gives.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "Taddfiles.h"
#include "support/QStringPrinter.h"
#include "support/ScriptedUi.h"

using namespace pellora;

namespace {

// Creates the one QApplication for the whole test binary on first call and never deletes it. The
// argument count and array are static because QApplication keeps referring to them for as long as
// it lives, and widgets cannot be built before it exists.
QApplication& App() {
    static int argc = 1;
    static char arg0[] = "AddWindowTests";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Builds a setup whose archive, source and temporary folder all lie in the given folder. The
// temporary folder keeps a trailing slash. The same switch is given both as one spaced string and
// as an argument list. newArchive defaults to true; pass false to get the controls offered for an
// existing archive.
AddWindowSetup MakeSetup(TArchiveKind kind, const QString& folder, bool newArchive = true) {
    AddWindowSetup s;
    s.kind = kind;
    s.archivePath = folder + "/arc.x";
    s.newArchive = newArchive;
    s.sourceFolder = folder;
    s.tempFolder = folder + "/";
    s.program = "/bin/prog";
    s.operationSwitches = " -y ";
    s.operationArgs = {"-y"};
    return s;
}

// Returns the object names of the tab pages in tab order, so one list comparison checks both which
// pages a kind shows and their order.
QStringList PageNames(const Taddfiles& w) {
    QStringList out;
    for (int i = 0; i < w.pages->count(); ++i) out << w.pages->widget(i)->objectName();
    return out;
}

}  // namespace

// Each test gets its own temporary folder and its own scripted UI. The tests read the messages the
// window raised through ui.Texts() and clear ui.boxes between steps so that only the next message
// is seen.
class AddWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // A temporary folder that could not be made stops the test here, before any window points
        // at it.
        ASSERT_TRUE(dir.isValid());
    }
    QTemporaryDir dir;
    test::ScriptedUi ui;
};

TEST_F(AddWindowTest, EachKindShowsItsSliderPagesAndControls) {
    struct Case {
        TArchiveKind kind;
        int max, start;
        bool sliderEnabled, wtdEnabled;
        QStringList pages;
        QStringList hidden;  // explicitly hidden controls
        QStringList shown;   // offered controls
    };
    // The full set of pages; kinds that show fewer list them explicitly below.
    const QStringList all{"options", "switches", "moreswitches", "commentpage"};
    // One row per kind: slider maximum and start value, whether the slider and the wtd box are
    // enabled, the pages in order, and controls that must be hidden or shown. Only 7-Zip starts
    // its slider below its maximum (5 and 3). Cab is the only row with an enabled slider but a
    // disabled wtd box.
    const Case cases[] = {
        {akJar, 4, 4, true, true, all, {"nopath"}, {"security"}},
        {akAce,
         6,
         6,
         true,
         true,
         all,
         {"crypt2", "hidecontents", "onlynewfiles", "withdelete", "testafter"},
         {"Solid", "makesfx", "jrsfx", "security"}},
        {akZip, 10, 10, true, true, {"options", "commentpage"}, {"Dosbox"}, {}},
        {akRar, 6, 6, true, true, {"options", "switches", "commentpage"}, {"crypt2", "security"}, {"Solid", "makesfx"}},
        {akLha, 2, 2, true, true, {"options"}, {"Dosbox", "nopath"}, {}},
        {akRkive,
         3,
         3,
         true,
         true,
         all,
         {"hidecontents", "crypt2", "security", "timestamp", "recovery", "makesfx"},
         {"rkiveoption", "multimedia"}},
        {akCab, 9, 9, true, false, {"options"}, {"nopath", "Dosbox"}, {"lcabid", "cabsetid"}},
        {akGzip,
         9,
         9,
         true,
         false,
         {"options", "commentpage"},
         {"fullpath", "recursive", "Dosbox", "wildcards", "multi"},
         {"Gzipoption"}},
        {akBzip2,
         9,
         9,
         false,
         false,
         {"options", "commentpage"},
         {"fullpath", "recursive", "Dosbox", "Gzipoption"},
         {}},
        {akUue, 9, 9, false, false, {"options"}, {"fullpath", "recursive"}, {}},
        {akSfv, 9, 9, false, false, {"options", "commentpage"}, {"fullpath", "recursive", "Dosbox"}, {}},
        {akTar, 9, 9, false, false, {"options", "commentpage"}, {"fullpath", "Dosbox"}, {"tartype"}},
        {akSevenZip,
         5,
         3,
         true,
         true,
         {"options", "switches"},
         {"crypt2", "nopath", "fullpath", "security", "recovery", "lockoption"},
         {"Solid", "makesfx"}},
    };
    for (const Case& k : cases) {
        // Tags each failure with the numeric kind, since one test loops over all of them.
        SCOPED_TRACE(int(k.kind));
        // A fresh window is built for each kind and destroyed at the end of the iteration, so no
        // control state carries over between kinds.
        Taddfiles w(MakeSetup(k.kind, dir.path()), ui);
        EXPECT_EQ(w.methode->maximum(), k.max);
        EXPECT_EQ(w.methode->value(), k.start);
        EXPECT_EQ(w.methode->isEnabled(), k.sliderEnabled);
        EXPECT_EQ(w.wtd->isEnabled(), k.wtdEnabled);
        EXPECT_EQ(PageNames(w), k.pages);
        // findChild's result is dereferenced, so every listed name must exist as a child of the
        // window for every kind.
        for (const QString& name : k.hidden) EXPECT_TRUE(w.findChild<QWidget*>(name)->isHidden()) << name.toStdString();
        for (const QString& name : k.shown) EXPECT_FALSE(w.findChild<QWidget*>(name)->isHidden()) << name.toStdString();
        // Whatever the kind, the window opens on the Options page.
        EXPECT_EQ(w.pages->currentWidget(), w.options);
    }
    // ZIP keeps its password at the bottom of "Options".
    Taddfiles zip(MakeSetup(akZip, dir.path()), ui);
    // This is checked on a separate ZIP window, outside the table.
    EXPECT_EQ(zip.passwordcheck->parentWidget(), zip.options);
    // "multi" is offered only to a new archive.
    Taddfiles old(MakeSetup(akZip, dir.path(), false), ui);
    // The same kind built with newArchive false disables "multi", while the new-archive window
    // keeps it enabled.
    EXPECT_FALSE(old.multi->isEnabled());
    EXPECT_TRUE(zip.multi->isEnabled());
}

TEST_F(AddWindowTest, ControlsFollowEachOther) {
    Taddfiles w(MakeSetup(akJar, dir.path()), ui);
    // The password field follows the password check box both ways. Unchecking the box also clears
    // hidecontents, which was checked while the password was on.
    EXPECT_FALSE(w.passwordenter->isEnabled());
    w.passwordcheck->click();
    EXPECT_TRUE(w.passwordenter->isEnabled());
    EXPECT_TRUE(w.hidecontents->isEnabled());
    w.hidecontents->setChecked(true);
    w.passwordcheck->click();
    EXPECT_FALSE(w.passwordenter->isEnabled());
    EXPECT_FALSE(w.hidecontents->isChecked());
    // The field starts masked; hide1 shows the text in clear.
    EXPECT_EQ(w.passwordenter->echoMode(), QLineEdit::Password);
    w.hide1->click();
    EXPECT_EQ(w.passwordenter->echoMode(), QLineEdit::Normal);

    // Turning multi on enables the volume box and preselects its second entry. Each later index
    // change is followed by a direct call to volumeboxChange: index 8 makes the box editable, and
    // index 3 makes it fixed again and checks Dosbox.
    w.multi->click();
    EXPECT_TRUE(w.volumebox->isEnabled());
    EXPECT_EQ(w.volumebox->currentIndex(), 1);
    w.volumebox->setCurrentIndex(8);
    w.volumeboxChange();
    EXPECT_TRUE(w.volumebox->isEditable());
    w.volumebox->setCurrentIndex(3);
    w.volumeboxChange();
    EXPECT_FALSE(w.volumebox->isEditable());
    EXPECT_TRUE(w.Dosbox->isChecked());
    // Turning multi off disables the box and clears its selection to -1.
    w.multi->click();
    EXPECT_FALSE(w.volumebox->isEnabled());
    EXPECT_EQ(w.volumebox->currentIndex(), -1);

    // Turning lockoption and archivebits on selects the first entry of each of their combo boxes.
    w.fullpath->click();
    w.lockoption->click();
    EXPECT_EQ(w.lockselection->currentIndex(), 0);
    EXPECT_TRUE(w.lockselection->isEnabled());
    w.archivebits->click();
    EXPECT_EQ(w.archivebitselect->currentIndex(), 0);
    // For JAR, choosing wtdAddChapter enables chaptermode, and checking it picks the second
    // chapter mode. Switching back to wtdUpdate unchecks it again.
    w.wtd->setCurrentIndex(wtdAddChapter);
    w.wtdChange();
    EXPECT_TRUE(w.chaptermode->isEnabled());
    w.chaptermode->click();
    EXPECT_EQ(w.chaptermodesel->currentIndex(), 1);
    w.wtd->setCurrentIndex(wtdUpdate);
    w.wtdChange();
    EXPECT_FALSE(w.chaptermode->isChecked());
    // None of these JAR steps may raise a message, unlike the chapter refusal for other kinds.
    EXPECT_TRUE(ui.Texts().isEmpty());

    // "Store full path" and "Store no path" exclude each other.
    Taddfiles z(MakeSetup(akZip, dir.path()), ui);
    // Checking either path option unchecks the other, in both orders.
    z.fullpath->click();
    z.nopath->click();
    EXPECT_FALSE(z.fullpath->isChecked());
    z.fullpath->click();
    EXPECT_FALSE(z.nopath->isChecked());

    // Wildcards and recursion switch the file list.
    z.recursive->click();
    // Recursion alone disables the file list. Adding wildcards re-enables it together with the
    // wildcard field; removing wildcards disables it again until recursion is off too.
    EXPECT_FALSE(z.files->isEnabled());
    z.wildcards->click();
    EXPECT_TRUE(z.files->isEnabled());
    EXPECT_TRUE(z.editwildcards->isEnabled());
    z.wildcards->click();
    EXPECT_FALSE(z.files->isEnabled());
    z.recursive->click();
    EXPECT_TRUE(z.files->isEnabled());
}

TEST_F(AddWindowTest, AddChapterIsRefusedForOtherKindsAndAutodetectBecomesADiskForRar) {
    // For ACE, wtdAddChapter is refused with a message and the box falls back to wtdAdd.
    Taddfiles ace(MakeSetup(akAce, dir.path()), ui);
    ace.wtd->setCurrentIndex(wtdAddChapter);
    ace.wtdChange();
    EXPECT_EQ(ui.Texts(), QStringList{"You can add chapters only to Jar archives !"});
    EXPECT_EQ(ace.wtd->currentIndex(), wtdAdd);
    // jrsfx forces makesfx on, and unchecking makesfx clears jrsfx.
    ace.jrsfx->click();
    EXPECT_TRUE(ace.makesfx->isChecked());
    ace.makesfx->click();
    EXPECT_FALSE(ace.jrsfx->isChecked());

    // For RAR, choosing index 0 of the volume box is turned into index 1 by the change handler.
    Taddfiles rar(MakeSetup(akRar, dir.path()), ui);
    rar.multi->click();
    rar.volumebox->setCurrentIndex(0);
    rar.volumeboxChange();
    EXPECT_EQ(rar.volumebox->currentIndex(), 1);

    // A plain tar has no comment. ttTarGz enables the comment, shows the gzip option and enables
    // the slider that the table found disabled for tar. ttTarBz2 hides the gzip option again.
    Taddfiles tar(MakeSetup(akTar, dir.path()), ui);
    EXPECT_FALSE(tar.archivecomment->isEnabled());
    tar.tartype->setCurrentIndex(ttTarGz);
    tar.tartypeChange();
    EXPECT_TRUE(tar.archivecomment->isEnabled());
    EXPECT_FALSE(tar.Gzipoption->isHidden());
    EXPECT_TRUE(tar.methode->isEnabled());
    tar.tartype->setCurrentIndex(ttTarBz2);
    tar.tartypeChange();
    EXPECT_TRUE(tar.Gzipoption->isHidden());
}

TEST_F(AddWindowTest, ConfirmingChecksAndGivesTheSelectedNames) {
    // Three one-byte files give the file view something to select.
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    Taddfiles w(MakeSetup(akGzip, dir.path()), ui);
    // With nothing selected, Add shows "Nothing to add !" and the dialog stays open.
    w.Add->click();
    EXPECT_EQ(ui.Texts(), QStringList{"Nothing to add !"});
    EXPECT_NE(w.result(), QDialog::Accepted);

    // QFileSystemModel fills itself in the background, so the test waits up to 10 s for all three
    // rows before indexing them.
    auto* model = static_cast<QFileSystemModel*>(w.files->model());
    const QModelIndex root = w.files->rootIndex();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(root) == 3; }, 10000));
    // Sorted by name, the rows are one.txt, three.txt, two.txt. So rows 0 and 2 select two files,
    // and row 1 alone is three.txt, the name the plan must hold.
    model->sort(0);
    // Gzip takes a single file, so two selected names are refused with a message.
    w.files->selectionModel()->select(model->index(0, 0, root), QItemSelectionModel::Select);
    w.files->selectionModel()->select(model->index(2, 0, root), QItemSelectionModel::Select);
    ui.boxes.clear();
    w.Add->click();
    EXPECT_EQ(ui.Texts(), QStringList{"You can only add one file"});

    w.files->selectionModel()->clearSelection();
    w.files->selectionModel()->select(model->index(1, 0, root), QItemSelectionModel::Select);
    ui.boxes.clear();
    w.Add->click();
    EXPECT_TRUE(ui.Texts().isEmpty());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.Plan().names, QStringList{"three.txt"});
}

TEST_F(AddWindowTest, ABadCabinetIdIsRefusedAndReset) {
    AddWindowSetup s = MakeSetup(akCab, dir.path());
    Taddfiles w(s, ui);
    w.recursive->click();
    w.cabsetid->setText("1x");
    w.Add->click();
    EXPECT_EQ(ui.Texts(), QStringList{"This is not a vaild Cabinet ID ! Enter a number between 0 and 99999 !"});
    EXPECT_EQ(w.cabsetid->text(), QStringLiteral("0"));
    ui.boxes.clear();
    w.Add->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.Plan().names, QStringList{dir.path() + "/*.*"});
}

// In start mode the folder chooser is hidden, either itself or through its parent. Recursion is
// forced on and locked and wildcards are disabled. Because autoAdd is set, showing the window
// accepts it within 5 s.
TEST_F(AddWindowTest, AStartModeShowsOnlyThePagesAndAnAutoAddConfirmsItself) {
    AddWindowSetup s = MakeSetup(akZip, dir.path());
    s.startMode = true;
    s.addRecursive = true;
    s.autoAdd = true;
    s.preparedNames = {dir.path() + "/photos/*.*"};
    Taddfiles w(s, ui);
    EXPECT_TRUE(w.folder->isHidden() || w.folder->parentWidget()->isHidden());
    EXPECT_TRUE(w.recursive->isChecked());
    EXPECT_FALSE(w.recursive->isEnabled());
    EXPECT_FALSE(w.wildcards->isEnabled());
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.result() == QDialog::Accepted; }, 5000));
    EXPECT_EQ(w.Plan().names, QStringList{"photos/*.*"});
}

// An existing protected ACE archive forces the password on and locks it. The entry shows the
// session password and cannot be edited.
TEST_F(AddWindowTest, PasswordStateOfJarAndAce) {
    AddWindowSetup s = MakeSetup(akAce, dir.path(), false);
    s.passwordProtected = true;
    s.sessionPassword = "known";
    Taddfiles w(s, ui);
    EXPECT_TRUE(w.passwordcheck->isChecked());
    EXPECT_FALSE(w.passwordcheck->isEnabled());
    EXPECT_EQ(w.passwordenter->text(), QStringLiteral("known"));
    EXPECT_FALSE(w.passwordenter->isEnabled());

    // An existing archive that is not protected takes no password.
    Taddfiles j(MakeSetup(akJar, dir.path(), false), ui);
    EXPECT_FALSE(j.passwordcheck->isEnabled());
    EXPECT_FALSE(j.passwordenter->isEnabled());
}
