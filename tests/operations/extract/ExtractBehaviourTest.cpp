// The extract command as the user and the callers drive it: window choices, selections,
// manual split sets, prompts during the run, console command lines.
#include "ExtractFixture.h"

#include <QRegularExpression>

using namespace pellora;

namespace {

// Returns the first row whose entry name matches, whatever its folder, or -1; callers assert the
// row was found.
int RowOf(MainController& c, const QString& name) {
    for (int r = 0; r < c.Model().Count(); ++r)
        if (c.Model().Row(r).EntryName == name) return r;
    return -1;
}

}  // namespace

// Two selected zip entries are extracted with their folders into the chosen folder, and nothing
// else is written. The folder was typed as "out dir /x", but the files land in "out dir/x/", while
// the program settings keep the typed text. With startExplorer set, the target is opened once.
TEST_F(ExtractTest, SelectedZipEntriesGoIntoTheChosenFolderOnly) {
    MakeSource("src");
    ASSERT_TRUE(Tool("zip", {"-r", "-q", Path("s.zip"), "a.txt", "sub"}, Path("src")));
    OpenArchive(Path("s.zip"));
    // selected is the fixture's list of rows that the controller treats as the user's selection.
    selected = {RowOf(*c, "a.txt"), RowOf(*c, "c d.txt")};
    ASSERT_GE(selected[0], 0);
    ASSERT_GE(selected[1], 0);
    xui.choice.folder = Path("out dir /x");  // a blank before a separator is dropped
    xui.choice.allFiles = false;
    xui.choice.startExplorer = true;
    c->operations.extract();

    ASSERT_EQ(xui.windows.size(), 1u);
    EXPECT_EQ(xui.openedFolders, QStringList{Path("out dir/x/")});
    EXPECT_EQ(xui.windows[0].selectedCount, 2);
    EXPECT_EQ(xui.windows[0].kind, akZip);
    const Tree src = ReadTree(Path("src"));
    EXPECT_EQ(ReadTree(Path("out dir/x")),
              (Tree{{"a.txt", src["a.txt"]}, {"sub/deeper/c d.txt", src["sub/deeper/c d.txt"]}}));
    EXPECT_EQ(op->LastTarget(), Path("out dir/x/"));
    EXPECT_EQ(c->Program().ExtractFolder, Path("out dir /x"));
    // At least one progress position was reported during the run.
    EXPECT_FALSE(xui.positions.empty());  // the bar moved
    // The confirmation flag is cleared once the run ends.
    EXPECT_FALSE(c->OperationConfirmed);
    EXPECT_EQ(c->StatusPanel(1), QStringLiteral("Selected files : 2"));
    EXPECT_TRUE(c->Busy());
}

TEST_F(ExtractTest, CancelledWindowWritesNothing) {
    MakeSource("src");
    ASSERT_TRUE(Tool("zip", {"-r", "-q", Path("s.zip"), "a.txt"}, Path("src")));
    OpenArchive(Path("s.zip"));
    // The extract window is answered with Cancel, so the folder is never created and the flag
    // stays cleared.
    xui.confirm = false;
    xui.choice.folder = Path("never");
    c->operations.extract();
    EXPECT_FALSE(QFileInfo::exists(Path("never")));
    EXPECT_FALSE(c->OperationConfirmed);
}

// Each case writes a set of manual split parts, where part k is its own zip holding fk.txt with
// content k. The one question is answered with 0 (Yes), which extracts every part, or 1 (No),
// which extracts only the first. For backup01 with 12 parts, Yes gives 12 files and the caption
// ends with backup12.zip.
TEST_F(ExtractTest, ManualSplitZipSetsYesExtractsEveryPartNoOnlyTheFirst) {
    const struct {
        const char* first;
        int parts;
        int answer;
        int expected;
        const char* lastPart;
    } cases[] = {
        {"part1.zip", 3, 0, 3, "part3.zip"},
        {"part1.zip", 3, 1, 1, "part1.zip"},
        {"backup01.zip", 12, 0, 12, "backup12.zip"},
    };
    int n = 0;
    for (const auto& tc : cases) {
        SCOPED_TRACE(n);
        // Each case gets its own folder, so the parts of different sets never mix.
        const QString folder = Path(QStringLiteral("split%1").arg(n++));
        QDir().mkpath(folder);
        const QString first = folder + "/" + tc.first;
        for (int k = 1; k <= tc.parts; ++k) {
            // SplitPartName derives part k's name from the first part's name.
            const QString part = SplitPartName(first, k);
            const QString file = QStringLiteral("f%1.txt").arg(k);
            // Write takes paths relative to the test folder, hence the relative path.
            Write(QDir(dir.path()).relativeFilePath(folder) + "/" + file, QByteArray::number(k));
            ASSERT_TRUE(Tool("zip", {"-q", part, file}, folder));
        }
        OpenArchive(first);
        ui.boxes.clear();
        // The canned answers are given to the message boxes in order, by button index.
        ui.answers = {tc.answer};
        // Resets the window choice, so the previous case's folder and flags do not carry over.
        xui.choice = {};
        xui.choice.folder = folder + "/out";
        c->operations.extract();
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text,
                  QStringLiteral("Manual split archives detected ! Should all archives be extracted ?"));
        EXPECT_EQ(ui.boxes[0].buttons, unsigned(mbYesNo | mbHelp));
        EXPECT_EQ(AllEntries(folder + "/out").size(), tc.expected);
        EXPECT_TRUE(c->Caption().endsWith(QLatin1String(tc.lastPart))) << c->Caption().toStdString();
    }
}

// The first extraction into an empty folder asks nothing. The second finds all three files
// present, asks once, and "All" overwrites every file, restoring 2.txt. The third asks for each of
// the three files, and No keeps 3.txt as the user wrote it.
TEST_F(ExtractTest, OverwriteAllAnsweredOnceCoversTheRunButNotTheNext) {
    Write("src/1.txt", "one");
    Write("src/2.txt", "two");
    Write("src/3.txt", "three");
    ASSERT_TRUE(Tool("zip", {"-q", Path("o.zip"), "1.txt", "2.txt", "3.txt"}, Path("src")));
    OpenArchive(Path("o.zip"));
    xui.choice.folder = Path("out");
    c->operations.extract();
    EXPECT_TRUE(ui.boxes.empty());
    Write("out/2.txt", "changed");

    ui.answers = {2};  // "All" at the first question
    c->operations.extract();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_TRUE(ui.boxes[0].text.contains("already exists")) << ui.boxes[0].text.toStdString();
    EXPECT_EQ(ReadTree(Path("out")), ReadTree(Path("src")));

    ui.boxes.clear();
    ui.answers = {1, 1, 1};  // the next extraction asks again; "No" keeps the files
    Write("out/3.txt", "mine");
    c->operations.extract();
    EXPECT_EQ(ui.boxes.size(), 3u);
    EXPECT_EQ(ReadTree(Path("out"))["3.txt"], QByteArray("mine"));
}

// gcab stores the three files with their paths. Selecting two of them extracts exactly those, with
// their folders, and the progress range counts just the two selected.
TEST_F(ExtractTest, TwoSelectedCabinetNamesExtractExactlyThoseWithTheirFolders) {
    MakeSource("src");
    ASSERT_TRUE(Tool("gcab", {"-c", Path("c.cab"), "a.txt", "sub/b.bin", "sub/deeper/c d.txt"}, Path("src")));
    OpenArchive(Path("c.cab"));
    ASSERT_EQ(c->Model().Count(), 3);
    selected = {RowOf(*c, "b.bin"), RowOf(*c, "c d.txt")};
    xui.choice.folder = Path("out");
    xui.choice.allFiles = false;
    c->operations.extract();
    const Tree src = ReadTree(Path("src"));
    EXPECT_EQ(ReadTree(Path("out")),
              (Tree{{"sub/b.bin", src["sub/b.bin"]}, {"sub/deeper/c d.txt", src["sub/deeper/c d.txt"]}}));
    EXPECT_EQ(xui.progressMax, 2);
}

// Only the first listed entry is selected. The log then holds a single "Extracting" line, showing
// that the run stops reading once that entry is written.
TEST_F(ExtractTest, RarStopsReadingOnceTheSelectedEntriesAreOut) {
    PELLORA_REQUIRE_CORPUS("rar/libarchive/rar5_multiple_files.rar");
    QDir().mkpath(Path("r"));
    ASSERT_TRUE(QFile::copy(Corpus("rar/libarchive/rar5_multiple_files.rar"), Path("r/m.rar")));
    OpenArchive(Path("r/m.rar"));
    ASSERT_GE(c->Model().Count(), 3);
    selected = {0};
    const TTreeData row = c->Model().Row(0);
    xui.choice.folder = Path("out");
    xui.choice.allFiles = false;
    c->operations.extract();
    // At least one path under out names a file rather than a folder.
    EXPECT_EQ(AllEntries(Path("out")).filter(QRegularExpression("[^/]$")).size() >= 1, true);
    EXPECT_TRUE(QFileInfo::exists(Path("out/") + row.EntryDir + row.EntryName));
    EXPECT_EQ(c->LastOutput().filter(QRegularExpression("^Extracting ")).size(), 1)
        << c->LastOutput().join("|").toStdString();
}

// Extract-here of a 7z runs unattended without the window. The arguments after the program are x,
// -y, the archive, -o with the archive's folder, and @ with a list file. With nothing selected,
// the list holds the single pattern "*" and a CRLF. The files land beside the archive.
TEST_F(ExtractTest, SevenZipRunsWithAListFileAndSafeArguments) {
    MakeSource("src");
    ASSERT_TRUE(Tool("7za", {"a", "-bd", Path("s.7z"), "a.txt", "sub"}, Path("src")));
    OpenArchive(Path("s.7z"));
    c->OperationConfirmed = true;
    c->Unattended = true;
    c->StartMode = smExtractHere;
    c->operations.extract();
    const QString target = Path("");
    ASSERT_EQ(op->LastArguments().size(), 6);
    EXPECT_EQ(op->LastArguments().mid(1),
              (QStringList{"x", "-y", Path("s.7z"), "-o" + dir.path() + "/", "@" + c->TempFolder + "~jextr"}));
    QFile list(c->TempFolder + "~jextr");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), QByteArray("*\r\n"));
    EXPECT_EQ(ReadTree(Path("sub")), ReadTree(Path("src/sub")));
}

TEST_F(ExtractTest, JarCommandCarriesTheDefinedSwitchesAndHidesThePassword) {
    // A stand-in jar32 that only records what it was given.
    Write("bin/jar32", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n");
    // The script must be executable by its owner for the run to start it.
    QFile::setPermissions(Path("bin/jar32"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Write("a.j", "not really a jar archive");
    OpenArchive(Path("a.j"));
    // The kind comes out as akJar although the file holds plain text.
    ASSERT_EQ(c->Session().ArchiveKind, akJar);
    op->ProgramFolder = Path("bin");
    c->Session().Flags.PasswordProtected = true;
    c->SessionPassword = QStringLiteral("se cret");
    c->OperationConfirmed = true;
    c->Unattended = true;
    c->StartMode = smExtract;
    c->operations.extract();

    // The password is joined to -g inside the switch string, and it stays one argument although it
    // contains a blank.
    EXPECT_EQ(op->LastSwitches(), QStringLiteral(" x  -y  -gse cret "));
    QFile args(Path("bin/args.txt"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts),
        (QStringList{"x", "-y", "-gse cret", Path("a.j"), "!" + c->TempFolder + "~jextr", "-jr", "-o" + Path("a/")}));
    QFile list(c->TempFolder + "~jextr");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.size(), 0);  // all files: the list stays empty
    // Neither the shown command text nor the run's output reveals the password.
    EXPECT_FALSE(op->LastCommandText().contains("se cret"));
    EXPECT_FALSE(c->LastOutput().join("\n").contains("se cret"));
}

// With neither the program folder nor PATH holding unhki, the run stops with one box naming the
// full path it looked for, and writes no folder.
TEST_F(ExtractTest, MissingConsoleArchiverStopsWithItsMessage) {
    Write("a.hki", "x");
    OpenArchive(Path("a.hki"));
    op->ProgramFolder = Path("nothing-here");
    qputenv("PATH", QFile::encodeName(Path("nothing-here")));
    ui.boxes.clear();
    c->OperationConfirmed = true;
    c->Unattended = true;
    c->StartMode = smExtract;
    c->operations.extract();
    // PATH is set back to a fixed search path for the tests that follow.
    qputenv("PATH", "/usr/local/bin:/usr/bin:/bin");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, Path("nothing-here") + "/unhki not found !");
    EXPECT_FALSE(QFileInfo::exists(Path("a")));
    EXPECT_TRUE(c->Busy());
}

// Three entries are listed by hand, and two of them leave the target: one by climbing folders and
// one by an absolute path. One box reports the count. Answering No (1) runs nothing, so no
// argument file appears. Answering Yes (0) runs the program with only docs/ok.txt in the list
// file.
TEST_F(ExtractTest, ConsoleKindsRefuseEscapingNamesUnlessOnlyTheSafeOnesAreWanted) {
    Write("bin/jar32", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n");
    QFile::setPermissions(Path("bin/jar32"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Write("a.j", "listed by hand below");
    op->ProgramFolder = Path("bin");
    for (int answer : {1, 0}) {  // No, then Yes
        SCOPED_TRACE(answer);
        // Removing the argument file first shows whether this round ran the program at all.
        QFile::remove(Path("bin/args.txt"));
        OpenArchive(Path("a.j"));
        c->AddListEntry("passwd", "../../etc/", 0, "", "", "", "1");
        c->AddListEntry("ok.txt", "docs/", 0, "", "", "", "1");
        c->AddListEntry("abs.txt", "/tmp/", 0, "", "", "", "1");
        ui.boxes.clear();
        ui.answers = {answer};
        c->OperationConfirmed = true;
        c->Unattended = true;
        c->StartMode = smExtract;
        c->operations.extract();
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_TRUE(ui.boxes[0].text.startsWith("2 entries of this archive have names that lead outside"));
        EXPECT_EQ(QFileInfo::exists(Path("bin/args.txt")), answer == 0);
        if (answer == 0) {
            QFile list(c->TempFolder + "~jextr");
            ASSERT_TRUE(list.open(QIODevice::ReadOnly));
            EXPECT_EQ(list.readAll(), QByteArray("docs/ok.txt\r\n"));
        }
    }
}

// Nine files named like archives but holding repeated text are each started with "-extract". No
// exception may escape, and at least one box must tell the user. If the file opened, the run must
// end with the flags reset. No file beside the archive may read back as the junk text's opening
// words.
TEST_F(ExtractTest, DamagedArchivesEndCleanlyWithAMessage) {
    const char* const names[] = {"bad.zip", "bad.rar", "bad.cab", "bad.lzh", "bad.arj",
                                 "bad.tar", "bad.gz",  "bad.bz2", "bad.ace"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Write(name, QByteArray("this is not an archive at all, just text\n").repeated(20));
        ui.boxes.clear();
        try {
            StartMode("-extract", Path(name));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "escaped: " << e.what();
        }
        EXPECT_FALSE(ui.boxes.empty());             // the user is told
        // Some kinds fail already at opening; then no extraction ran, and the end-of-run flags are
        // not checked.
        if (!c->Session().ArchivePath.isEmpty()) {  // opened, so the extraction ran and ended
            EXPECT_TRUE(c->Busy());
            EXPECT_FALSE(c->OperationConfirmed);
            EXPECT_EQ(c->StartMode, smNone);
        }
        // Nothing appears beside the archive but its (possibly empty) target folder.
        const QString folder = FolderNamedAfterArchive(Path(name));
        for (const QString& e : AllEntries(folder)) {
            QFile f(folder + e);
            if (f.open(QIODevice::ReadOnly))
                EXPECT_NE(f.readAll(), QByteArray("this is not an archive")) << e.toStdString();
        }
    }
}

// Install, view and drag-out run directly through op->Run, without the window, into their own temp
// subfolders. Install takes the whole archive into ~setup/. View and drag-out take only the
// selected sub/b.bin.
TEST_F(ExtractTest, PurposesExtractIntoTheirFoldersWithoutTheWindow) {
    MakeSource("src");
    ASSERT_TRUE(Tool("zip", {"-r", "-q", Path("p.zip"), "a.txt", "sub"}, Path("src")));
    const Tree src = ReadTree(Path("src"));
    const struct {
        TExtractPurpose purpose;
        const char* folder;
        bool all;
    } cases[] = {
        {epInstall, "~setup/", true},
        {epView, "view/", false},
        {epDragOut, "extract/", false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(int(tc.purpose));
        // The archive is reopened for each purpose, with the single row b.bin selected.
        OpenArchive(Path("p.zip"));
        selected = {RowOf(*c, "b.bin")};
        c->OperationConfirmed = true;
        pellora::ExtractRequest request;
        request.Purpose = tc.purpose;
        op->Run(request);
        EXPECT_TRUE(xui.windows.empty());
        const Tree got = ReadTree(c->TempFolder + tc.folder);
        const Tree one{{"sub/b.bin", src["sub/b.bin"]}};
        EXPECT_EQ(got, tc.all ? src : one);
    }
}

// The same two-entry selection is extracted from tar, lha and arj archives, and each run writes
// exactly those two files with their folders.
TEST_F(ExtractTest, TwoSelectedEntriesOfTarLhaAndArj) {
    MakeSource("src");
    const Tree src = ReadTree(Path("src"));
    const struct {
        const char* archive;
        QStringList make;
    } cases[] = {
        {"s.tar", {"bsdtar", "-cf", "%A", "a.txt", "sub"}},
        // Stored as "./a.txt" and "./sub/...", listed as "a.txt" and "sub/...": still found.
        {"dot.tar", {"bsdtar", "-cf", "%A", "."}},
        {"s.lzh", {"lha", "a", "%A", "a.txt", "sub"}},
        {"s.arj", {"arj", "a", "-r", "-y", "%A", "*"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.archive);
        QStringList make = tc.make;
        // "%A" stands for the archive path; the first element is the program to run inside src.
        make.replaceInStrings("%A", Path(tc.archive));
        const QString program = make.takeFirst();
        ASSERT_TRUE(Tool(program, make, Path("src")));
        OpenArchive(Path(tc.archive));
        selected = {RowOf(*c, "a.txt"), RowOf(*c, "c d.txt")};
        ASSERT_GE(selected[0], 0);
        ASSERT_GE(selected[1], 0);
        xui.choice = {};
        xui.choice.folder = Path(QStringLiteral("out-") + tc.archive);
        xui.choice.allFiles = false;
        // The selected row's folder is listed with forward slashes and a trailing slash for every
        // kind.
        EXPECT_EQ(c->Model().Row(selected[1]).EntryDir, "sub/deeper/");
        c->operations.extract();
        const Tree two{{"a.txt", src["a.txt"]}, {"sub/deeper/c d.txt", src["sub/deeper/c d.txt"]}};
        EXPECT_EQ(ReadTree(xui.choice.folder), two);
    }
}

// -spf stores "../evil.txt" with its climbing path. For each answer the archive is copied into a
// fresh folder two levels down, and the test folder is compared before and after, ignoring names
// that start with tmp. No (1) writes nothing. Yes (0) writes only e/ok.txt, so evil.txt never
// lands outside.
TEST_F(ExtractTest, SevenZipWithEscapingNamesIsRefusedOrCutToItsSafeEntries) {
    Write("mk/in/ok.txt", "fine");
    Write("mk/evil.txt", "evil");
    ASSERT_TRUE(Tool("7za", {"a", "-bd", "-spf", Path("e.7z"), "../evil.txt", "ok.txt"}, Path("mk/in")));
    for (int answer : {1, 0}) {  // No, then Yes
        SCOPED_TRACE(answer);
        const QString jail = Path(QStringLiteral("jail%1/h").arg(answer));
        QDir().mkpath(jail);
        ASSERT_TRUE(QFile::copy(Path("e.7z"), jail + "/e.7z"));
        const QStringList before = AllEntries(Path(".")).filter(QRegularExpression("^(?!tmp)"));
        ui.boxes.clear();
        ui.answers = {0, answer};  // the first box says 7-Zip archives are not listed
        StartMode("-extract", jail + "/e.7z");
        // Exactly one box reports the escaping entries, and it counts one.
        const QStringList texts = ui.Texts().filter("lead outside the target folder");
        ASSERT_EQ(texts.size(), 1);
        EXPECT_TRUE(texts[0].startsWith("1 entries"));
        QStringList after = AllEntries(Path(".")).filter(QRegularExpression("^(?!tmp)"));
        const QString rel = QStringLiteral("jail%1/h/e").arg(answer);
        // The only new paths allowed are the target folder and ok.txt inside it.
        after.removeAll(rel);
        after.removeAll(rel + "/ok.txt");
        EXPECT_EQ(after, before);
        EXPECT_EQ(QFileInfo::exists(jail + "/e/ok.txt"), answer == 0);
    }
}

// Rkive and HKI (and ACE with the console shown, below) run their programs on the main window's
// runner with the argument vectors the command templates define; a hidden run's lines reach the
// log and move the operation's progress bar (a shown console keeps its lines to itself).
TEST_F(ExtractTest, ConsoleKindsRunTheirProgramsWithTheDefinedArguments) {
    // Recording programs are installed that write the arguments they receive, so each case can
    // check the exact argument vector.
    UseRecordingPrograms({"rkive", "unhki"});
    Write("a.rkv", "listed by hand below");
    Write("a.hki", "listed by hand below");
    const QString list = "~jextr";
    // The case with the first flag set sends its output to out and passes the list file with '@';
    // the others target the folder named after the archive.
    const ConsoleCase cases[] = {
        {Path("a.rkv"), false, false, {"-x", "-y", Path("a.rkv"), "-d" + Path("a")}},
        {Path("a.rkv"), true, false, {"-x", "-y", Path("a.rkv"), "-d" + Path("out"), "@" + list}},
        {Path("a.hki"), false, false, {"x", Path("a.hki"), Path("a/"), "-f", list}},
    };
    for (const ConsoleCase& k : cases) ExpectConsoleExtraction(k);
}

// An ACE archive from the corpus goes to ace32 when the console is to be shown.
TEST_F(ExtractTest, AceWithTheConsoleShownRunsAce32WithTheDefinedArguments) {
    PELLORA_REQUIRE_CORPUS("ace/sflock/ace_plain.ace");
    UseRecordingPrograms({"ace32"});
    const QString ace = Path("plain.ace");
    ASSERT_TRUE(QFile::copy(Corpus("ace/sflock/ace_plain.ace"), ace));
    // ace32 gets the target with a trailing slash and the list file by its bare name after '@'.
    ExpectConsoleExtraction({ace, false, true, {"x", "-y", ace, Path("plain/"), "@~jextr"}});
}

// A wrong ZIP password is asked again through the password window, never taken for damage:
// with the right answer every file comes out whole; cancelled, nothing undecryptable is
// written and the failed password is not offered again.
TEST_F(ExtractTest, WrongZipPasswordIsAskedAgainAndNeverWritesUndecryptableData) {
    // The archive is encrypted with the password "right".
    MakeSource("src");
    ASSERT_TRUE(Tool("zip", {"-r", "-q", "-P", "right", Path("e.zip"), "a.txt", "sub"}, Path("src")));
    OpenArchive(Path("e.zip"));

    // The session password is wrong, and the password window answers with the right one. The
    // window opens once, every file comes out whole, and no CRC message is shown.
    c->SessionPassword = "wrong";
    xui.password = "right";
    xui.choice.folder = Path("out1");
    c->operations.extract();
    EXPECT_EQ(xui.passwordWindows, 1);
    EXPECT_EQ(ReadTree(Path("out1")), ReadTree(Path("src")));
    EXPECT_FALSE(ui.Texts().join('\n').contains("CRC")) << ui.Texts().join('\n').toStdString();

    c->SessionPassword = "wrong";
    // An empty password makes the password window behave as cancelled.
    xui.password.clear();  // the password window is cancelled
    xui.passwordWindows = 0;
    xui.choice.folder = Path("out2");
    c->operations.extract();
    EXPECT_EQ(xui.passwordWindows, 1) << "asked once, not once per entry";
    EXPECT_TRUE(ReadTree(Path("out2")).isEmpty());
    // Nor are the folders the run made for them left behind, empty.
    EXPECT_TRUE(QDir(Path("out2")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        << QDir(Path("out2")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(",").toStdString();
    EXPECT_TRUE(c->SessionPassword.isEmpty()) << "a password that failed is forgotten";
    EXPECT_FALSE(ui.Texts().join('\n').contains("CRC"));
}

// The last-output log of an extraction holds that run only, not the listing before it.
TEST_F(ExtractTest, ExtractionStartsANewLastOutputLog) {
    MakeSource("src");
    ASSERT_TRUE(Tool("zip", {"-r", "-q", Path("s.zip"), "a.txt"}, Path("src")));
    OpenArchive(Path("s.zip"));
    // A line is logged before the run, to show that the extraction starts its own log.
    c->AddLastOutputLine("a line of the listing");
    xui.choice.folder = Path("out");
    c->operations.extract();
    EXPECT_FALSE(c->LastOutput().contains("a line of the listing"));
    EXPECT_EQ(ReadTree(Path("out")).keys(), QStringList{"a.txt"});
}

// A text file named .zip: opening says why in a box; the unattended extraction adds no second
// box and leaves no empty folder behind.
TEST_F(ExtractTest, InvalidZipSaysWhyOnceAndLeavesNoFolder) {
    // Plain text under a .zip name. Opening shows exactly one box, the log records the reason, and
    // no folder named after the archive is left.
    Write("bad.zip", "hello, I am no archive\n");
    StartMode("-extract", Path("bad.zip"));
    EXPECT_EQ(ui.Texts(), QStringList{"This archive is not a valid Zip archive"});
    EXPECT_FALSE(QFileInfo::exists(Path("bad")));
    EXPECT_TRUE(c->LastOutput().join('\n').contains("not a valid Zip archive"));
}

// An ACE archive made on Windows stores "folder\name"; the list shows "folder/": a selected
// row is still found in the archive.
TEST_F(ExtractTest, SelectedEntriesInBackslashFoldersOfAce) {
    // The test is skipped when the corpus file is absent.
    const QString archive = Corpus("ace/sharpcompress/Ace.method2.ace");
    if (!QFile::exists(archive)) GTEST_SKIP() << "corpus file missing: " << archive.toStdString();
    OpenArchive(archive);
    const int row = RowOf(*c, "test.exe");
    ASSERT_GE(row, 0);
    // The archive stores a backslash path, but the list shows the folder as "exe/".
    ASSERT_EQ(c->Model().Row(row).EntryDir, "exe/");
    selected = {row};
    xui.choice = {};
    xui.choice.folder = Path("out-ace");
    xui.choice.allFiles = false;
    c->operations.extract();
    const Tree out = ReadTree(Path("out-ace"));
    ASSERT_EQ(out.keys(), QStringList{"exe/test.exe"});
    // The extracted entry keeps its full size, 45056 bytes.
    EXPECT_EQ(out["exe/test.exe"].size(), 45056);
}

// View and drag-out of one entry of a JAR, Rkive or HKI archive run the kind's extraction
// command with that entry named in the list file, into the purpose's folder.
TEST_F(ExtractTest, ViewAndDragOutOfConsoleKindsNameTheOneEntry) {
    // Each run names row 0, ok.txt in docs/, in the list file and writes into the purpose's
    // folder. "%D" is that folder with its trailing slash, "%d" the same without it. No window
    // opens.
    UseRecordingPrograms({"jar32", "rkive", "unhki"});
    const QString list = c->TempFolder + "~jextr";
    const struct {
        const char* archive;
        TExtractPurpose purpose;
        const char* folder;
        QStringList expected;  // "%D" is the purpose folder
    } cases[] = {
        {"a.j", epView, "view/", {"x", "-y", Path("a.j"), "!" + list, "-jr", "-o%D"}},
        {"a.j", epDragOut, "extract/", {"x", "-y", Path("a.j"), "!" + list, "-jr", "-o%D"}},
        {"a.rkv", epView, "view/", {"-x", "-y", Path("a.rkv"), "-d%d", "@" + list}},
        {"a.hki", epDragOut, "extract/", {"x", Path("a.hki"), "%D", "-f", list}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.archive) + " " + tc.folder);
        Write(tc.archive, "listed by hand below");
        QFile::remove(Path("bin/args.txt"));
        OpenArchive(Path(tc.archive));
        // The file holds no archive, so these hand-added rows are the whole list, with ok.txt
        // first at row 0.
        c->AddListEntry("ok.txt", "docs/", 0, "", "", "", "1");
        c->AddListEntry("two.txt", "", 0, "", "", "", "1");
        selected = {0};
        ExtractRequest request;
        request.Purpose = tc.purpose;
        c->OperationConfirmed = true;
        op->Run(request);
        const QString folder = c->TempFolder + tc.folder;
        QStringList expected = tc.expected;
        expected.replaceInStrings("%D", folder);
        expected.replaceInStrings("%d", folder.chopped(1));
        QFile args(Path("bin/args.txt"));
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts), expected);
        QFile names(list);
        ASSERT_TRUE(names.open(QIODevice::ReadOnly));
        EXPECT_EQ(names.readAll(), QByteArray("docs/ok.txt\r\n"));
        EXPECT_TRUE(xui.windows.empty());
    }
}

// Esc while an extraction runs asks "Cancel operation ?"; Yes stops the run before the next
// entry, for every kind that Pellora or its libraries extract, and a one-file kind leaves no
// partial output behind.
TEST_F(ExtractTest, EscStopsARunningExtractionOfEveryKind) {
    // 40 files of 20000 bytes each give the multi-entry kinds something to stop in the middle of.
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("f%1.txt").arg(i);
        Write("many/" + name, QByteArray(20000, char('a' + i % 26)));
        names << name;
    }
    QByteArray big(3'000'000, '\0');
    // 3 MB of a byte pattern, so the one-file kinds take several steps to unpack.
    for (unsigned i = 0; i < unsigned(big.size()); ++i) big[i] = char((i * 7919u) >> 5);
    Write("one/big.bin", big);
    const struct {
        const char* archive;
        QStringList make;    // in "many" (or "one" for the one-file kinds); "%A" is the archive
        const char* output;  // one-file kinds: the file that must not be left
    } cases[] = {
        {"c.zip", QStringList{"zip", "-q", "%A"} + names, nullptr},
        {"c.tar", QStringList{"bsdtar", "-cf", "%A"} + names, nullptr},
        {"c.lzh", QStringList{"lha", "a", "%A"} + names, nullptr},
        {"c.arj", QStringList{"arj", "a", "-y", "%A"} + names, nullptr},
        {"c.cab", QStringList{"gcab", "-c", "%A"} + names, nullptr},
        {"big.bin.gz", {"gzip", "-k", "big.bin"}, "big.bin/big.bin"},
        {"big.bin.bz2", {"bzip2", "-k", "big.bin"}, "big.bin/big.bin"},
    };
    // The controller's event pumping goes through the fixture's UI, which calls onProcessEvents
    // below.
    c->pumpEvents = [this] { ui.ProcessEvents(); };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.archive);
        const bool one = tc.output != nullptr;
        QStringList step = tc.make;
        step.replaceInStrings("%A", Path(tc.archive));
        const QString program = step.takeFirst();
        ASSERT_TRUE(Tool(program, step, Path(one ? "one" : "many")));
        // gzip and bzip2 write next to big.bin in one/, so the archive is moved up into the test
        // folder.
        if (one) ASSERT_TRUE(QFile::rename(Path(QStringLiteral("one/") + tc.archive), Path(tc.archive)));

        OpenArchive(Path(tc.archive));
        int questions = 0;
        ui.boxes.clear();
        ui.answers.clear();
        ui.onProcessEvents = [&] {
            // Busy() reads false while the extraction runs, so Esc is pressed once, during the
            // run.
            if (questions > 0 || c->Busy()) return;  // only while the extraction runs, once
            ++questions;
            // The Yes answer is queued before Esc, so the question it raises finds it.
            ui.answers = {0};  // Yes
            c->EscPressed();
        };
        c->OperationConfirmed = true;
        c->Unattended = true;
        c->StartMode = smExtract;
        c->operations.extract();
        ui.onProcessEvents = nullptr;
        EXPECT_EQ(questions, 1);
        EXPECT_TRUE(ui.Texts().contains("Cancel operation ?")) << ui.Texts().join('|').toStdString();
        const QString target = FolderNamedAfterArchive(Path(tc.archive));
        if (one) {
            EXPECT_FALSE(QFileInfo::exists(Path(tc.output)));
            // A one-file kind that was stopped leaves neither the file nor anything in its target
            // folder.
            EXPECT_TRUE(AllEntries(target).isEmpty()) << AllEntries(target).join(' ').toStdString();
        } else {
            // The stopped run wrote fewer than all 40 files.
            EXPECT_LT(ReadTree(target).size(), names.size());
        }
        EXPECT_TRUE(c->Busy());
    }
}
