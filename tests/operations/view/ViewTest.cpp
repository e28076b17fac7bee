// View: the focused entry alone is extracted into the temp folder's "view" folder and handed
// to the desktop's opener (a recording fake here), or to the program the viewer window names.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "OperationFixture.h"
#include "TViewing.h"
#include "ViewOperation.h"
#include "ViewerLauncher.h"

using namespace pellora;
using namespace pellora::test;

namespace {

// Records what would have reached the desktop; the association is there or not, as told.
class RecordingLauncher : public ViewerLauncher {
public:
    // When false, OpenAssociated still records the file and then calls noProgram, the path the
    // view takes when the desktop has no program for the file.
    bool associated = true;
    // Start returns this value, so setting it to false makes every program start fail.
    bool startSucceeds = true;
    QStringList opened;          // files handed to the association
    QString openedFolder;        // its working folder
    QList<QStringList> started;  // program, then its arguments
    // Returned by TextEditor; in the text-editor case both parts come before the file in the
    // started list.
    QStringList editor = {"/usr/bin/fake-editor", "--new-window"};
    // Each opened file's contents at the moment it was handed over.
    QList<QByteArray> openedContents;

    void OpenAssociated(const QString& file, const QString& folder, std::function<void()> noProgram) override {
        opened << file;
        openedFolder = folder;
        // Contents are read at hand-over because a later view can overwrite the same path.
        openedContents << ReadAll(file);
        // Because the file is recorded before noProgram runs, a view without Shift always records
        // one opened file, even when no program is associated.
        if (!associated) noProgram();
    }
    bool Start(const QString& program, const QStringList& arguments, const QString&) override {
        // The program comes first and its arguments follow, so a whole call compares as one list.
        started << (QStringList{program} + arguments);
        return startSucceeds;
    }
    QStringList TextEditor() const override { return editor; }
};

class ViewTest : public OperationTest {
protected:
    void SetUp() override {
        // The controller and the extract operation must exist before the ViewOperation is built
        // over them.
        OperationTest::SetUp();
        view = std::make_unique<ViewOperation>(*c, *extract, launcher);
        // These callbacks read the fixture fields at call time, so a test changes focused, shift
        // or viewerAnswer before calling viewClick, and viewerWindows counts each time the window
        // is asked.
        view->focusedRow = [this] { return focused; };
        view->shiftHeld = [this] { return shift; };
        view->askViewer = [this]() -> std::optional<ViewerChoice> {
            ++viewerWindows;
            return viewerAnswer;
        };
        // Two entries of one name in different folders, an executable script and a filler.
        Write("src/docs/readme.txt", "the docs readme\n");
        Write("src/other/readme.txt", "the other readme\n");
        Write("src/run.sh", "#!/bin/sh\necho run\n");
        QFile::setPermissions(Path("src/run.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The fill byte cycles through 26 letters, so f0 and f26 both hold 'a'. The 30 fillers are
        // what make the row count exceed 30 in the check below.
        for (int i = 0; i < 30; ++i) Write(QString("src/fill/f%1.txt").arg(i), QByteArray(100, 'a' + i % 26));
        // Zipping "." from inside src stores relative names such as "docs/readme.txt".
        ASSERT_TRUE(Tool("zip", {"-qr", Path("a.zip"), "."}, Path("src")));
        OpenArchive(Path("a.zip"));
        ASSERT_GT(c->Model().Count(), 30);
    }

    // Focuses and selects the entry, then views it.
    void ViewEntry(const QString& entryDir, const QString& name) {
        // If the row is not found, the ASSERT returns from this helper before viewClick runs.
        focused = RowOf(entryDir, name);
        ASSERT_GE(focused, 0) << name.toStdString();
        // The focused row is selected as well, because viewing with an empty selection only
        // reports "Nothing selected".
        selected = {focused};
        view->viewClick();
    }

    // TempFolder ends in "/", so this gives ".../temp/view".
    QString ViewFolder() const { return c->TempFolder + "view"; }

    RecordingLauncher launcher;
    std::unique_ptr<ViewOperation> view;
    int focused = -1;
    bool shift = false;
    int viewerWindows = 0;
    std::optional<ViewerChoice> viewerAnswer;
};

TEST_F(ViewTest, TheFocusedEntryAloneIsExtractedAndOpenedWithItsAssociation) {
    ViewEntry("docs/", "readme.txt");
    const QString file = ViewFolder() + "/docs/readme.txt";
    ASSERT_EQ(launcher.opened, QStringList{file});
    EXPECT_EQ(launcher.openedContents.front(), "the docs readme\n");
    // The working folder is the temp folder itself, not the view folder.
    EXPECT_EQ(launcher.openedFolder, c->TempFolder);
    // Only the asked-for entry: nothing else of the archive reaches the view folder.
    EXPECT_EQ(FilesBelow(ViewFolder()), QStringList{"docs/readme.txt"});
    // Registering the file for deletion on close is what lets CleanUpOnClose below remove it.
    EXPECT_TRUE(c->DeleteOnClose().contains(file));
    EXPECT_EQ(viewerWindows, 0);
    EXPECT_TRUE(ui.boxes.empty()) << ui.Texts().join(" | ").toStdString();
    EXPECT_TRUE(c->Busy());
    EXPECT_TRUE(c->DropAccepted());  // ZIP takes drops again
    EXPECT_EQ(c->StatusPanel(1), "Selected files : 1");

    // The file goes when the window closes, and the emptied folders with it.
    c->CleanUpOnClose();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(ViewFolder()));
}

TEST_F(ViewTest, AnEntryOfTheSameNameInAnotherFolderIsNotTakenForTheFocusedOne) {
    ViewEntry("docs/", "readme.txt");
    ViewEntry("other/", "readme.txt");
    ASSERT_EQ(launcher.opened.size(), 2);
    EXPECT_EQ(launcher.opened[1], ViewFolder() + "/other/readme.txt");
    EXPECT_EQ(launcher.openedContents[1], "the other readme\n");
    // Viewing the first again gives its own text, though a copy is still there.
    ViewEntry("docs/", "readme.txt");
    EXPECT_EQ(launcher.openedContents[2], "the docs readme\n");
    // Closing the archive deletes every viewed copy.
    c->Close();
    EXPECT_EQ(FilesBelow(ViewFolder()), QStringList{});
}

TEST_F(ViewTest, AViewedFileIsNeverExecutable) {
    // run.sh sits at the archive root, so its folder is "". It was stored with its execute bit
    // set.
    ViewEntry("", "run.sh");
    ASSERT_EQ(launcher.opened.size(), 1);
    const QFileInfo info(launcher.opened.front());
    EXPECT_TRUE(info.isFile());
    EXPECT_FALSE(info.isExecutable());
    EXPECT_TRUE(launcher.started.isEmpty());
}

TEST_F(ViewTest, NothingSelectedSaysSoAndExtractsNothing) {
    // The focus is valid but the selection is empty: a message is shown and the view folder is
    // never created.
    focused = RowOf("docs/", "readme.txt");
    selected.clear();
    view->viewClick();
    EXPECT_EQ(ui.Texts(), QStringList{"Nothing selected"});
    EXPECT_TRUE(launcher.opened.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(ViewFolder()));
}

TEST_F(ViewTest, NoFocusedEntryDoesNothing) {
    // A selection without a focused row is a silent no-op, with no message.
    selected = {0};
    focused = -1;
    view->viewClick();
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(launcher.opened.isEmpty());
}

TEST_F(ViewTest, ViewIsNotRunWhileTheCommandIsDisabled) {
    // After Close no archive is open, so the row and focus values set here are ignored without a
    // message.
    c->Close();
    selected = {0};
    focused = 0;
    view->viewClick();
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(launcher.opened.isEmpty());
}

// Shift held, or no program associated: the viewer window decides, for each of its choices.
TEST_F(ViewTest, TheViewerWindowStartsTheChosenProgramWithTheFile) {
    // DefaultProgram cases expect this path first in the started call.
    c->Prefs().Program().DefaultViewer = "/opt/viewer/bin/look";
    struct Case {
        const char* what;
        bool shift;
        bool associated;
        std::optional<ViewerChoice> answer;
        // The viewed file is appended to this list before comparing.
        QStringList expected;  // program and arguments before the file; empty: nothing started
    };
    const std::vector<Case> cases = {
        {"shift, default program",
         true,
         true,
         ViewerChoice{ViewerChoice::DefaultProgram, {}},
         {"/opt/viewer/bin/look"}},
        {"shift, text editor",
         true,
         true,
         ViewerChoice{ViewerChoice::TextEditor, {}},
         {"/usr/bin/fake-editor", "--new-window"}},
        {"shift, selected program",
         true,
         true,
         ViewerChoice{ViewerChoice::SelectedProgram, "/usr/bin/mine"},
         {"/usr/bin/mine"}},
        {"shift, cancel", true, true, std::nullopt, {}},
        {"no association, default program",
         false,
         false,
         ViewerChoice{ViewerChoice::DefaultProgram, {}},
         {"/opt/viewer/bin/look"}},
        {"no association, cancel", false, false, std::nullopt, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The member is reassigned in place, so its address stays the same while its recordings
        // are cleared for each case.
        launcher = RecordingLauncher{};
        launcher.associated = k.associated;
        shift = k.shift;
        viewerAnswer = k.answer;
        viewerWindows = 0;
        ViewEntry("docs/", "readme.txt");
        const QString file = ViewFolder() + "/docs/readme.txt";
        // The window is asked exactly once per view, whether because Shift is held or because no
        // program is associated.
        EXPECT_EQ(viewerWindows, 1);
        // Shift skips the association; without Shift it is tried first.
        EXPECT_EQ(launcher.opened.size(), k.shift ? 0 : 1);
        if (k.expected.isEmpty()) {
            EXPECT_TRUE(launcher.started.isEmpty());
        } else {
            ASSERT_EQ(launcher.started.size(), 1);
            EXPECT_EQ(launcher.started.front(), k.expected + QStringList{file});
        }
        // Cancelling the window shows no message either.
        EXPECT_TRUE(ui.boxes.empty());
    }
}

TEST_F(ViewTest, AProgramThatCannotStartIsReported) {
    // Shift routes the view through the window, and the failed Start must then be reported.
    shift = true;
    launcher.startSucceeds = false;
    viewerAnswer = ViewerChoice{ViewerChoice::SelectedProgram, "/nowhere/viewer"};
    ViewEntry("docs/", "readme.txt");
    EXPECT_EQ(ui.Texts(), QStringList{"Viewing file failed !"});
}

TEST_F(ViewTest, AChecksumListIsNotExtractedAndItsViewFails) {
    Write("sums/a.txt", "x");
    Write("sums/list.md5", "MD5 (a.txt) = 9dd4e461268c8034f5c8564e155c67a6\n");
    // The checksum list is opened as an archive and lists one row; viewing that row fails without
    // writing anything.
    OpenArchive(Path("sums/list.md5"));
    ASSERT_EQ(c->Model().Count(), 1);
    focused = 0;
    selected = {0};
    view->viewClick();
    EXPECT_EQ(ui.Texts(), QStringList{"Viewing file failed !"});
    EXPECT_TRUE(launcher.opened.isEmpty());
    EXPECT_EQ(FilesBelow(ViewFolder()), QStringList{});
}

// Hostile names: an entry that climbs out is never written outside the view folder.
TEST_F(ViewTest, AnEntryNameThatLeadsOutStaysInsideTheViewFolder) {
    Write("evil.py",
          "import zipfile,sys\n"
          "z=zipfile.ZipFile(sys.argv[1],'w')\n"
          "z.writestr('../../escaped.txt','bad')\n"
          "z.writestr('ok.txt','good')\n"
          "z.close()\n");
    // The archive is made by a Python script run in the fixture folder, with one entry named
    // "../../escaped.txt".
    ASSERT_TRUE(Tool("python3", {Path("evil.py"), Path("evil.zip")}, Path(".")));
    OpenArchive(Path("evil.zip"));
    // The row is found by entry name alone, since the folder part depends on how the lister splits
    // the stored name.
    const int row = [&] {
        for (int r = 0; r < c->Model().Count(); ++r)
            if (c->Model().Row(r).EntryName == "escaped.txt") return r;
        return -1;
    }();
    ASSERT_GE(row, 0);
    // Up to three questions are each answered with the second button.
    ui.answers = {1, 1, 1};  // any question about the name: not the first button
    focused = row;
    selected = {row};
    view->viewClick();
    EXPECT_FALSE(QFileInfo::exists(c->TempFolder + "escaped.txt"));
    EXPECT_FALSE(QFileInfo::exists(Path("escaped.txt")));
    EXPECT_FALSE(QFileInfo::exists(Path("temp/../escaped.txt")));
    // Whatever reached the launcher must lie under the view folder; if nothing was opened, this
    // loop checks nothing.
    for (const QString& f : launcher.opened) EXPECT_TRUE(f.startsWith(ViewFolder() + "/")) << f.toStdString();
}

// The viewer window itself.
TEST(TViewingWindow, ChoicesAndTheProgramFieldFollowTheRadioButtons) {
    // This test uses no fixture, so it must create the application itself.
    EnsureQApplication();
    TViewing w("Open archive");
    // The constructor's argument is not the title shown.
    EXPECT_EQ(w.windowTitle(), "Select program");
    EXPECT_EQ(w.usedefault->text(), "Use default program (Selected in preferences)");
    EXPECT_EQ(w.usenotepad->text(), "Use the desktop's text editor");
    EXPECT_EQ(w.selectpro->text(), "Select program to use");
    EXPECT_EQ(w.ok->text(), "OK");
    EXPECT_EQ(w.cancel->text(), "Cancel");
    // At the start the default choice is checked, and the program field and its chooser button are
    // disabled.
    EXPECT_TRUE(w.usedefault->isChecked());
    EXPECT_FALSE(w.viewsel->isEnabled());
    EXPECT_FALSE(w.seldialog->isEnabled());
    EXPECT_EQ(w.Choice().program, ViewerChoice::DefaultProgram);

    w.selectpro->click();
    EXPECT_TRUE(w.viewsel->isEnabled());
    EXPECT_TRUE(w.seldialog->isEnabled());
    w.viewsel->setText("/usr/bin/less");
    // Choice reads the field text into selected only while the third radio button is checked.
    EXPECT_EQ(w.Choice().program, ViewerChoice::SelectedProgram);
    EXPECT_EQ(w.Choice().selected, "/usr/bin/less");

    w.usenotepad->click();
    EXPECT_FALSE(w.viewsel->isEnabled());
    EXPECT_EQ(w.Choice().program, ViewerChoice::TextEditor);
    w.usedefault->click();
    EXPECT_FALSE(w.seldialog->isEnabled());
    EXPECT_EQ(w.Choice().program, ViewerChoice::DefaultProgram);
}

TEST(TViewingWindow, OkGivesTheChoiceAndCancelGivesNothing) {
    EnsureQApplication();
    for (const bool accept : {true, false}) {
        TViewing w("Open archive");
        // A zero-delay timer runs once Ask's event loop is running, and the click inside it ends
        // that loop.
        QTimer::singleShot(0, &w, [&w, accept] {
            w.selectpro->click();
            w.viewsel->setText("/usr/bin/mine");
            (accept ? w.ok : w.cancel)->click();
        });
        // OK yields the choice; Cancel yields no value.
        const std::optional<ViewerChoice> choice = w.Ask();
        ASSERT_EQ(choice.has_value(), accept);
        if (accept) {
            EXPECT_EQ(choice->program, ViewerChoice::SelectedProgram);
            EXPECT_EQ(choice->selected, "/usr/bin/mine");
        }
    }
}

TEST(ResolveProgramTest, NamesArePathsOrLookedForOnPath) {
    EXPECT_EQ(ResolveProgram("/bin/sh"), "/bin/sh");
    // A bare name is searched for on PATH, and only a non-empty result is checked because the
    // location varies.
    EXPECT_FALSE(ResolveProgram("sh").isEmpty());
    EXPECT_EQ(ResolveProgram("/no/such/program"), "");
    EXPECT_EQ(ResolveProgram("  "), "");
    QTemporaryDir dir;
    QFile plain(dir.filePath("data"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // With owner read and write only, the file exists but cannot be executed, so it does not
    // resolve.
    QFile::setPermissions(plain.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(ResolveProgram(plain.fileName()), "");  // not executable
}

}  // namespace
