/*
 * Tests of MainController driven through the ControllerTest fixture, where c is the controller,
 * the fake ui records each message box and answers dialogs from queued lists, and FakeRows and
 * FakeListerCalls set and count what the fake lister returns. The tests cover opening (missing,
 * bad and good files, dialog cancel, kind detection by filter, name and content), the per-kind
 * command table, install detection, suspicious paths, sorting, history and saved window state,
 * closing and clean-up, Esc cancellation per kind, the private temp folder, the session password
 * and the status bar while a lister runs. Each test opens archives with OpenConfirmed on files
 * made in the fixture's dir.
 */
#include "ControllerFixture.h"

#include "platform/PlatformPaths.h"
#include <QThread>
#include <unistd.h>

using namespace pellora;

// A missing path produces one information box with only OK. The lister is never called, extract
// stays off and drops are accepted again.
TEST_F(ControllerTest, MissingFileReportsAndLeavesTheSessionClosed) {
    OpenConfirmed(dir.filePath("gone.zip"));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Archive does not exists !");
    EXPECT_EQ(ui.boxes[0].kind, mkInformation);
    EXPECT_EQ(ui.boxes[0].buttons, unsigned(mbOK));
    EXPECT_FALSE(c->OperationConfirmed);
    EXPECT_EQ(FakeListerCalls(), 0);
    EXPECT_FALSE(c->Commands().extract);
    EXPECT_TRUE(c->DropAccepted());
}

// The file name's extension alone does not decide: a folder named .zip, an .exe without a
// signature, an empty .exe and plain text are all refused, while an empty .zip lists silently.
TEST_F(ControllerTest, BadInputsGiveTheirMessagesAndLeaveTheProgramUsable) {
    QDir().mkpath(dir.filePath("folder.zip"));
    struct Case {
        QString path;
        // An empty message marks a path expected to list with no box and keep its path.
        QString message;  // "" = listed
    } cases[] = {
        {dir.filePath("folder.zip"), "No supported archive ! "},
        {MakeFile("empty.zip", ""), ""},
        {MakeFile("nosig.exe", QByteArray(5000, 'x')), "No supported archive ! "},
        {MakeFile("empty.exe", ""), "No supported archive ! "},
        {MakeFile("plain.dat", "hello"), "No supported archive ! "},
    };
    for (const Case& k : cases) {
        ui.boxes.clear();
        // The kind is reset for each case because an unmatched extension keeps the previous kind,
        // so a case could otherwise inherit one.
        c->Session().ArchiveKind = akNone;
        OpenConfirmed(k.path);
        if (k.message.isEmpty()) {
            EXPECT_TRUE(ui.boxes.empty()) << k.path.toStdString();
            EXPECT_EQ(c->Session().ArchivePath, k.path);
        } else {
            ASSERT_EQ(ui.boxes.size(), 1u) << k.path.toStdString();
            EXPECT_EQ(ui.boxes[0].text, k.message);
            // A refused path is not kept as the session's archive, and drops are accepted again.
            EXPECT_EQ(c->Session().ArchivePath, "") << "the path is dropped";
            EXPECT_TRUE(c->DropAccepted());
        }
    }
    // Still usable: a good archive opens afterwards.
    FakeRows() = {{"a.txt", "", "1"}};
    OpenConfirmed(MakeFile("good.zip"));
    EXPECT_EQ(c->Model().Count(), 1);
}

TEST_F(ControllerTest, DialogCancelKeepsTheOpenArchive) {
    FakeRows() = {{"a.txt", "", "1"}};
    OpenConfirmed(MakeFile("one.zip"));
    // An empty answer from the open dialog stands for a cancel, so the archive, its one row and
    // the single lister call all stay as they were.
    ui.openAnswers = {""};
    c->Open();
    EXPECT_EQ(ui.OpenDialogs(), 1);
    EXPECT_EQ(c->Session().ArchivePath, dir.filePath("one.zip"));
    EXPECT_EQ(c->Model().Count(), 1);
    EXPECT_EQ(FakeListerCalls(), 1);
}

TEST_F(ControllerTest, DialogChoiceOpensAndSetsSourceFolder) {
    // The source folder becomes the chosen archive's own folder, and the caption is the base
    // caption followed by the full path.
    const QString path = MakeFile("sub/two.7z");
    ui.openAnswers = {path};
    c->Open();
    EXPECT_EQ(c->Session().ArchiveKind, akSevenZip);
    EXPECT_EQ(c->SourceFolder, dir.filePath("sub"));
    EXPECT_EQ(c->Caption(), MainController::BaseCaption() + path);
    EXPECT_TRUE(c->Commands().extract);
}

TEST_F(ControllerTest, UnmatchedExtensionKeepsThePreviousKind) {
    OpenConfirmed(MakeFile("first.rar"));
    EXPECT_EQ(c->Session().ArchiveKind, akRar);
    // Filter 1 ("All archives"): ".R01" matches nothing, so the previous kind is used.
    OpenConfirmed(MakeFile("second.r01"));
    EXPECT_EQ(c->Session().ArchiveKind, akRar);
    // Both opens reached the lister, the second one under the kept RAR kind.
    EXPECT_EQ(FakeListerCalls(), 2);
}

TEST_F(ControllerTest, AllFilesFilterUsesNameAndContentRules) {
    // With filter index 2, names such as .s01 are recognized, unknown names fall back to the
    // unknown-kind dialog, and a .001 name takes priority over a RAR signature in the content.
    c->SetOpenFilterIndex(2);
    OpenConfirmed(MakeFile("vol.s01"));
    EXPECT_EQ(c->Session().ArchiveKind, akRar);
    ui.unknownAnswers = {11};  // Tar
    OpenConfirmed(MakeFile("noext", "plain"));
    EXPECT_EQ(ui.unknownDialogs, 1);
    EXPECT_EQ(c->Session().ArchiveKind, akTar);
    // Answering -1 to the unknown-kind dialog leaves the kind at akNone and gives the no-archive
    // message.
    ui.unknownAnswers = {-1};
    OpenConfirmed(MakeFile("other.002", "plain"));
    EXPECT_EQ(c->Session().ArchiveKind, akNone);
    EXPECT_EQ(ui.Texts().back(), "No supported archive ! ");
    // ".001" wins over the content rule.
    OpenConfirmed(MakeFile("set.001", "Rar!xxxxxxxxxxxxxxxxxxxxx"));
    EXPECT_EQ(c->Session().ArchiveKind, akSevenZip);
}

TEST_F(ControllerTest, SelfExtractorLinesGoToContents) {
    // The RAR signature sits at offset 4000 inside 8 KB of zeros, so the content scan finds it
    // within an executable and the self-extractor description goes into Contents.
    QByteArray exe(8192, '\0');
    exe.replace(4000, 4, "Rar!");
    OpenConfirmed(MakeFile("setup.exe", exe));
    EXPECT_EQ(c->Session().ArchiveKind, akRar);
    EXPECT_TRUE(c->Contents().contains("Rar SFX archive"));
}

TEST_F(ControllerTest, CommandsFollowTheKindTable) {
    // The columns are the expected on/off states after enabling each kind. Properties is checked
    // against the extract column, and select and close must be on for every kind.
    struct Expect {
        TArchiveKind kind;
        bool add, del, changeMenu, changeButton, view, extract, test, search;
    } table[] = {
        {akJar, 1, 1, 1, 1, 1, 1, 1, 0},      {akAce, 1, 1, 1, 1, 1, 1, 1, 1}, {akZip, 1, 1, 1, 1, 1, 1, 1, 0},
        {akRar, 1, 1, 1, 1, 1, 1, 1, 0},      {akLha, 1, 1, 1, 0, 1, 1, 1, 0}, {akRkive, 0, 0, 0, 0, 1, 1, 1, 0},
        {akArj, 0, 0, 0, 0, 1, 1, 1, 0},      {akCab, 0, 0, 0, 1, 1, 1, 1, 0}, {akGzip, 0, 0, 0, 0, 1, 1, 1, 0},
        {akUue, 0, 0, 0, 0, 0, 1, 1, 0},      {akSfv, 0, 0, 0, 0, 0, 0, 1, 0}, {akTar, 0, 0, 0, 0, 1, 1, 1, 0},
        {akBzip2, 0, 0, 0, 0, 1, 1, 1, 0},    {akMd5, 0, 0, 0, 0, 1, 1, 1, 0}, {akHki, 0, 0, 0, 0, 1, 1, 0, 0},
        {akSevenZip, 1, 1, 1, 0, 1, 1, 1, 0},
    };
    for (const Expect& e : table) {
        // Commands not named for a kind keep their previous state: start from all off
        // (JAR names every command but the search, ACE names that one).
        for (TArchiveKind off : {akJar, akAce}) {
            c->Session().ArchiveKind = off;
            // Disabling under JAR and then under ACE turns every command off between rows, as the
            // comment above explains.
            c->SetCommandsEnabled(false);
        }
        c->Session().ArchiveKind = e.kind;
        c->SetCommandsEnabled(true);
        const CommandStates& s = c->Commands();
        const int k = e.kind;
        EXPECT_EQ(s.add, e.add) << k;
        EXPECT_EQ(s.del, e.del) << k;
        EXPECT_EQ(s.changeMenu, e.changeMenu) << k;
        EXPECT_EQ(s.changeButton, e.changeButton) << k;
        EXPECT_EQ(s.view, e.view) << k;
        EXPECT_EQ(s.extract, e.extract) << k;
        EXPECT_EQ(s.properties, e.extract) << k;
        EXPECT_EQ(s.test, e.test) << k;
        EXPECT_EQ(s.search, e.search) << k;
        EXPECT_TRUE(s.select && s.close) << k;
    }
    // A locked archive keeps Add off.
    c->Session().ArchiveKind = akZip;
    // With all commands off and Locked set, re-enabling for ZIP leaves Add off but still turns
    // Delete on.
    c->SetCommandsEnabled(false);
    c->Session().Flags.Locked = true;
    c->SetCommandsEnabled(true);
    EXPECT_FALSE(c->Commands().add);
    EXPECT_TRUE(c->Commands().del);
}

TEST_F(ControllerTest, InstallOnlyWithExactlyOneSetupProgram) {
    // The upper-case SETUP.EXE inside disk1/ counts as the one setup program. Adding install.exe
    // makes two, which turns both the command and its button off.
    FakeRows() = {{"readme.txt", "", "1"}, {"SETUP.EXE", "disk1/", "5"}};
    OpenConfirmed(MakeFile("one.zip"));
    EXPECT_TRUE(c->Commands().install);
    EXPECT_TRUE(c->Commands().installButtonShown);
    FakeRows().push_back({"install.exe", "", "2"});
    OpenConfirmed(MakeFile("two.zip"));
    EXPECT_FALSE(c->Commands().install);
    EXPECT_FALSE(c->Commands().installButtonShown);
}

TEST_F(ControllerTest, HostileEntriesAreListedWithOneWarning) {
    // Rows whose folder contains ".." in either slash style are still listed. One information box
    // names each of them in list order, as "FILE : " plus folder and name, ending in CRLF. The
    // clean "safe/" row is left out.
    FakeRows() = {{"a", "..\\..\\", "1"}, {"b", "safe/", "1"}, {"c", "x/../", "1"}, {"d", "..\\", "1"}};
    OpenConfirmed(MakeFile("evil.zip"));
    EXPECT_EQ(c->Model().Count(), 4) << "every entry is listed";
    ASSERT_EQ(ui.boxes.size(), 1u);
    const QString text = ui.boxes[0].text;
    EXPECT_EQ(ui.boxes[0].kind, mkInformation);
    EXPECT_TRUE(text.contains("FILE : ..\\..\\a\r\nFILE : x/../c\r\nFILE : ..\\d\r\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("safe/b"));
}

TEST_F(ControllerTest, ListingSortsOnceWhenSortingIsOn) {
    // With sorting ticked, rows given as c, a, b show as a..c in column 1. After the toggle, the
    // same rows keep the lister's order.
    c->SetSortingTicked(true);
    FakeRows() = {{"c", "", "1"}, {"a", "", "1"}, {"b", "", "1"}};
    OpenConfirmed(MakeFile("s.zip"));
    EXPECT_EQ(c->Model().Text(0, 1), "a");
    EXPECT_EQ(c->Model().Text(2, 1), "c");
    c->ToggleSorting();
    OpenConfirmed(MakeFile("s.zip"));
    EXPECT_EQ(c->Model().Text(0, 1), "c") << "with sorting off the next archive is shown unsorted";
}

TEST_F(ControllerTest, HistoryKeepsTenDistinctPathsNewestFirst) {
    QStringList paths;
    for (int i = 0; i < 11; ++i) paths << MakeFile(QString("h%1.zip").arg(i));
    // Opening the same path twice keeps a single entry. Eleven distinct paths then leave ten,
    // newest first, with paths[0] pushed out.
    OpenConfirmed(paths[0]);
    OpenConfirmed(paths[0]);
    EXPECT_EQ(c->History(), QStringList{paths[0]});
    for (int i = 1; i < 11; ++i) OpenConfirmed(paths[i]);
    ASSERT_EQ(c->History().size(), 10);
    EXPECT_EQ(c->History().front(), paths[10]);
    EXPECT_FALSE(c->History().contains(paths[0])) << "the oldest is pushed out";

    MainController::WindowState state;
    state.bounds = QRect(10, 20, 600, 400);
    state.listHeight = 250;
    c->SetSortingTicked(true);
    c->SaveState(state);

    // A second controller over a new store on the machine and user paths reads back the saved
    // history. Window bounds and list height come back only once savesettings and oneuser are
    // written true, and SaveState has stored the ticked Sort flag.
    pellora::SettingsStore again(dir.filePath("machine"), dir.filePath("user"));
    MainController next(ui, again);
    next.LoadHistory();
    EXPECT_EQ(next.History(), c->History());
    EXPECT_FALSE(next.SavedWindowState().has_value()) << "geometry is restored only with savesettings on";
    again.User().WriteBool(PelloraKey(), "savesettings", true);
    again.User().WriteBool(PelloraKey(), "oneuser", true);
    next.LoadPreferences();
    ASSERT_TRUE(next.SavedWindowState().has_value());
    EXPECT_EQ(next.SavedWindowState()->bounds, state.bounds);
    EXPECT_EQ(next.SavedWindowState()->listHeight, 250);
    EXPECT_TRUE(again.User().ReadBool(PelloraKey(), "Sort", false));
}

TEST_F(ControllerTest, HistoryClickOpensThatArchive) {
    // The "&" in the file name stays part of the path handed to the session.
    const QString path = MakeFile("a&b.zip");
    c->HistoryClick(path);
    EXPECT_EQ(c->Session().ArchivePath, path);
    EXPECT_EQ(FakeListerCalls(), 1);
}

TEST_F(ControllerTest, CloseClearsTheSessionButKeepsTheKind) {
    // Close empties the path, the Solid flag, the rows and panels 1 to 4. It deletes files queued
    // in DeleteOnClose, resets the caption and disables extract, yet keeps the ARJ kind.
    FakeRows() = {{"a", "", "1"}};
    OpenConfirmed(MakeFile("k.arj"));
    c->Session().Flags.Solid = true;
    const QString temp = MakeFile("viewed.txt");
    c->DeleteOnClose() << temp;
    c->Close();
    EXPECT_EQ(c->Session().ArchivePath, "");
    EXPECT_EQ(c->Session().ArchiveKind, akArj);
    EXPECT_FALSE(c->Session().Flags.Solid);
    EXPECT_EQ(c->Model().Count(), 0);
    EXPECT_FALSE(QFile::exists(temp));
    EXPECT_EQ(c->Caption(), "Pellora v1.94  ");
    EXPECT_FALSE(c->Commands().extract);
    for (int p = 1; p <= 4; ++p) EXPECT_EQ(c->StatusPanel(p), "");
}

TEST_F(ControllerTest, RequireProgramFile) {
    // A missing program produces one box that names its path. An existing file passes without
    // adding another box.
    EXPECT_FALSE(c->RequireProgramFile("/nowhere/jar32"));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "/nowhere/jar32 not found !");
    EXPECT_TRUE(c->RequireProgramFile(MakeFile("jar32")));
    EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST_F(ControllerTest, StatusTexts) {
    // The file count in panel 2 comes from the model's two rows, not from ShowTotals' arguments.
    // Empty arguments leave the labels with empty values, e.g. "Ratio : %".
    FakeRows() = {{"a", "", "1"}, {"b", "", "2"}};
    OpenConfirmed(MakeFile("t.zip"));
    c->selectedCount = [] { return 2; };
    c->ShowSelectedCount();
    EXPECT_EQ(c->StatusPanel(1), "Selected files : 2");
    c->ShowTotals("3", "50");
    EXPECT_EQ(c->StatusPanel(2), "File(s) : 2");
    EXPECT_EQ(c->StatusPanel(3), "Bytes : 3");
    EXPECT_EQ(c->StatusPanel(4), "Ratio : 50%");
    c->ShowTotals("", "");
    EXPECT_EQ(c->StatusPanel(3), "Bytes : ");
    EXPECT_EQ(c->StatusPanel(4), "Ratio : %");
}

TEST_F(ControllerTest, EscAsksPerKindAndReachesTheRightCancel) {
    // cancelConsoleRun returning false means no console program was found, so RAR and ACE go on to
    // their library stops. Every hook only records its name, so the table checks which ones a
    // confirmed Esc reaches.
    QStringList calls;
    c->cancels.cancelConsoleRun = [&] {
        calls << "console";
        return false;
    };
    c->cancels.rarStop = [&] { calls << "rar"; };
    c->cancels.aceCancel = [&] { calls << "ace"; };
    c->cancels.cabCancel = [&] { calls << "cab"; };
    c->cancels.sfvStop = [&] { calls << "sfv"; };
    c->cancels.operationCancel = [&] { calls << "operation"; };
    c->cancels.zipBusy = [] { return false; };
    c->cancels.zipCancel = [&] { calls << "zip"; };

    struct Case {
        TArchiveKind kind;
        int answer;
        QString question;
        QStringList calls;
    } cases[] = {
        {akJar, 0, "Cancel operation ?", {"console"}},
        {akHki, 1, "Cancel operation ?", {}},
        {akRar, 0, "Cancel operation ?", {"console", "rar"}},
        {akAce, 0, "Cancel operation ?", {"console", "ace"}},
        {akCab, 0, "Cancel operation ?", {"cab"}},
        {akSfv, 0, "Cancel operation ? ", {"sfv"}},
        {akZip, 0, "", {}},
        {akRkive, 0, "Cancel operation ?", {"console"}},
        {akSevenZip, 0, "Cancel operation ?", {"console"}},
        {akTar, 0, "Cancel operation ?", {"operation"}},
        {akLha, 1, "Cancel operation ?", {}},
        {akGzip, 0, "Cancel operation ?", {"operation"}},
    };
    c->SetBusy(false);  // an operation runs
    for (const Case& k : cases) {
        calls.clear();
        ui.boxes.clear();
        ui.answers = {k.answer};
        c->Session().ArchiveKind = k.kind;
        c->EscPressed();
        if (k.question.isEmpty()) {
            EXPECT_TRUE(ui.boxes.empty()) << int(k.kind);
        } else {
            ASSERT_EQ(ui.boxes.size(), 1u) << int(k.kind);
            EXPECT_EQ(ui.boxes[0].text, k.question);
            EXPECT_EQ(ui.boxes[0].kind, mkConfirmation);
            EXPECT_EQ(ui.boxes[0].buttons, unsigned(mbYesNo));
        }
        EXPECT_EQ(calls, k.calls) << int(k.kind);
    }
    // When the console program is found, the library is not stopped as well.
    c->cancels.cancelConsoleRun = [&] {
        calls << "console";
        return true;
    };
    calls.clear();
    ui.answers = {0};
    c->Session().ArchiveKind = akRar;
    c->EscPressed();
    EXPECT_EQ(calls, QStringList{"console"});
    // Nothing runs: no question.
    c->SetBusy(true);
    ui.boxes.clear();
    c->EscPressed();
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ControllerTest, ClosingDeletesWorkFilesAndOnlyEmptyFolders) {
    // TempFolder ends in a slash. The five ~j work files are removed, the empty tree view/a/b goes
    // entirely, and extract/keep survives because it holds a file.
    c->TempFolder = dir.filePath("work") + "/";
    for (const char* f : {"~jextr", "~jadd", "~jdel", "~jview", "~jcomment"}) MakeFile(QString("work/") + f);
    QDir().mkpath(dir.filePath("work/view/a/b"));
    MakeFile("work/extract/keep/user.txt");
    c->CleanUpOnClose();
    for (const char* f : {"~jextr", "~jadd", "~jdel", "~jview", "~jcomment"})
        EXPECT_FALSE(QFile::exists(dir.filePath(QString("work/") + f))) << f;
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("work/view")));
    EXPECT_TRUE(QFile::exists(dir.filePath("work/extract/keep/user.txt")));
}

TEST_F(ControllerTest, PrivateTempFolderIsPrivate) {
    // The folder lies under the fixture's tmp folder and grants no read or write to others and no
    // read to the group.
    const QString folder = PrivateTempDir();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.startsWith(dir.filePath("tmp")));
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);
    // A link planted where the folder should be is refused.
    QTemporaryDir elsewhere;
    const QString planted = dir.filePath("tmp2");
    QDir().mkpath(planted);
    qputenv("TMPDIR", QFile::encodeName(planted));
    // A link named pellora-<euid> inside the new TMPDIR points elsewhere, and the next call must
    // not return a path under the planted folder.
    QFile::link(elsewhere.path(), planted + QString("/pellora-%1").arg(geteuid()));
    const QString other = PrivateTempDir();
    EXPECT_FALSE(other.startsWith(planted)) << other.toStdString();
}

// A password belongs to its archive: closing forgets it, a re-read of the same archive keeps it.
TEST_F(ControllerTest, ClosingForgetsThePasswordAReReadKeepsIt) {
    c->SessionPassword = "secret";
    c->Session().KeepArchivePath = true;  // an operation re-reads the archive it changed
    // The first Close keeps the password and uses up KeepArchivePath, so the second Close clears
    // it.
    c->Close();
    EXPECT_EQ(c->SessionPassword, "secret");
    c->Close();
    EXPECT_TRUE(c->SessionPassword.isEmpty());
}

// While a lister runs, each time the window gets to handle its events the status bar says the
// archive is being read and how many rows are listed so far. A lister that stops without its
// totals leaves the true count, not the reading notice nor a shown progress bar.
TEST_F(ControllerTest, ListingShowsItsCountWhenTheWindowHandlesEvents) {
    struct Seen {
        QString activity, count;
    };
    // Each pump records panels 1 and 2 as the window would show them at that moment.
    std::vector<Seen> seen;
    c->SetLister(akZip, [this, &seen](ListerHost& host) {
        // Only the listing's own calls: Close, before it, handles events too.
        c->pumpEvents = [this, &seen] { seen.push_back({c->StatusPanel(1), c->StatusPanel(2)}); };
        // The progress maximum is 3, and one step is set after each of the first three rows.
        host.ShowProgress(3);
        for (int i = 1; i <= 3; ++i) {
            host.AddListEntry(QStringLiteral("f%1").arg(i), "", 0, "0%", "?", "", "1");
            host.SetProgress(i);
            QThread::msleep(35);  // longer than the window's time slice: this call pumps
            host.ProcessEvents();
        }
        // The fourth row comes after the last pump, so it appears only in the final count.
        host.AddListEntry(QStringLiteral("f4"), "", 0, "0%", "?", "", "1");
        // No totals, no standard end: as a lister that gave up half way.
    });
    OpenConfirmed(MakeFile("a.zip"));

    std::vector<QString> counts;
    for (const Seen& s : seen) {
        EXPECT_EQ(s.activity, "Read archive .....");
        counts.push_back(s.count);
    }
    // Three pumps, each after one more row, give counts 1 to 3. Afterwards panel 2 holds the true
    // count of 4, panel 1 is empty and the progress bar is hidden.
    EXPECT_EQ(counts, (std::vector<QString>{"File(s) : 1", "File(s) : 2", "File(s) : 3"}));
    EXPECT_EQ(c->StatusPanel(2), "File(s) : 4");
    EXPECT_EQ(c->StatusPanel(1), "");
    EXPECT_FALSE(c->ProgressVisible());
}
