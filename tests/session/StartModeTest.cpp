/*
 * Drives MainController::RunCommandLine through each start mode, using the ControllerTest fixture,
 * which provides the controller `c`, the scripted `ui`, the temporary folder `dir` and the
 * settings `store`. Each operation is replaced by a lambda that appends its name to `calls`, so a
 * test sees which operations ran and in what order, and a QSignalSpy counts every quitRequested
 * emission. A test runs one command line and then checks the session, the start flags, the message
 * boxes recorded by `ui`, the recorded calls and the number of quits. List modes read
 * ShellListFile(), which WriteShellList fills in advance.
 */
#include <stdexcept>
#include "ControllerFixture.h"

#include "platform/PlatformPaths.h"

using namespace pellora;

namespace {

class StartModeTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // Every operation only records its name, so no real extraction, adding or testing runs,
        // and a test asserts the exact list, such as {"extract"}.
        c->operations.extract = [this] { calls << "extract"; };
        c->operations.newArchive = [this] { calls << "new"; };
        c->operations.add = [this] { calls << "add"; };
        c->operations.test = [this] { calls << "test"; };
        c->operations.multiArchiveExtract = [this] { calls << "multi"; };
        c->operations.preferences = [this] { calls << "preferences"; };
        // The encryption operation also records the path it was given, which lets a test check
        // which file was routed to it.
        c->operations.encryption = [this](const QString& p) { calls << "encrypt " + p; };
        // The spy is created after the base SetUp, so it counts only the quits that the tests' own
        // command lines cause.
        quit = std::make_unique<QSignalSpy>(c.get(), &MainController::quitRequested);
    }

    // Writes each entry as one UTF-8 line ending in CRLF, replacing whatever list file was there
    // before.
    void WriteShellList(const QStringList& lines) {
        QFile f(ShellListFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QString& l : lines) f.write(l.toUtf8() + "\r\n");
    }

    QStringList calls;
    std::unique_ptr<QSignalSpy> quit;
};

}  // namespace

TEST_F(StartModeTest, ExtractTakesThePathWithItsBlanks) {
    const QString path = MakeFile("my files/an archive.zip");
    // The path holding blanks is passed as one argument and must reach ArchivePath whole, without
    // being split.
    c->RunCommandLine({"-extract", path});
    EXPECT_EQ(c->Session().ArchivePath, path);
    EXPECT_EQ(calls, QStringList{"extract"});
    EXPECT_TRUE(c->Unattended);
    EXPECT_TRUE(c->OperationConfirmed) << "set again after the listing cleared it";
    EXPECT_EQ(c->StartMode, int(smExtract));
    // An unattended extract asks the program to quit exactly once when it is finished.
    EXPECT_EQ(quit->count(), 1);
    EXPECT_TRUE(c->StartupDone);
}

TEST_F(StartModeTest, ExtractToAndExtractHere) {
    const QString path = MakeFile("b.zip");
    // "-extractto" shows the extract window, so it is not unattended; "-extracthere" below runs
    // unattended on the same archive.
    c->RunCommandLine({"-extractto", path});
    EXPECT_FALSE(c->Unattended) << "the extract window is shown";
    EXPECT_EQ(calls, QStringList{"extract"});
    calls.clear();
    c->RunCommandLine({"-extracthere", path});
    EXPECT_TRUE(c->Unattended);
    EXPECT_EQ(c->Session().ArchivePath, path);
    EXPECT_EQ(calls, QStringList{"extract"});
}

TEST_F(StartModeTest, ASwitchInOtherCaseIsAPathThatDoesNotExist) {
    // Switches are matched case-sensitively, so "-Extract" is taken as an archive path that does
    // not exist: one box appears, no operation runs and the program does not quit.
    c->RunCommandLine({"-Extract", MakeFile("c.zip")});
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Archive does not exists !");
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(quit->count(), 0) << "the program stays open";
}

TEST_F(StartModeTest, PlainFileIsOpenedWithTheAllFilesFilter) {
    const QString path = MakeFile("plain name.rar");
    c->RunCommandLine({path});
    EXPECT_EQ(c->Session().ArchivePath, path);
    EXPECT_EQ(c->Session().ArchiveKind, akRar);
    // Opening a plain file argument sets the open filter index to 2 and leaves the program
    // running.
    EXPECT_EQ(c->OpenFilterIndex(), 2);
    EXPECT_EQ(quit->count(), 0);
    // Even with an upper-case extension, a ".PLR" file goes to the encryption operation with its
    // full path instead of being listed.
    c->RunCommandLine({MakeFile("secret.PLR")});
    EXPECT_EQ(calls, QStringList{"encrypt " + dir.filePath("secret.PLR")});
}

TEST_F(StartModeTest, AddOneOnAFolderProposesTheFolderNameWithAPlaceholderExtension) {
    QDir().mkpath(dir.filePath("photos"));
    c->RunCommandLine({"-addone", dir.filePath("photos")});
    EXPECT_EQ(c->Names(), QStringList{dir.filePath("photos") + "/*.*"});
    EXPECT_TRUE(c->AddRecursive);
    EXPECT_EQ(c->NewArchiveName, dir.filePath("photos") + ".?");
    EXPECT_EQ(c->SourceFolder, dir.path());
    EXPECT_TRUE(c->AutoAdd && c->Unattended && c->OperationConfirmed);
    EXPECT_EQ(calls, QStringList{"new"});
    EXPECT_EQ(quit->count(), 1);
}

TEST_F(StartModeTest, AddOneOnAFile) {
    const QString file = MakeFile("notes.txt");
    // For a single file, the name list is the file itself, recursion is off, and the proposed name
    // is the full path with its extension kept.
    c->RunCommandLine({"-addone", file});
    EXPECT_EQ(c->Names(), QStringList{file});
    EXPECT_FALSE(c->AddRecursive);
    EXPECT_EQ(c->NewArchiveName, file);
}

TEST_F(StartModeTest, AddOneToProposesTheNameRelativeToTheWorkingFolder) {
    const QString file = MakeFile("report.final.doc");
    const QString old = QDir::currentPath();
    // The current folder is switched so that the proposed name comes out relative to it:
    // "report.final.doc" gives "report.final", which drops the folder part and only the last
    // extension. The folder is restored before any check, so a failing check cannot leave it
    // changed.
    QDir::setCurrent(dir.path());
    c->RunCommandLine({"-addoneto", file});
    QDir::setCurrent(old);
    EXPECT_EQ(c->NewArchiveName, "report.final");
    EXPECT_FALSE(c->Unattended);
    EXPECT_EQ(calls, QStringList{"new"});
}

TEST_F(StartModeTest, ListModesWithoutTheShellListSayWhereToWrite) {
    // Each of the three list modes, with no list file present, shows one box that quotes the list
    // file's folder with a trailing slash, then quits, which gives the total of 3 quits checked
    // below.
    for (const char* mode : {"-addfiles", "-multiarchive", "-adddrop"}) {
        ui.boxes.clear();
        c->RunCommandLine({mode, "x"});
        ASSERT_EQ(ui.boxes.size(), 1u) << mode;
        EXPECT_TRUE(ui.boxes[0].text.startsWith("Temp file not found ! Make sure you have permission to write to \""))
            << ui.boxes[0].text.toStdString();
        EXPECT_TRUE(ui.boxes[0].text.endsWith(FolderPart(ShellListFile()) + "/\""));
    }
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(quit->count(), 3);
}

TEST_F(StartModeTest, MultiArchiveSkipsFolders) {
    QDir().mkpath(dir.filePath("afolder"));
    const QString a = MakeFile("a.zip"), b = MakeFile("b.rar");
    // The folder in the middle of the list is left out of Names, the two files stay in order, and
    // the list file is deleted once it has been read.
    WriteShellList({a, dir.filePath("afolder"), b});
    c->RunCommandLine({"-multiarchive", "ignored"});
    EXPECT_EQ(c->Names(), (QStringList{a, b}));
    EXPECT_EQ(calls, QStringList{"multi"});
    EXPECT_FALSE(QFile::exists(ShellListFile()));
}

TEST_F(StartModeTest, AddDropKeepsTheNamesThroughTheOpen) {
    const QString archive = MakeFile("target.zip");
    const QString file = MakeFile("new.txt");
    WriteShellList({file});
    // The names read from the list are still in Names after the target archive has been opened for
    // the add operation.
    c->RunCommandLine({"-adddrop", archive});
    EXPECT_EQ(c->Names(), QStringList{file});
    EXPECT_EQ(c->Session().ArchivePath, archive);
    EXPECT_TRUE(c->Unattended);
    EXPECT_EQ(calls, QStringList{"add"});
}

TEST_F(StartModeTest, ExtractDropTakesTheTargetFromTheShellList) {
    const QString archive = MakeFile("d.zip");
    // Unlike the list modes above, a missing list here gives an error box that names the list file
    // itself, and the program stays open.
    c->RunCommandLine({"-extractdrop", archive});
    ASSERT_EQ(ui.boxes.size(), 1u) << "missing list: an error naming the file";
    EXPECT_EQ(ui.boxes[0].kind, mkError);
    EXPECT_TRUE(ui.boxes[0].text.contains(ShellListFile()));
    EXPECT_EQ(quit->count(), 0) << "the program stays open";
    EXPECT_TRUE(calls.isEmpty());

    // The list's first line is taken as the extraction target, and DropFolder stores it with a
    // trailing slash.
    WriteShellList({dir.filePath("drop here")});
    c->RunCommandLine({"-extractdrophere", archive});
    EXPECT_EQ(c->DropFolder, dir.filePath("drop here") + "/");
    EXPECT_EQ(calls, QStringList{"extract"});
    EXPECT_EQ(quit->count(), 1);
}

TEST_F(StartModeTest, SfvTest) {
    // The file content is one "name checksum" line with CRLF; the ".sfv" file is recognised as
    // kind akSfv and handed to the test operation.
    const QString list = MakeFile("check.sfv", "a.txt 12345678\r\n");
    c->RunCommandLine({"-sfvtest", list});
    EXPECT_EQ(c->Session().ArchiveKind, akSfv);
    EXPECT_EQ(calls, QStringList{"test"});
}

TEST_F(StartModeTest, CmdlAddAndExtract) {
    QDir().mkpath(dir.filePath("src"));
    // "-cmdl -a -r out.zip pattern" is run as the add-one start mode, with recursion on and the
    // archive name kept exactly as given.
    c->RunCommandLine({"-cmdl", "-a", "-r", "out.zip", dir.filePath("src/*.*")});
    EXPECT_TRUE(c->AddRecursive);
    EXPECT_TRUE(c->AutoAdd && c->Unattended);
    EXPECT_EQ(c->StartMode, int(smAddOne));
    EXPECT_EQ(c->NewArchiveName, "out.zip");
    EXPECT_EQ(c->Names(), QStringList{dir.filePath("src") + "/*.*"});
    EXPECT_EQ(calls, QStringList{"new"});

    calls.clear();
    const QString archive = MakeFile("in.zip");
    // "-cmdl -x archive folder" is run as the extract-drop start mode, with the folder as
    // DropFolder plus a trailing slash. Both -cmdl runs quit, which makes 2.
    c->RunCommandLine({"-cmdl", "-x", archive, dir.filePath("out")});
    EXPECT_EQ(c->StartMode, int(smExtractDrop));
    EXPECT_EQ(c->DropFolder, dir.filePath("out") + "/");
    EXPECT_EQ(calls, QStringList{"extract"});
    EXPECT_EQ(quit->count(), 2);

    calls.clear();
    c->RunCommandLine({"-cmdl", "-q"});
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(quit->count(), 2) << "an unknown form leaves the program open";
}

TEST_F(StartModeTest, ConfigAndNoLanguage) {
    // "-config" opens only the preferences, and neither it nor "-nolanguage" marks the startup as
    // done or quits.
    c->RunCommandLine({"-config"});
    EXPECT_EQ(calls, QStringList{"preferences"});
    EXPECT_FALSE(c->StartupDone);
    c->RunCommandLine({"-nolanguage"});
    EXPECT_FALSE(c->StartupDone);
    EXPECT_EQ(quit->count(), 0);
}

TEST_F(StartModeTest, MissingCommandsSayTheyAreNotAvailable) {
    // With every operation cleared, the extract mode shows a "not available" box naming the
    // command, and it still quits.
    c->operations = {};
    c->RunCommandLine({"-extract", MakeFile("e.zip")});
    ASSERT_FALSE(ui.boxes.empty());
    EXPECT_EQ(ui.boxes.back().text, "Extract is not available in this build of Pellora.");
    EXPECT_EQ(quit->count(), 1);
}

TEST_F(StartModeTest, FirstActivationRunsOnce) {
    // Three stored history entries, the middle one empty: the empty entry is skipped, and the
    // opened archive is placed first in the history.
    store->User().WriteString(PelloraKey(), "openbutton0", "/x/one.zip");
    store->User().WriteString(PelloraKey(), "openbutton1", "");
    store->User().WriteString(PelloraKey(), "openbutton2", "/x/three.zip");
    const QString path = MakeFile("f.zip");
    c->FirstActivation({"-extract", path});
    EXPECT_EQ(c->History(), (QStringList{path, "/x/one.zip", "/x/three.zip"}));
    // A second FirstActivation does nothing: one "extract" call in total and 3 history entries.
    c->FirstActivation({"-extract", path});
    EXPECT_EQ(calls, QStringList{"extract"});
    EXPECT_EQ(c->History().size(), 3);
}

// A start mode given a bare file name works on that file of the current folder, like a full path.
TEST_F(StartModeTest, BareArchiveNameIsResolvedAgainstTheCurrentFolder) {
    const QString path = MakeFile("here.zip");
    const QString before = QDir::currentPath();
    // Asserted, so the test stops rather than resolving the bare name against some other folder.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    c->RunCommandLine({"-extracthere", "here.zip"});
    QDir::setCurrent(before);
    EXPECT_EQ(c->Session().ArchivePath, path);
    EXPECT_EQ(calls, QStringList{"extract"});
}

// An archive that is not there is said so, and no extraction runs (nothing is created).
TEST_F(StartModeTest, MissingArchiveRunsNoExtraction) {
    // An absolute path to a file that does not exist: the box is shown, no operation is called,
    // the session stays empty and no "missing" entry appears in the folder.
    c->RunCommandLine({"-extract", dir.filePath("missing.zip")});
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Archive does not exists !");
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(c->Session().ArchivePath.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
}

// A lister that throws (an archiver library that cannot be loaded) during an unattended start
// mode: the reason is shown, nothing is extracted and the program still ends.
TEST_F(StartModeTest, FailureInsideAStartModeIsShownAndTheProgramEnds) {
    const QString path = MakeFile("x.zip");
    // The lister for ZIP throws, so the exception text itself becomes the box text. The session is
    // cleared, confirmation is reset, the model is not left updating, and the unattended mode
    // still quits once.
    c->SetLister(akZip, [](ListerHost&) { throw std::runtime_error("cannot load dll : libplr_example.so"); });
    c->RunCommandLine({"-extract", path});
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "cannot load dll : libplr_example.so");
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(quit->count(), 1);
    EXPECT_TRUE(c->Session().ArchivePath.isEmpty());
    EXPECT_FALSE(c->OperationConfirmed);
    EXPECT_FALSE(c->Model().Updating());
}
