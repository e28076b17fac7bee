// Whole listings through the real process runner: the fake JAR, Rkive and HKI archivers and
// the real 7za on archives made here.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QMap>
#include <algorithm>
#include <cmath>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "ConsoleCapture.h"
#include "ConsoleListers.h"
#include "SharedConsole.h"
#include "support/QStringPrinter.h"
#include "support/RecordingListerHost.h"

using namespace pellora;
using pellora::test::RecordingListerHost;

namespace {

// This is the folder of the fake JAR, Rkive and HKI programs, given by the build as PLR_FAKES_DIR.
const QString kFakes = QStringLiteral(PLR_FAKES_DIR);

QString ReadAll(const QString& path) {
    QFile f(path);
    // A missing or unreadable file reads as an empty text, so RecordedArguments gives an empty
    // list when no fake ran.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class ConsoleListerRun : public ::testing::Test {
protected:
    // Each test gets its own temporary folder for the script, the argument record and the
    // archives.
    QTemporaryDir tmp;
    RecordingListerHost host;
    ConsoleListerContext ctx;
    // The flag is set true here and expected false after every listing, as ExpectUsableEnd checks.
    bool confirmed = true;
    // closed and emptyCommands count the context's CloseArchive and EnableEmptyArchiveCommands
    // calls.
    int closed = 0;
    int emptyCommands = 0;

    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // The fakes are found in their folder first. Tests that need a PATH lookup or a missing
        // program change this folder.
        ctx.Program.ArchiverDir = kFakes;
        // The context holds a pointer, so the lister's change to the flag is seen here.
        ctx.OperationConfirmed = &confirmed;
        ctx.CloseArchive = [this] { ++closed; };
        ctx.EnableEmptyArchiveCommands = [this] { ++emptyCommands; };
        // The fakes record their arguments in args.txt, one per line, and RecordedArguments reads
        // them back.
        qputenv("PLR_FAKE_ARGS", QFile::encodeName(Path("args.txt")));
    }
    void TearDown() override {
        // Both variables are removed so a later test starts without them.
        qunsetenv("PLR_FAKE_LISTING");
        qunsetenv("PLR_FAKE_ARGS");
    }

    QString Path(const QString& name) const { return tmp.path() + u'/' + name; }

    // The fake's listing and an archive file for it to open.
    void Fake(TArchiveKind kind, const QByteArray& script, const QString& archive = QStringLiteral("my archive.x")) {
        // The script goes to listing.txt, and PLR_FAKE_LISTING points the fake at it. The archive
        // is written empty, and the session names it and its kind.
        WriteAll(Path("listing.txt"), script);
        qputenv("PLR_FAKE_LISTING", QFile::encodeName(Path("listing.txt")));
        WriteAll(Path(archive), "");
        host.session.ArchivePath = Path(archive);
        host.session.ArchiveKind = kind;
    }

    QStringList RecordedArguments() const {
        // A final newline leaves an empty last item, which is removed. The list holds the
        // arguments after the program name.
        QStringList args = ReadAll(Path("args.txt")).split(u'\n');
        if (!args.isEmpty() && args.last().isEmpty()) args.removeLast();
        return args;
    }

    void List() { ListConsoleArchiveWith(ctx); }
    void ListConsoleArchiveWith(const ConsoleListerContext& c) {
        // The lister is chosen by the session's archive kind, and a kind without one fails the
        // test here.
        const ConsoleListerFunction lister = ConsoleListerFor(host.session.ArchiveKind);
        ASSERT_NE(lister, nullptr);
        lister(host, c);
    }

    // The state after every listing: window usable, Open's confirmation consumed.
    void ExpectUsableEnd() {
        // This is a fatal check, because front() and back() on an empty record would be undefined.
        // The first busy call must pass false and the last true.
        ASSERT_FALSE(host.busy.empty());
        EXPECT_FALSE(host.busy.front());
        EXPECT_TRUE(host.busy.back());
        EXPECT_FALSE(confirmed);
    }
};

// The fake script holds flag words, comment lines, the chapter count, and rows as
// size|attributes|date|name with an optional chapter range. It also holds a folder heading, total
// size|ratio text and the envelope signature.
const QByteArray kJarScript =
    "flags SECURED RECOVERY RECORDS\n"
    "comment First comment line\n"
    "comment Second comment line\n"
    "chapters 3\n"
    "file 123|A|2026-01-02 10:00:00|readme.txt\n"
    "folder docs\\old\\\n"
    "file 45|AR|2026-01-03 11:00:00|b.doc|2-3\n"
    "file 7||2026-01-03 11:00:00|c doc.txt\n"
    "total 175|0.4567   (1:2)\n"
    "envelope Signed by A. User\n";

TEST_F(ConsoleListerRun, JarListingThroughTheFake) {
    Fake(akJar, kJarScript);
    List();
    ASSERT_EQ(host.rows.size(), 3u);
    EXPECT_EQ(host.rows[0].name, QStringLiteral("readme.txt"));
    EXPECT_EQ(host.rows[0].dir, QStringLiteral("\\"));
    EXPECT_EQ(host.rows[0].size.trimmed(), QStringLiteral("123"));
    // Three chapters make the header a range, "1-3", so the first row has no chapter. b.doc then
    // names "2-3", which c doc.txt carries on.
    EXPECT_EQ(host.rows[0].ratio, QString());
    EXPECT_EQ(host.rows[1].name, QStringLiteral("b.doc"));
    EXPECT_EQ(host.rows[1].dir, QStringLiteral("docs\\old\\"));
    EXPECT_EQ(host.rows[1].ratio, QStringLiteral("2-3"));
    EXPECT_EQ(host.rows[1].attr.trimmed(), QStringLiteral("AR"));
    EXPECT_EQ(host.rows[1].dateText.trimmed(), QStringLiteral("2026-01-03 11:00:00"));
    EXPECT_EQ(host.rows[2].name, QStringLiteral("c doc.txt"));
    EXPECT_EQ(host.rows[2].ratio, QStringLiteral("2-3"));

    const ArchiveSession& s = host.session;
    EXPECT_TRUE(s.Flags.Secured);
    EXPECT_TRUE(s.Flags.HasRecoveryRecords);
    EXPECT_EQ(s.ChapterCount, 3);
    EXPECT_EQ(s.ChapterText, QStringLiteral("Chapter(s) :  1-3"));
    // For JAR the seventh column heading is "Chapter(s)", the column that shows the chapter text.
    EXPECT_EQ(host.columns.value(6).first, QStringLiteral("Chapter(s)"));
    // The contents pane lists the chapter line, the flags line, each comment line and the envelope
    // signature, in that order.
    EXPECT_EQ(host.contents, (QStringList{QStringLiteral("Chapter(s) :  1-3"),
                                          QStringLiteral("Archive flags : ") + ArchiveFlagsText(s.Flags),
                                          QStringLiteral("First comment line"), QStringLiteral("Second comment line"),
                                          QStringLiteral("Security Envelope signature : Signed by A. User")}));
    EXPECT_EQ(host.comment, (QStringList{QStringLiteral("First comment line"), QStringLiteral("Second comment line")}));
    EXPECT_EQ(host.totalsSize, QStringLiteral("175"));
    // The script's ratio 0.4567 is truncated to "45".
    EXPECT_EQ(host.totalsRatio, QStringLiteral("45"));
    EXPECT_EQ(host.caption, QStringLiteral("Pellora v1.94  ") + Path("my archive.x"));
    EXPECT_EQ(host.status[1], QStringLiteral("Read archive ....."));
    // One call with true offers the full command set. Drops are turned off at the start and on
    // again at the end.
    EXPECT_EQ(host.commands, std::vector<bool>{true});
    EXPECT_EQ(host.drops, (std::vector<bool>{false, true}));
    EXPECT_TRUE(host.ui.boxes.empty());
    EXPECT_EQ(closed, 0);
    EXPECT_FALSE(host.lastOutput.isEmpty());
    ExpectUsableEnd();
}

// Skipping the envelope test adds "-he" as the last argument. The fake then prints no envelope,
// yet rows and totals are still read.
TEST_F(ConsoleListerRun, SkippedEnvelopeTestAsksNoEnvelope) {
    Fake(akJar, kJarScript);
    ctx.Program.SkipEnvelopeTest = true;
    List();
    EXPECT_EQ(RecordedArguments().last(), QStringLiteral("-he"));
    EXPECT_EQ(host.rows.size(), 3u);
    EXPECT_FALSE(host.contents.last().startsWith(QStringLiteral("Security Envelope")));
    EXPECT_EQ(host.totalsSize, QStringLiteral("175"));
}

// The password reaches JAR and Rkive as one argument; HKI and 7-Zip never get it; the archive
// path arrives whole whatever it holds.
TEST_F(ConsoleListerRun, CommandLinesReachTheProgram) {
    // The archive name holds quotes, a semicolon and "$(x)", and the password holds a blank and a
    // quote. Each must arrive as one unchanged argument.
    struct Case {
        TArchiveKind kind;
        QByteArray script;
        QStringList expected;  // %A = archive path
    };
    const QByteArray file = "file 5|A|2026-01-02 10:00:00|a.txt|1\n";
    const std::vector<Case> cases = {
        {akJar, "password pa ss\"word\n" + file, {"l", "-jb1-", "-gpa ss\"word", "%A"}},
        {akRkive, "password pa ss\"word\n" + file, {"-v", "-y", "-Ppa ss\"word", "%A"}},
        {akHki, file, {"l", "%A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        // Each case starts from a fresh host and a set confirmation, since the previous listing
        // cleared it.
        host = RecordingListerHost{};
        confirmed = true;
        Fake(c.kind, c.script, QStringLiteral("a \"quoted\" name; $(x).arc"));
        ctx.SessionPassword = QStringLiteral("pa ss\"word");
        List();
        QStringList expected = c.expected;
        expected.replaceInStrings(QStringLiteral("%A"), host.session.ArchivePath);
        EXPECT_EQ(RecordedArguments(), expected);
        EXPECT_EQ(host.rows.size(), 1u);
        EXPECT_TRUE(host.ui.boxes.empty()) << host.ui.Texts().join(u'|').toStdString();
        // The captured output must hold no part of the password.
        for (const QString& line : host.lastOutput) EXPECT_FALSE(line.contains(QStringLiteral("ss\"word")));
    }
}

// The main window's own runner and output handler, as Open passes them: the password reaches
// the program but none of the runner's texts, the runner is left as it was found, and the
// window gets the log and the progress bar.
TEST_F(ConsoleListerRun, WindowConsoleNeverShowsThePassword) {
    SharedConsole console;
    QStringList boxes, windowLog;
    // The sinks stand in for the window: the archive kind, the message boxes and the log handed
    // over at the end.
    console.sinks.kind = [] { return akJar; };
    console.sinks.messageBox = [&](const QString& text, int, unsigned) {
        boxes << text;
        return 0;
    };
    console.sinks.lastOutput = [&](const ConsoleLines& log) { windowLog = log.toStringList(); };
    QStringList debug;
    // OnDebug collects every text the runner reports, the command line among them.
    console.runjar.OnDebug = [&](TRunProcess*, const QString& msg) { debug << msg; };
    ctx.Console = &console;
    ctx.SessionPassword = QStringLiteral("s3cr3t word");
    Fake(akJar, "password s3cr3t word\nfile 5|A|2026-01-02 10:00:00|a.txt\nfile 7|A|2026-01-02 10:00:00|b.txt\n");
    List();
    // The fake receives the real password as the third argument, after "l" and "-jb1-".
    EXPECT_EQ(RecordedArguments().at(2), QStringLiteral("-gs3cr3t word"));
    ASSERT_EQ(host.rows.size(), 2u);
    ASSERT_FALSE(debug.isEmpty());
    bool commandShown = false;
    for (const QString& line : debug) {
        EXPECT_FALSE(line.contains(QStringLiteral("s3cr3t"))) << line.toStdString();
        // The command line appears in the debug texts with the password replaced by "***".
        commandShown |= line.contains(QStringLiteral("-g*** "));
    }
    EXPECT_TRUE(commandShown);
    // The shared runner's argument vector and mask texts are empty again after the run.
    EXPECT_TRUE(console.runjar.ArgumentVector.isEmpty());
    EXPECT_TRUE(console.runjar.MaskTexts.isEmpty());
    EXPECT_TRUE(console.Capture().RedirectLines().isEmpty());  // emptied at the end of the listing
    // The log handed to the window equals the capture's last output and still holds the row names.
    EXPECT_EQ(windowLog, console.Capture().LastOutput().toStringList());
    EXPECT_TRUE(windowLog.join(u'\n').contains(QStringLiteral("b.txt")));
    EXPECT_TRUE(boxes.isEmpty());
    // The bar was shown for the rows, reached their count and is hidden again.
    EXPECT_EQ(host.progressMaximum, 2);
    EXPECT_EQ(host.progressPositions.back(), 2);
    EXPECT_FALSE(host.progressVisible);
}

// Open's lister shape takes its context from the provider the window sets.
TEST_F(ConsoleListerRun, ProviderSuppliesTheContext) {
    int provided = 0;
    // The provider checks that it receives this host and returns the fixture's context.
    SetConsoleListerContextProvider([&](ListerHost& h) {
        ++provided;
        EXPECT_EQ(&h, &host);
        return ctx;
    });
    Fake(akHki, "file 5|1||a.txt|\n");
    ListConsoleArchive(host);
    // The provider captures this test's locals by reference, so it is cleared before they go out
    // of scope.
    SetConsoleListerContextProvider({});
    // ListConsoleArchive asked the provider exactly once.
    EXPECT_EQ(provided, 1);
    EXPECT_EQ(host.rows.size(), 1u);
    ExpectUsableEnd();
}

TEST_F(ConsoleListerRun, MissingProgramIsReportedBeforeAnyRun) {
    const QByteArray oldPath = qgetenv("PATH");
    // PATH points at a folder that does not exist, so the lookup fails there too.
    qputenv("PATH", QFile::encodeName(Path("nowhere")));
    const QString emptyDir = Path("archivers");
    QDir().mkpath(emptyDir);
    // The folder is given with a trailing slash, yet the message joins it to the program name with
    // a single one.
    ctx.Program.ArchiverDir = emptyDir + u'/';
    for (TArchiveKind kind : {akJar, akRkive, akHki}) {
        host = RecordingListerHost{};
        Fake(kind, "");
        List();
        const QString program = kind == akJar     ? QStringLiteral("jar32")
                                : kind == akRkive ? QStringLiteral("rkive")
                                                  : QStringLiteral("unhki");
        EXPECT_EQ(host.ui.Texts(), QStringList{emptyDir + u'/' + program + QStringLiteral(" not found !")});
        EXPECT_TRUE(host.rows.empty());
        // The program is missing, so nothing ran and the window was never made busy.
        EXPECT_TRUE(host.busy.empty());
    }
    host = RecordingListerHost{};
    // 7-Zip is looked up in SevenZipDir rather than in the archivers' folder.
    ctx.SevenZipDir = emptyDir;
    Fake(akSevenZip, "");
    List();
    EXPECT_EQ(host.ui.Texts(), QStringList{emptyDir + QStringLiteral("/7za not found !")});
    // PATH is put back after all four kinds.
    qputenv("PATH", oldPath);
}

TEST_F(ConsoleListerRun, ProgramThatCannotStartIsReported) {
    const QString dir = Path("broken");
    QDir().mkpath(dir);
    // The file is marked executable for its owner but is not a program, so starting it fails.
    WriteAll(dir + QStringLiteral("/unhki"), QByteArray("\x7f"
                                                        "ELF garbage, not a program"));
    QFile::setPermissions(dir + QStringLiteral("/unhki"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ctx.Program.ArchiverDir = dir;
    Fake(akHki, "file 5|1||a.txt|\n");
    List();
    // A failed start is reported with the same text as a missing program. Unlike that case, the
    // window was made busy and is usable again.
    EXPECT_EQ(host.ui.Texts(), QStringList{dir + QStringLiteral("/unhki not found !")});
    EXPECT_TRUE(host.rows.empty());
    ExpectUsableEnd();
}

TEST_F(ConsoleListerRun, ProgramFoundOnPathWhenTheFolderLacksIt) {
    const QByteArray oldPath = qgetenv("PATH");
    // Only PATH holds the fakes; the archivers' folder does not exist.
    qputenv("PATH", QFile::encodeName(kFakes));
    ctx.Program.ArchiverDir = Path("empty");
    Fake(akHki, "file 5|1|2|a.txt|docs/\n");
    List();
    // PATH is restored before the assertions, because a failing ASSERT ends the test at once.
    qputenv("PATH", oldPath);
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.rows[0].dir, QStringLiteral("docs/"));
}

TEST_F(ConsoleListerRun, EncryptedJarWithTheInternationalEditionIsClosed) {
    Fake(akJar, "flags ENCRYPTED\nfile 5|A|2026-01-02 10:00:00|a.txt\n");
    // With the context as set up, the international edition is on, so an ENCRYPTED flag refuses
    // the listing and closes the archive.
    List();
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(host.rows.empty());
    EXPECT_EQ(host.ui.Texts(),
              QStringList{QStringLiteral("You can not use this archive with the internationl version !")});
    ExpectUsableEnd();

    host = RecordingListerHost{};
    closed = 0;
    // With the full edition, the same archive lists its row and keeps EncryptedEntries.
    ctx.Program.JarInternationalEdition = false;
    Fake(akJar, "flags ENCRYPTED\nfile 5|A|2026-01-02 10:00:00|a.txt\n");
    List();
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(host.rows.size(), 1u);
    EXPECT_TRUE(host.session.Flags.EncryptedEntries);
}

TEST_F(ConsoleListerRun, EmptyJarOffersOnlyAddAndClose) {
    // A script with only a comment gives no rows. The lister then offers the reduced command set,
    // calls EnableEmptyArchiveCommands once, shows empty totals and still accepts drops.
    Fake(akJar, "comment Nothing in here\n");
    List();
    EXPECT_TRUE(host.rows.empty());
    EXPECT_EQ(host.commands, std::vector<bool>{false});
    EXPECT_EQ(emptyCommands, 1);
    EXPECT_TRUE(host.totalsShown);
    EXPECT_EQ(host.totalsSize, QString());
    EXPECT_TRUE(host.dropAccepted);
    EXPECT_EQ(host.comment, QStringList{QStringLiteral("Nothing in here")});
    EXPECT_EQ(closed, 0);
    ExpectUsableEnd();
}

TEST_F(ConsoleListerRun, ErrorLineClosesTheArchive) {
    // The fake expects the password "right" and the session gives "wrong", so the fake prints an
    // error line. The lister shows it after "Message : ", closes the archive and lists nothing.
    Fake(akJar, "password right\nfile 5|A|2026-01-02 10:00:00|a.txt\n");
    ctx.SessionPassword = QStringLiteral("wrong");
    List();
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(host.rows.empty());
    EXPECT_EQ(host.ui.Texts(), QStringList{QStringLiteral("Message : ERROR: wrong password")});
    EXPECT_TRUE(host.lastOutput.contains(QStringLiteral("ERROR: wrong password")));
    ExpectUsableEnd();
}

// Error words inside entry names are names, not messages.
TEST_F(ConsoleListerRun, ErrorWordsInNamesDoNotCloseTheArchive) {
    Fake(akJar, "file 5|A|2026-01-02 10:00:00|error.log\nfile 6|A|2026-01-02 10:00:00|ErrorReport.txt\n");
    List();
    EXPECT_EQ(closed, 0);
    ASSERT_EQ(host.rows.size(), 2u);
    EXPECT_EQ(host.rows[0].name, QStringLiteral("error.log"));
}

TEST_F(ConsoleListerRun, OutputWithoutMarkersEndsAsAnEmptyArchive) {
    // Each script begins with "raw", and the rest has no complete listing frame. It holds stray
    // words, raw high and control bytes, a lone "Analyzing" or "Name", and 100000-byte lines.
    const std::vector<std::pair<TArchiveKind, QByteArray>> cases = {
        {akJar, "raw\n"},
        {akJar, "raw\nsome\nrandom text\n\x01\x02\xff\xfe garbage\n"},
        {akJar, "raw\nAnalyzing\n"},
        {akRkive, "raw\n"},
        {akRkive, "raw\nName\n"},
        {akHki, "raw\njust one line\n"},
        {akJar, "raw\n" + QByteArray(100000, 'x') + "Analyzing " + QByteArray(100000, '<') + "\n"},
        {akRkive, "raw\nName\n" + QByteArray(100000, '/') + "\n"},
    };
    for (const auto& [kind, script] : cases) {
        // Only the first 80 bytes go into the trace, since some scripts run to 100000.
        SCOPED_TRACE(script.left(80).toStdString());
        host = RecordingListerHost{};
        confirmed = true;
        emptyCommands = 0;
        Fake(kind, script);
        List();
        EXPECT_TRUE(host.rows.empty());
        EXPECT_EQ(closed, 0);
        // A command set is still chosen, as for an empty archive.
        ASSERT_FALSE(host.commands.empty());
        ExpectUsableEnd();
    }
}

TEST_F(ConsoleListerRun, RkiveListingThroughTheFake) {
    // The second path is longer than the 35-character name column, so only
    // "a/very/long/folder/name/that/is/cut" is seen.
    Fake(akRkive,
         "file 1234|600|2026-01-02 10:00|docs/readme.txt|48\n"
         "file 7|7|2026-01-03 11:00|a/very/long/folder/name/that/is/cut/here.txt|100\n"
         "total 1241|49\n");
    List();
    ASSERT_EQ(host.rows.size(), 2u);
    EXPECT_EQ(host.rows[0].dir, QStringLiteral("docs/"));
    EXPECT_EQ(host.rows[0].name, QStringLiteral("readme.txt"));
    EXPECT_EQ(host.rows[0].size.trimmed(), QStringLiteral("1234"));
    EXPECT_EQ(host.rows[0].ratio.trimmed(), QStringLiteral("48"));
    EXPECT_EQ(host.rows[0].dateText, QStringLiteral("2026-01-02 10:00"));
    EXPECT_EQ(host.rows[1].dir, QStringLiteral("a/very/long/folder/name/that/is/"));
    EXPECT_EQ(host.rows[1].name, QStringLiteral("cut"));
    EXPECT_EQ(host.totalsSize.trimmed(), QStringLiteral("1241"));
    EXPECT_EQ(host.totalsRatio.trimmed(), QStringLiteral("49"));
    // The chapter count for an Rkive listing is 1.
    EXPECT_EQ(host.session.ChapterCount, 1);
    EXPECT_FALSE(host.dropAccepted);  // Rkive archives take no drops
    ExpectUsableEnd();
}

TEST_F(ConsoleListerRun, HkiListingThroughTheFake) {
    Fake(akHki, "file 1234|600||readme.txt|docs\\\nfile 7|7||top.bin|\n");
    List();
    ASSERT_EQ(host.rows.size(), 2u);
    EXPECT_EQ(host.rows[0].name, QStringLiteral("readme.txt"));
    EXPECT_EQ(host.rows[0].size, QStringLiteral("1234"));
    EXPECT_EQ(host.rows[0].dir, QStringLiteral("docs\\"));
    EXPECT_EQ(host.rows[1].dir, QString());
    // HKI gives no totals, so the totals row is shown with an empty size.
    EXPECT_EQ(host.totalsSize, QString());
    EXPECT_TRUE(host.totalsShown);
    EXPECT_FALSE(host.dropAccepted);
    ExpectUsableEnd();
}

// ---- 7-Zip: the real 7za -----------------------------------------------------------------

class ConsoleListerSevenZip : public ConsoleListerRun {
protected:
    void SetUp() override {
        ConsoleListerRun::SetUp();
        // The source tree has four files: a 6-byte "a file.txt", an empty file, a 2-byte sub/c.txt
        // and 5000 bytes in sub/deep/b.bin. The archive therefore also holds the folders sub and
        // sub/deep.
        const QString src = Path("src");
        QDir().mkpath(src + QStringLiteral("/sub/deep"));
        WriteAll(src + QStringLiteral("/a file.txt"), "hello\n");
        WriteAll(src + QStringLiteral("/empty"), "");
        WriteAll(src + QStringLiteral("/sub/c.txt"), "x\n");
        WriteAll(src + QStringLiteral("/sub/deep/b.bin"), QByteArray(5000, 'b'));
    }

    void MakeArchive(const QString& name, const QStringList& switches) {
        QProcess p;
        // 7za runs from the source folder, so entries are stored relative to it. A failing run
        // stops the test and prints 7za's output.
        p.setWorkingDirectory(Path("src"));
        p.setProgram(QStringLiteral("7za"));
        p.setArguments(
            QStringList{QStringLiteral("a"), QStringLiteral("-bd")} + switches +
            QStringList{Path(name), QStringLiteral("a file.txt"), QStringLiteral("empty"), QStringLiteral("sub")});
        p.start();
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
        host.session.ArchivePath = Path(name);
        host.session.ArchiveKind = akSevenZip;
    }

    // `attr`: the attributes 7za shows for every file of this archive.
    void ExpectAllFiles(const QString& attr = QStringLiteral("....A")) {
        QStringList got;
        // Each row becomes folder|name|size|attributes, and the sorted lists are compared. Row
        // order is not checked, and any folder row would show up as an extra entry.
        for (const auto& r : host.rows) got << r.dir + u'|' + r.name + u'|' + r.size + u'|' + r.attr;
        got.sort();
        QStringList expected{QStringLiteral("|a file.txt|6|"), QStringLiteral("|empty|0|"),
                             QStringLiteral("sub/deep/|b.bin|5000|"), QStringLiteral("sub/|c.txt|2|")};
        for (QString& e : expected) e += attr;
        expected.sort();
        EXPECT_EQ(got, expected);
        ExpectAsSevenZipReportsIt();
    }

    // Dates, ratios and totals against 7za's own technical listing ("l -slt"): the date of each
    // file in the list's one form, the ratio of its solid block (or of the file itself), and
    // the totals of sizes and packed sizes.
    void ExpectAsSevenZipReportsIt() {
        QProcess p;
        // 7za's technical listing prints one "Key = value" line per property of each entry.
        QStringList args{QStringLiteral("l"), QStringLiteral("-slt")};
        // The session password is passed too when set, so a password-protected archive can be
        // read.
        if (!ctx.SessionPassword.isEmpty()) args << QStringLiteral("-p") + ctx.SessionPassword;
        p.start(QStringLiteral("7za"), args << host.session.ArchivePath);
        ASSERT_TRUE(p.waitForFinished(60000));
        struct Item {
            QString path, modified, block;
            quint64 size = 0, packed = 0;
            bool folder = false;
        };
        std::vector<Item> items;
        bool inEntries = false;
        for (const QString& raw : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
            const QString line = raw.trimmed();
            // Entries start after the first dashed line, so property lines before it, such as the
            // archive's own Path, make no item.
            if (line.startsWith(QLatin1String("----------"))) inEntries = true;
            if (!inEntries) continue;
            // Each "Path = " line opens a new item, and the properties after it fill that item.
            if (line.startsWith(QLatin1String("Path = "))) items.push_back({line.mid(7)});
            if (items.empty()) continue;
            Item& it = items.back();
            if (line.startsWith(QLatin1String("Size = "))) it.size = line.mid(7).toULongLong();
            if (line.startsWith(QLatin1String("Packed Size = "))) it.packed = line.mid(14).toULongLong();
            // Only the 19 characters that the date format below reads are kept.
            if (line.startsWith(QLatin1String("Modified = "))) it.modified = line.mid(11, 19);
            if (line.startsWith(QLatin1String("Block = "))) it.block = line.mid(8);
            // A folder is known by a D attribute or "Folder = +". Folders are left out of every
            // sum and check below.
            if (line.startsWith(QLatin1String("Attributes = D")) || line == QLatin1String("Folder = +"))
                it.folder = true;
        }
        // Packed and unpacked sizes are summed per solid block; a file without a Block line stands
        // alone.
        QMap<QString, std::pair<quint64, quint64>> blocks;  // block -> packed, size
        quint64 size = 0, packed = 0;
        for (const Item& it : items) {
            if (it.folder) continue;
            size += it.size;
            packed += it.packed;
            if (!it.block.isEmpty()) {
                blocks[it.block].first += it.packed;
                blocks[it.block].second += it.size;
            }
        }
        int checked = 0;
        for (const Item& it : items) {
            if (it.folder) continue;
            const auto row = std::find_if(host.rows.begin(), host.rows.end(),
                                          [&](const auto& r) { return r.dir + r.name == it.path; });
            ASSERT_NE(row, host.rows.end()) << it.path.toStdString();
            SCOPED_TRACE(it.path.toStdString());
            const QDateTime when = QDateTime::fromString(it.modified, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            ASSERT_TRUE(when.isValid()) << it.modified.toStdString();
            const quint32 dos = quint32(when.date().year() - 1980) << 25 | quint32(when.date().month()) << 21 |
                                quint32(when.date().day()) << 16 | quint32(when.time().hour()) << 11 |
                                quint32(when.time().minute()) << 5 | quint32(when.time().second() / 2);
            EXPECT_EQ(row->dateText, DosDateTimeText(dos));
            EXPECT_EQ(quint32(row->date), dos);
            // The ratio is the block's packed sum over its size sum, or the file's own sizes when
            // it has no block, rounded to the nearest percent. For example, 6 packed of 13 bytes
            // gives 46%, and an empty file shows 0%.
            const auto [p2, s2] = it.block.isEmpty() ? std::make_pair(it.packed, it.size) : blocks[it.block];
            const QString ratio = it.size == 0 ? QStringLiteral("0%")
                                               : QString::number(std::llround(double(p2) / double(s2) * 100.0)) + u'%';
            EXPECT_EQ(row->ratio, ratio);
            ++checked;
        }
        // The number of files checked equals the number of rows, so the list holds no extra
        // entries.
        EXPECT_EQ(checked, int(host.rows.size()));
        EXPECT_EQ(host.totalsSize, QString::number(size));
        // The total ratio is the packed sum over the size sum, rounded and shown without a percent
        // sign.
        EXPECT_EQ(host.totalsRatio, QString::number(std::llround(double(packed) / double(size) * 100.0)));
    }
};

TEST_F(ConsoleListerSevenZip, FilesWithTheirFoldersAndNoFolderRows) {
    // With no extra switches, 7za makes a solid 7z archive.
    MakeArchive(QStringLiteral("t.7z"), {});
    List();
    ExpectAllFiles();
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(host.ui.boxes.empty()) << host.ui.Texts().join(u'|').toStdString();
    EXPECT_EQ(host.commands, std::vector<bool>{true});
    EXPECT_TRUE(host.dropAccepted);
    ExpectUsableEnd();
}

// The output handler reports the line (its words match anywhere), but a name is no failure:
// the archive stays open with every entry.
TEST_F(ConsoleListerSevenZip, ErrorWordsInNamesDoNotCloseTheArchive) {
    // Only error.log and the sub tree go in, so the three files are error.log, sub/c.txt and
    // sub/deep/b.bin.
    WriteAll(Path("src/error.log"), "not an error\n");
    QProcess p;
    p.setWorkingDirectory(Path("src"));
    p.start(QStringLiteral("7za"), {QStringLiteral("a"), QStringLiteral("-bd"), Path("e.7z"),
                                    QStringLiteral("error.log"), QStringLiteral("sub")});
    ASSERT_TRUE(p.waitForFinished(60000));
    host.session.ArchivePath = Path("e.7z");
    host.session.ArchiveKind = akSevenZip;
    List();
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(host.rows.size(), 3u);
    EXPECT_EQ(host.commands, std::vector<bool>{true});
    ExpectUsableEnd();
}

TEST_F(ConsoleListerSevenZip, NonSolidArchiveHasARatioPerFile) {
    // A 20000-byte file is added, and -ms=off stores each file apart, so every file has its own
    // ratio; five files make five rows.
    WriteAll(Path("src/sub/more.txt"), QByteArray(20000, 'm'));
    MakeArchive(QStringLiteral("ns.7z"), {QStringLiteral("-ms=off")});
    List();
    ExpectAsSevenZipReportsIt();
    EXPECT_EQ(host.rows.size(), 5u);
}

TEST_F(ConsoleListerSevenZip, ZipMadeBy7za) {
    MakeArchive(QStringLiteral("t.zip"), {});
    List();
    ExpectAllFiles(QStringLiteral("....."));
}

TEST_F(ConsoleListerSevenZip, PasswordProtectedEntriesStillList) {
    // -psecret encrypts the data but leaves the names readable. With the session password, every
    // file lists as before.
    MakeArchive(QStringLiteral("p.7z"), {QStringLiteral("-psecret")});
    ctx.SessionPassword = QStringLiteral("secret");
    List();
    ExpectAllFiles();
    EXPECT_EQ(closed, 0);
}

// Without the names there is nothing to list; the run ends at once (no console to answer the
// password question), the flags say why and the window is usable.
TEST_F(ConsoleListerSevenZip, EncryptedHeadersGiveAnEmptyListNotAHang) {
    // -mhe=on also encrypts the names, and no session password is given.
    MakeArchive(QStringLiteral("h.7z"), {QStringLiteral("-psecret"), QStringLiteral("-mhe=on")});
    List();
    EXPECT_TRUE(host.rows.empty());
    EXPECT_FALSE(host.lastOutput.isEmpty());
    EXPECT_TRUE(host.session.Flags.EncryptedHeaders);
    EXPECT_TRUE(host.session.Flags.PasswordProtected);
    EXPECT_EQ(host.contents, QStringList{QStringLiteral("Archive flags :   PROTECTED  ENCRYPTED CONTENT")});
    EXPECT_EQ(host.commands, std::vector<bool>{false});  // only Add and Close
    EXPECT_EQ(emptyCommands, 1);
    ExpectUsableEnd();
}

TEST_F(ConsoleListerSevenZip, NotAnArchiveClosesIt) {
    // These fourteen bytes, the literal's full length, are not an archive 7za can read, so the
    // lister closes it.
    WriteAll(Path("bad.7z"), QByteArray("7z\xbc\xaf\x27\x1c garbage", 14));
    host.session.ArchivePath = Path("bad.7z");
    host.session.ArchiveKind = akSevenZip;
    List();
    EXPECT_TRUE(host.rows.empty());
    EXPECT_EQ(closed, 1);
    ExpectUsableEnd();
}

}  // namespace
