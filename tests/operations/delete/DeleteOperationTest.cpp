// Deleting entries as the user drives it: the question, the names, the round trips through
// real tools, the console command lines of the fakes, passwords and failures.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "DeleteOperation.h"
#include "ZipMaster.h"
#include "session/Backends.h"
#include "session/ListerRegistry.h"
#include "session/MainController.h"
#include "settings/SettingsStore.h"
#include "support/Corpus.h"
#include "support/QStringPrinter.h"
#include "support/ScriptedUi.h"

using namespace pellora;

// Each test gets a fresh temporary folder, settings store, controller and DeleteOperation. The
// delete window is replaced by askDelete: it records the setup, returns the fixture's choice and
// puts the confirm question to the scripted UI.
class DeleteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // QCoreApplication keeps references to argc and argv for its lifetime, so they are static,
        // and it is created only once per process.
        static int argc = 1;
        static char arg0[] = PELLORA_BINARY_DIR "/tests/DeleteOperationTests";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        ASSERT_TRUE(dir.isValid());
        // TMPDIR points inside the test folder, so temporary files land where the password test
        // later scans.
        qputenv("TMPDIR", QFile::encodeName(Path("tmp")));
        QDir().mkpath(Path("tmp"));
        // The fakes write their command line to args.txt, which RecordedArguments reads back and
        // the locked-archive test expects to be absent.
        qputenv("PLR_FAKE_ARGS", QFile::encodeName(Path("args.txt")));
        store = std::make_unique<SettingsStore>(Path("machine"), Path("user"));
        c = std::make_unique<MainController>(ui, *store);
        RegisterListers(*c);
        c->TempFolder = Path("tmp") + "/";
        op = std::make_unique<DeleteOperation>(*c, c->Back());
        // The fake programs answer here; a test that needs the real 7za clears this folder.
        op->ProgramFolder = PELLORA_BINARY_DIR "/tests/fakes/deltest";
        op->askDelete = [this](const DeleteWindowSetup& setup, DeleteChoice& chosen,
                               const std::function<bool(const QString&)>& confirm) {
            setups.push_back(setup);
            // With windowConfirms false the window acts as Cancel and returns before the question,
            // so no box is shown.
            if (!windowConfirms) return false;  // Cancel
            // The scripted answer decides this; ui.answers = {1} makes it No.
            if (!confirm("Delete files ?")) return false;
            chosen = choice;
            return true;
        };
        // Delete() goes through the controller's operation slot, as a menu or key would.
        c->operations.del = [this] { op->deletearchiveClick(); };
        c->selectedRows = [this] { return selected; };
        c->selectedCount = [this] { return int(selected.size()); };
        c->showLastOutputWindow = [this] { ++lastOutputShown; };
        // Each request is counted, and the fixture's password is handed back.
        ui.onPassword = [this](pellora::PasswordQuery& query) {
            ++passwordAsked;
            query.password = password;
        };
    }
    // qputenv changes the whole process, so the variables are removed here to keep them from
    // leaking into later tests.
    void TearDown() override {
        qunsetenv("PLR_FAKE_ARGS");
        qunsetenv("PLR_FAKE_LISTING");
    }

    QString Path(const QString& rel) const { return dir.filePath(rel); }
    // Parent folders are made first, so paths like src/docs/a.txt can be written directly.
    void Write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray Read(const QString& path) {
        QFile f(path);
        // A missing file reads as empty, so absent outputs compare equal to QByteArray().
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList RecordedArguments() {
        // One argument per line; SkipEmptyParts drops the empty piece after the final newline.
        return QString::fromUtf8(Read(Path("args.txt"))).split('\n', Qt::SkipEmptyParts);
    }
    // Runs an external tool with merged output, waits up to 120 s, and records a failure on a
    // nonzero exit code, adding the output to the message.
    QByteArray Tool(const QString& program, const QStringList& args, const QString& cwd = QString()) {
        QProcess p;
        if (!cwd.isEmpty()) p.setWorkingDirectory(cwd);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        p.waitForFinished(120000);
        const QByteArray out = p.readAll();
        EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << out.toStdString();
        return out;
    }
    // The source files: a.txt at the top, docs/a.txt and docs/b.txt, keep.bin, x?.txt and xy.txt.
    void MakeSource() {
        QByteArray bin;
        // The bytes vary along the file; for example, i = 1 gives 7919 >> 3 = 989, whose low byte
        // is 221. That way a rewritten archive is checked on content that does not repeat
        // trivially.
        for (int i = 0; i < 50000; ++i) bin += char((i * 7919) >> 3);
        Write(Path("src/a.txt"), "top a\n");
        Write(Path("src/docs/a.txt"), "docs a\n");
        Write(Path("src/docs/b.txt"), "docs b\n");
        Write(Path("src/keep.bin"), bin);
        // A literal '?' in a name shows whether selected names are treated as patterns.
        Write(Path("src/x?.txt"), "question\n");
        Write(Path("src/xy.txt"), "xy\n");
        // A name without a dot separates 7-Zip's "*" from "*.*".
        Write(Path("src/noext"), "no extension\n");
    }
    void OpenArchive(const QString& path) {
        c->Session().ArchivePath = path;
        // The flag is set before Open; tests then check that the delete leaves it false.
        c->OperationConfirmed = true;
        c->Open();
    }
    int RowOf(const QString& folder, const QString& name) {
        // Both folder and name must match, so the top-level a.txt (folder "") is not confused with
        // docs/a.txt.
        for (int r = 0; r < c->Model().Count(); ++r)
            if (c->Model().Row(r).EntryDir == folder && c->Model().Row(r).EntryName == name) return r;
        // On no match the test is marked failed and -1 is returned.
        ADD_FAILURE() << "no row " << (folder + name).toStdString();
        return -1;
    }
    QStringList ListedNames() {
        QStringList names;
        // Folder and name are joined and sorted, so checks do not depend on the model's row order.
        for (int r = 0; r < c->Model().Count(); ++r) names << c->Model().Row(r).EntryDir + c->Model().Row(r).EntryName;
        names.sort();
        return names;
    }
    void Delete() {
        // Old boxes are cleared, so ui.Texts() shows only this delete's messages.
        ui.boxes.clear();
        c->operations.del();
    }

    QTemporaryDir dir;
    test::ScriptedUi ui;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainController> c;
    std::unique_ptr<DeleteOperation> op;
    // Row indexes that the controller reports as selected.
    QList<int> selected;
    // One entry per opening of the delete window.
    std::vector<DeleteWindowSetup> setups;
    // Copied into the window's result when it confirms.
    DeleteChoice choice;
    bool windowConfirms = true;
    QString password;
    int passwordAsked = 0;
    int lastOutputShown = 0;
};

TEST_F(DeleteTest, ZipSelectedEntriesGoAndTheRestStaysByteIdentical) {
    MakeSource();
    const QString zip = Path("z.zip");
    Tool("zip", {"-q", "-r", zip, "a.txt", "docs", "keep.bin", "x?.txt", "xy.txt", "noext"}, Path("src"));
    OpenArchive(zip);
    ASSERT_EQ(c->Session().ArchiveKind, akZip);
    // The top-level a.txt (not docs/a.txt), docs/b.txt and x?.txt (not xy.txt, though '?' matches it).
    selected = {RowOf("", "a.txt"), RowOf("docs/", "b.txt"), RowOf("", "x?.txt")};
    choice.files = DeleteFiles::Selected;
    Delete();
    EXPECT_EQ(ui.Texts(), QStringList{"Delete files ?"});
    // Top-level names carry a leading "/"; nested names keep their folder.
    EXPECT_EQ(op->LastNames(), (QStringList{"/a.txt", "docs/b.txt", "/x?.txt"}));
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0].selectedCount, 3);
    // The list shows the rest, and so does unzip.
    EXPECT_EQ(ListedNames(), (QStringList{"docs/a.txt", "keep.bin", "noext", "xy.txt"}));
    const QString listing = QString::fromUtf8(Tool("unzip", {"-Z1", zip}));
    QStringList names = listing.split('\n', Qt::SkipEmptyParts);
    names.sort();
    // unzip also lists the "docs/" folder entry, which is not a model row.
    EXPECT_EQ(names, (QStringList{"docs/", "docs/a.txt", "keep.bin", "noext", "xy.txt"}));
    EXPECT_EQ(Tool("unzip", {"-p", zip, "keep.bin"}), Read(Path("src/keep.bin")));
    EXPECT_EQ(Tool("unzip", {"-p", zip, "docs/a.txt"}), Read(Path("src/docs/a.txt")));
    // Tool fails the test if unzip's integrity check exits nonzero.
    Tool("unzip", {"-tq", zip});
    EXPECT_TRUE(c->Busy());
    EXPECT_TRUE(c->DropAccepted());
    EXPECT_FALSE(c->OperationConfirmed);
}

TEST_F(DeleteTest, ZipAllFilesAndWildcards) {
    MakeSource();
    const QString zip = Path("w.zip");
    Tool("zip", {"-q", "-r", zip, "a.txt", "docs", "keep.bin", "xy.txt"}, Path("src"));
    OpenArchive(zip);
    choice.files = DeleteFiles::Wildcards;
    // "*.txt" also removes docs/a.txt and docs/b.txt, so the pattern reaches subfolders and only
    // keep.bin stays.
    choice.wildcards = {"*.txt"};
    Delete();
    EXPECT_EQ(ListedNames(), QStringList{"keep.bin"});
    choice.files = DeleteFiles::All;
    Delete();
    EXPECT_EQ(c->Model().Count(), 0);
    // An emptied archive is still a valid ZIP.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("unzip", {"-l", zip});
    p.waitForFinished(60000);
    const QByteArray out = p.readAll();
    EXPECT_TRUE(out.contains("zipfile is empty")) << out.toStdString();
    EXPECT_EQ(QFileInfo(zip).size(), 22);  // the end record alone
}

TEST_F(DeleteTest, AnsweringNoOrCancellingLeavesTheArchiveUntouchedAndUnread) {
    MakeSource();
    const QString zip = Path("n.zip");
    Tool("zip", {"-q", zip, "a.txt", "keep.bin"}, Path("src"));
    OpenArchive(zip);
    const QByteArray before = Read(zip);
    selected = {0};
    choice.files = DeleteFiles::Selected;
    // The first Delete is answered No, and the second is cancelled in the window. Together they
    // must not change a byte or trigger a directory re-read, which the OnDirUpdate counter would
    // show.
    ui.answers = {1};  // No
    int reads = 0;
    c->Back().zip.OnDirUpdate = [&reads](TZipMaster&) { ++reads; };
    Delete();
    EXPECT_EQ(ui.Texts(), QStringList{"Delete files ?"});
    windowConfirms = false;
    Delete();
    EXPECT_EQ(Read(zip), before);
    EXPECT_EQ(reads, 0);
    EXPECT_TRUE(c->DropAccepted());
    EXPECT_FALSE(c->OperationConfirmed);
}

TEST_F(DeleteTest, ACancelledZipRewriteLeavesTheOriginal) {
    MakeSource();
    const QString zip = Path("c.zip");
    Tool("zip", {"-q", zip, "a.txt", "keep.bin", "xy.txt"}, Path("src"));
    OpenArchive(zip);
    const QByteArray before = Read(zip);
    selected = {0};
    choice.files = DeleteFiles::Selected;
    TZipMaster& z = c->Back().zip;
    // Cancelling at the first progress or total-size event stops the rewrite before it can replace
    // the file.
    z.OnProgress = [](TZipMaster& sender, int type, std::int64_t, const QString&) {
        if (type == ProgressUpdate || type == TotalSize2Process) sender.Cancel();
    };
    Delete();
    EXPECT_EQ(z.ErrCode(), ZipErrCancelled);
    EXPECT_EQ(Read(zip), before);
    // Nothing is left beside it.
    EXPECT_EQ(QDir(Path(".")).entryList({"c.zip*"}, QDir::Files), QStringList{"c.zip"});
}

TEST_F(DeleteTest, LhaSelectedEntriesGoThroughTheLibrary) {
    MakeSource();
    const QString lzh = Path("l.lzh");
    Tool("lha", {"a", lzh, "a.txt", "docs/a.txt", "docs/b.txt", "keep.bin"}, Path("src"));
    OpenArchive(lzh);
    ASSERT_EQ(c->Session().ArchiveKind, akLha);
    ASSERT_EQ(c->Model().Count(), 4);
    selected = {RowOf("", "a.txt"), RowOf("docs/", "b.txt")};
    choice.files = DeleteFiles::Selected;
    Delete();
    EXPECT_EQ(ui.Texts(), QStringList{"Delete files ?"});
    EXPECT_EQ(ListedNames(), (QStringList{"docs/a.txt", "keep.bin"}));
    // The library's own message is shown in the last output, here reporting two deletions.
    EXPECT_TRUE(c->LastOutput().join('\n').contains("2 file(s) deleted")) << c->LastOutput().join('\n').toStdString();
    const QString listing = QString::fromUtf8(Tool("lhasa", {"l", lzh}));
    EXPECT_TRUE(listing.contains("keep.bin"));
    EXPECT_TRUE(listing.contains("docs/a.txt"));
    EXPECT_FALSE(listing.contains("b.txt"));
    QDir().mkpath(Path("out"));
    // lhasa extracts into a separate folder, so the missing out/a.txt proves the entry is gone.
    Tool("lhasa", {"xq", lzh}, Path("out"));
    EXPECT_EQ(Read(Path("out/keep.bin")), Read(Path("src/keep.bin")));
    EXPECT_EQ(Read(Path("out/docs/a.txt")), Read(Path("src/docs/a.txt")));
    EXPECT_FALSE(QFileInfo::exists(Path("out/a.txt")));
}

TEST_F(DeleteTest, SevenZipThroughTheRealProgramAndAllFilesTakesNamesWithoutADot) {
    MakeSource();
    const QString archive = Path("s.7z");
    Tool("7za", {"a", "-bd", archive, "a.txt", "docs", "keep.bin", "noext"}, Path("src"));
    op->ProgramFolder.clear();  // the real 7za on PATH
    OpenArchive(archive);
    ASSERT_EQ(c->Session().ArchiveKind, akSevenZip);
    selected = {RowOf("docs/", "b.txt"), RowOf("", "a.txt")};
    choice.files = DeleteFiles::Selected;
    Delete();
    // The list file holds the names in selection order, CRLF-ended, with no leading "/" for
    // top-level names.
    EXPECT_EQ(Read(op->ListFile()), QByteArray("docs/b.txt\r\na.txt\r\n"));
    ASSERT_GE(op->LastArguments().size(), 5);
    // The real program is found on PATH, so its first argument is skipped; ASSERT_GE makes mid(1)
    // safe.
    EXPECT_EQ(op->LastArguments().mid(1), (QStringList{"d", "-y", archive, "@" + op->ListFile()}));
    EXPECT_EQ(ListedNames(), (QStringList{"docs/a.txt", "keep.bin", "noext"}));
    const QString listing = QString::fromUtf8(Tool("7za", {"l", "-ba", archive}));
    EXPECT_TRUE(listing.contains("keep.bin"));
    EXPECT_FALSE(listing.contains("b.txt"));
    QDir().mkpath(Path("out"));
    Tool("7za", {"x", "-bd", "-o" + Path("out"), archive});
    EXPECT_EQ(Read(Path("out/keep.bin")), Read(Path("src/keep.bin")));
    choice.files = DeleteFiles::All;
    selected.clear();
    // With All files, 7-Zip's "*" also removes noext; the model must end empty.
    Delete();
    EXPECT_EQ(c->Model().Count(), 0) << ListedNames().join(',').toStdString();
}

TEST_F(DeleteTest, JarFakeActsOnItsListAndTheChapterRangeTakesNoList) {
    // The listing fake in this folder reads the text below, pointed to by PLR_FAKE_LISTING, as the
    // archive's contents, including its chapter count.
    c->Prefs().Program().ArchiverDir = PELLORA_BINARY_DIR "/tests/fakes";  // the listing fake
    const QString jar = Path("five.j");
    Write(jar,
          "chapters 5\nfile 10|A|2026-01-02 10:00:00|a.txt\nfolder docs\\\nfile 20|A|2026-01-02 10:00:00|b.txt\n"
          "file 30|A|2026-01-02 10:00:00|c.txt\n");
    qputenv("PLR_FAKE_LISTING", QFile::encodeName(jar));
    OpenArchive(jar);
    ASSERT_EQ(c->Model().Count(), 3);
    ASSERT_EQ(c->Session().ChapterCount, 5);
    // JAR names its top level "\\": the list file gets the names as JAR lists them.
    selected = {RowOf("\\", "a.txt"), RowOf("docs\\", "c.txt")};
    choice.files = DeleteFiles::Selected;
    Delete();
    const QString program = op->ProgramFolder + "/jar32";
    EXPECT_EQ(Read(op->ListFile()), QByteArray("\\a.txt\r\ndocs\\c.txt\r\n"));
    EXPECT_EQ(op->LastArguments(), (QStringList{program, "d", "-y", jar, "!" + op->ListFile()}));
    EXPECT_EQ(op->LastCommandText(), program + "  d  -y  \"" + jar + "\"  !\"" + op->ListFile() + "\" ");
    // The window is told the chapter count and kind, so it can offer the chapter choices.
    EXPECT_EQ(setups.back().chapterCount, 5);
    EXPECT_EQ(setups.back().kind, akJar);
    EXPECT_EQ(ListedNames(), QStringList{"docs\\b.txt"});

    choice.chapters = DeleteChapters::Range;
    choice.firstChapter = 2;
    choice.lastChapter = 4;
    Delete();
    // A chapter range replaces the list file with "2-4" and uses "dc".
    EXPECT_EQ(op->LastArguments(), (QStringList{program, "dc", "-y", jar, "2-4"}));
    EXPECT_EQ(op->LastCommandText(), program + " dc  -y  \"" + jar + "\" 2-4");

    choice.chapters = DeleteChapters::Last;
    choice.files = DeleteFiles::All;
    selected.clear();
    Delete();
    // All files adds "*.*", and the list file is still passed, now empty.
    EXPECT_EQ(op->LastArguments(), (QStringList{program, "d", "-y", jar, "*.*", "!" + op->ListFile()}));
    EXPECT_EQ(Read(op->ListFile()), QByteArray());
    EXPECT_EQ(c->Model().Count(), 0);
}

TEST_F(DeleteTest, PasswordIsAskedBeforeTheWindowMaskedInLogsAndNeverStored) {
    // Runs only when both corpus archives are present; each is copied, so the corpus stays
    // unchanged.
    PELLORA_REQUIRE_CORPUS("rar/libarchive/rar5_compressed.rar", "ace/unace/onefile.ace");
    for (const char* file : {"rar/libarchive/rar5_compressed.rar", "ace/unace/onefile.ace"}) {
        SCOPED_TRACE(file);
        const QString archive = Path(QString("p.") + QFileInfo(file).suffix());
        Write(archive, Read(test::CorpusPath(file)));
        OpenArchive(archive);
        // The archive is forced to be protected, with no remembered password, so the operation
        // must ask.
        c->Session().Flags.PasswordProtected = true;
        c->SessionPassword.clear();
        password = "Pa55word";
        passwordAsked = 0;
        bool askedBeforeWindow = false;
        op->askDelete = [&](const DeleteWindowSetup&, DeleteChoice& chosen,
                            const std::function<bool(const QString&)>& confirm) {
            // Exactly one request before the window opens shows that the password came first.
            askedBeforeWindow = passwordAsked == 1;
            chosen.files = DeleteFiles::Selected;
            return confirm("Delete files ?");
        };
        selected = {0};
        Delete();
        EXPECT_TRUE(askedBeforeWindow);
        const QString name =
            c->Model().Count() > 0 ? c->Model().Row(0).EntryDir + c->Model().Row(0).EntryName : QString();
        const QString program = op->ProgramFolder + (archive.endsWith("rar") ? "/rar" : "/ace32");
        // The real argument carries the password, while the display text below masks it as
        // "-p***".
        EXPECT_EQ(op->LastArguments(), (QStringList{program, "d", "-y", "-pPa55word", archive, "@" + op->ListFile()}));
        EXPECT_EQ(op->LastCommandText(), program + " d  -y  -p*** \"" + archive + "\" @" + op->ListFile() + " ")
            << op->LastCommandText().toStdString();
        EXPECT_FALSE(c->LastOutput().join('\n').contains("Pa55word"));
        EXPECT_FALSE(Read(op->ListFile()).contains("Pa55word"));
        EXPECT_TRUE(c->LastOutput().join('\n').contains("fake: deleting"));
        (void)name;
    }
    // Nothing of it in the settings.
    c->SaveState({});
    QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (f.endsWith("args.txt")) continue;  // the fake's own record of its command line
        EXPECT_FALSE(Read(f).contains("Pa55word")) << f.toStdString();
    }
}

TEST_F(DeleteTest, ALockedArchiveOrAMissingProgramStopsBeforeTheWindow) {
    Write(Path("l.j"), "file 1|A|2026-01-02 10:00:00|x\n");
    c->Session().ArchivePath = Path("l.j");
    c->Session().ArchiveKind = akJar;
    // Locked and AutoLocked each stop the delete with the same message.
    c->Session().Flags.Locked = true;
    Delete();
    EXPECT_EQ(ui.Texts(), QStringList{"Locked Archive ! Can not make modifications !"});
    c->Session().Flags.Locked = false;
    c->Session().Flags.AutoLocked = true;
    Delete();
    EXPECT_EQ(ui.Texts(), QStringList{"Locked Archive ! Can not make modifications !"});
    c->Session().Flags.AutoLocked = false;
    // With both program folders pointing at a missing path and PATH narrowed, jar32 cannot be
    // found. PATH is restored at once, so the rest of the run is unaffected.
    op->ProgramFolder = Path("none");
    c->Prefs().Program().ArchiverDir = Path("none");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/usr/bin:/bin");
    Delete();
    qputenv("PATH", path);
    EXPECT_EQ(ui.Texts(), QStringList{Path("none") + "/jar32 not found !"});
    EXPECT_TRUE(setups.empty());
    // The fake never ran, so args.txt was never written.
    EXPECT_FALSE(QFileInfo::exists(Path("args.txt")));
}
