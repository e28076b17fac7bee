// Test on every kind that holds data: an intact archive is reported OK, one with a changed
// byte or a cut end never is; the console kinds get their command lines; HKI says it cannot.
#include "TestFixture.h"

#include <functional>

#include "SharedConsole.h"
#include "kinds/KindTable.h"

using namespace pellora;

namespace {

// The box an intact archive gives for every kind unless its case sets another.
const QString kOk = "Archive is OK";

// One kind in the main round trip: how to build an intact archive, the box it must give, and which
// byte to change in the copy.
struct KindCase {
    const char* name;
    std::function<QString(TestOpFixture&)> make;  // the intact archive; empty: skip
    QString intactBox = kOk;
    qint64 changeAt = -1;  // the byte that is changed (negative: the middle)
};

}  // namespace

// Pack builds the three source files and runs the packer in "src" so the names inside the archive
// are relative. The path is returned even if the tool failed; the caller's existence check then
// stops the case.
class TestKinds : public TestOpFixture {
public:
    QString Pack(const QString& program, const QStringList& args, const QString& archive) {
        MakeSource();
        EXPECT_TRUE(Tool(program, args, Path("src")));
        return archive;
    }
};

TEST_F(TestKinds, IntactIsOkAndAChangedByteOrACutEndIsDamaged) {
    // ACE and RAR come from the corpus, while the other kinds are built with tools that must be
    // installed.
    PELLORA_REQUIRE_CORPUS("ace/unace/onefile.ace", "rar/libarchive/rar5_compressed.rar");
    const KindCase cases[] = {
        {"zip",
         [](TestOpFixture& f) {
             // The make functions receive the base fixture; the object here is a TestKinds, which
             // is what gives access to Pack.
             return static_cast<TestKinds&>(f).Pack("zip", {"-q", "-r", f.Path("k.zip"), "a.txt", "big.bin", "sub"},
                                                    f.Path("k.zip"));
         }},
        {"lzh",
         [](TestOpFixture& f) {
             return static_cast<TestKinds&>(f).Pack("lha", {"a", f.Path("k.lzh"), "a.txt", "big.bin", "sub/c.txt"},
                                                    f.Path("k.lzh"));
         }},
        {"arj",
         [](TestOpFixture& f) {
             return static_cast<TestKinds&>(f).Pack("arj", {"a", "-y", f.Path("k.arj"), "a.txt", "big.bin"},
                                                    f.Path("k.arj"));
         }},
        // TAR keeps no checksum of its data: the changed byte is in the first header.
        {"tar",
         [](TestOpFixture& f) {
             return static_cast<TestKinds&>(f).Pack("bsdtar", {"-cf", f.Path("k.tar"), "a.txt", "big.bin", "sub"},
                                                    f.Path("k.tar"));
         },
         kOk, 150},
        {"cab",
         [](TestOpFixture& f) {
             return static_cast<TestKinds&>(f).Pack("gcab", {"-c", "-z", f.Path("k.cab"), "a.txt", "big.bin"},
                                                    f.Path("k.cab"));
         }},
        {"gz",
         [](TestOpFixture& f) {
             // gzip, bzip2 and uuencode each encode only big.bin and write to standard output,
             // which is redirected into the archive file.
             static_cast<TestKinds&>(f).MakeSource();
             QProcess p;
             p.setStandardOutputFile(f.Path("big.bin.gz"));
             p.start("gzip", {"-c", f.Path("src/big.bin")});
             p.waitForFinished(60000);
             return f.Path("big.bin.gz");
         }},
        {"bz2",
         [](TestOpFixture& f) {
             static_cast<TestKinds&>(f).MakeSource();
             QProcess p;
             p.setStandardOutputFile(f.Path("big.bin.bz2"));
             p.start("bzip2", {"-c", f.Path("src/big.bin")});
             p.waitForFinished(60000);
             return f.Path("big.bin.bz2");
         }},
        {"uue",
         [](TestOpFixture& f) {
             static_cast<TestKinds&>(f).MakeSource();
             QProcess p;
             p.setStandardOutputFile(f.Path("big.uue"));
             p.start("uuencode", {f.Path("src/big.bin"), "big.bin"});
             p.waitForFinished(60000);
             return f.Path("big.uue");
         }},
        {"7z",
         [](TestOpFixture& f) {
             return static_cast<TestKinds&>(f).Pack("7za", {"a", "-bd", f.Path("k.7z"), "a.txt", "big.bin", "sub"},
                                                    f.Path("k.7z"));
         },
         "Message : Everything is Ok"},
        {"ace",
         [](TestOpFixture& f) {
             // ACE and RAR are copied from the corpus under new names, not packed here.
             f.Write(f.Path("k.ace"), f.Read(test::CorpusPath("ace/unace/onefile.ace")));
             return f.Path("k.ace");
         }},
        {"rar",
         [](TestOpFixture& f) {
             f.Write(f.Path("k.rar"), f.Read(test::CorpusPath("rar/libarchive/rar5_compressed.rar")));
             return f.Path("k.rar");
         }},
    };
    for (const KindCase& k : cases) {
        SCOPED_TRACE(k.name);
        const QString intact = k.make(*this);
        ASSERT_TRUE(QFileInfo::exists(intact));
        OpenArchive(intact);
        // The detected kind must offer the Test command, otherwise the run below would test
        // nothing of that kind.
        ASSERT_TRUE(KindOffers(c->Session().ArchiveKind, kcTest));
        Test();
        EXPECT_EQ(ui.Texts(), QStringList{k.intactBox}) << c->LastOutput().join('\n').toStdString();
        // An intact archive shows no log window, and the window is left in its usual state after
        // the run.
        EXPECT_EQ(lastOutputShown, 0);
        EXPECT_TRUE(c->Busy());

        const qint64 size = QFileInfo(intact).size();
        const QString ext = QFileInfo(intact).completeSuffix();
        // Without its own offset the middle byte is changed: a 10000-byte archive gets byte 5000
        // changed. The cut copy drops 10000 - 6000 = 4000 bytes and keeps the first 60%.
        const QString changed = Changed(intact, k.changeAt >= 0 ? k.changeAt : size / 2, Path("changed." + ext));
        const QString cut = Cut(intact, size - size * 6 / 10, Path("cut." + ext));
        // Each damaged copy starts with no boxes and no log-window count, so `told` and `shown`
        // describe only that copy.
        for (const QString& damaged : {changed, cut}) {
            SCOPED_TRACE(damaged.toStdString());
            ui.boxes.clear();
            lastOutputShown = 0;
            OpenArchive(damaged);
            QStringList told = ui.Texts();
            int shown = lastOutputShown;
            // Some damage stops the listing already (a TAR header, a 7-Zip without its end):
            // then that is what the user is told, and there is nothing left to test.
            if (c->Session().ArchivePath == damaged) {
                Test();
                told += ui.Texts();
                shown += lastOutputShown;
                // After a run the log must not hold kOk either.
                EXPECT_FALSE(c->LastOutput().contains(kOk));
            }
            // Whatever else is said, never "OK", and the user is shown why.
            EXPECT_FALSE(told.contains(kOk)) << told.join('|').toStdString();
            // Every damaged copy must produce at least one box or one log window.
            EXPECT_GE(shown + int(told.size()), 1);
            EXPECT_TRUE(c->Busy());
        }
        // The archive is closed so the next kind opens in a fresh state.
        c->Close();
    }
}

// With -0 the entries are stored, so the middle byte of the file lies in big.bin's 70000 raw bytes
// and spoils only that entry.
TEST_F(TestKinds, ZipCountsItsCrcErrorsInTheLogAndShowsTheLog) {
    const QString zip = Pack("zip", {"-q", "-0", Path("s.zip"), "a.txt", "big.bin", "sub/c.txt"}, Path("s.zip"));
    // Stored entries: a changed byte in the middle of big.bin's data spoils that entry alone.
    Changed(zip, QFileInfo(zip).size() / 2, zip);
    OpenArchive(zip);
    Test();
    // No box is shown. The log ends with the error count, the log window is shown once, and the
    // selection panel and confirmation flag are reset.
    EXPECT_EQ(ui.Texts(), QStringList{});
    EXPECT_EQ(c->LastOutput().last(), "1 file(s) has CRC error !");
    EXPECT_EQ(lastOutputShown, 1);
    EXPECT_EQ(c->StatusPanel(1), "Selected files : 0");
    EXPECT_FALSE(c->OperationConfirmed);
}

TEST_F(TestKinds, AceReportsItsCrcErrorCount) {
    PELLORA_REQUIRE_CORPUS("ace/unace/onefile.ace");
    // The changed byte is at offset 9000 of the corpus file, written to a new copy so the corpus
    // stays intact.
    const QString ace = Changed(test::CorpusPath("ace/unace/onefile.ace"), 9000, Path("d.ace"));
    OpenArchive(ace);
    Test();
    ASSERT_FALSE(ui.boxes.empty());
    EXPECT_EQ(ui.Texts().last(), "1 file(s) has CRC error !");
    EXPECT_TRUE(c->LastOutput().contains("1 file(s) has CRC error !"));
    EXPECT_EQ(lastOutputShown, 1);
}

// The listing script makes the fake archivers ask for a password, list one file and report damage.
// SkipEnvelopeTest and the protected flag lead to exactly one password question.
TEST_F(TestKinds, JarAndRkiveRunTheirTestVerbsAndTheOutputIsAnalysed) {
    // A JAR or Rkive "archive" here is a listing script the fake archivers read.
    Write(Path("a.j"), "password s3cret\nfile 10|A|2026-01-02 10:00:00|a.txt\ndamaged\n");
    c->Prefs().Program().ArchiverDir = PELLORA_BINARY_DIR "/tests/fakes";
    qputenv("PLR_FAKE_LISTING", QFile::encodeName(Path("a.j")));
    password = "s3cret";
    c->Session().Flags.PasswordProtected = true;
    c->Prefs().Program().SkipEnvelopeTest = true;
    c->Session().ArchivePath = Path("a.j");
    c->Session().ArchiveKind = akJar;
    Test();
    // The variable is removed right after the run so it cannot reach the Rkive part or other
    // tests.
    qunsetenv("PLR_FAKE_LISTING");
    const QString jar = op->ProgramFolder + "/jar32";
    // The password switch follows "-y" and precedes "-he", and the archive path is last, both in
    // what the fake recorded and in the argument list.
    EXPECT_EQ(RecordedArguments(), (QStringList{"t", "-y", "-gs3cret", "-he", Path("a.j")}));
    EXPECT_EQ(op->LastArguments(), (QStringList{jar, "t", "-y", "-gs3cret", "-he", Path("a.j")}));
    // The password switch comes before " -he " and is masked wherever the line is shown.
    EXPECT_FALSE(op->LastCommandText().contains("s3cret"));
    // The shown line separates its parts by two spaces and quotes the path, with the password
    // replaced by "***".
    EXPECT_EQ(op->LastCommandText(), jar + " t  -y  -g***  -he  \"" + Path("a.j") + "\"");
    EXPECT_EQ(passwordAsked, 1);
    // The damage in the output becomes two boxes and the log window. The log counts the damaged
    // file and never holds the password.
    EXPECT_EQ(ui.Texts(), (QStringList{"CRC-Error! Trying to skip !", "Try to repair archive"}));
    EXPECT_EQ(lastOutputShown, 1);
    EXPECT_FALSE(c->LastOutput().join('\n').contains("s3cret"));
    EXPECT_TRUE(c->LastOutput().contains("1 damaged file(s) found"));

    Write(Path("b.rkv"), "file 10|A|2026-01-02 10:00|r.txt\ndamaged\n");
    c->Session().Flags.PasswordProtected = false;
    c->Session().ArchivePath = Path("b.rkv");
    c->Session().ArchiveKind = akRkive;
    Test();
    // Rkive is run with "-i" only. Its shown line has single spaces and an unquoted path, and its
    // CRC failure line reaches the log.
    EXPECT_EQ(op->LastArguments(), (QStringList{op->ProgramFolder + "/rkive", "-i", Path("b.rkv")}));
    EXPECT_EQ(op->LastCommandText(), op->ProgramFolder + "/rkive -i " + Path("b.rkv"));
    EXPECT_TRUE(c->LastOutput().contains("r.txt fails CRC check"));
    EXPECT_EQ(lastOutputShown, 1);
}

TEST_F(TestKinds, SevenZipShowsItsClosingLineOnlyWhileItsTestRuns) {
    // The archive is packed with a real password so that the test run needs the answer given
    // below.
    const QString archive = Pack("7za", {"a", "-bd", "-psecret7", Path("p.7z"), "a.txt"}, Path("p.7z"));
    OpenArchive(archive);
    ASSERT_EQ(c->Session().ArchiveKind, akSevenZip);
    c->Session().Flags.PasswordProtected = true;
    // The session password is cleared so the test must ask for it once.
    c->SessionPassword.clear();
    password = "secret7";
    op->ProgramFolder.clear();  // the real 7za, on PATH
    Test();
    EXPECT_EQ(passwordAsked, 1);
    EXPECT_EQ(ui.Texts(), QStringList{"Message : Everything is Ok"});
    ASSERT_GE(op->LastArguments().size(), 4);
    // mid(1) skips the program path, which depends on PATH. The password appears as a switch only
    // in the arguments, never in the shown line or the log.
    EXPECT_EQ(op->LastArguments().mid(1), (QStringList{"t", "-y", "-psecret7", archive}));
    EXPECT_FALSE(op->LastCommandText().contains("secret7"));
    EXPECT_FALSE(c->LastOutput().join('\n').contains("secret7"));
    // The flag that turns 7-Zip's closing line into a box is off once the run ends, so reopening
    // the archive shows no such box.
    EXPECT_FALSE(c->console->sevenZipTestRunning);
    // The same line while listing is no message.
    ui.boxes.clear();
    OpenArchive(archive);
    EXPECT_FALSE(ui.Texts().contains("Message : Everything is Ok"));
}

TEST_F(TestKinds, HkiCannotBeTestedAndRunsNothing) {
    // HKI is refused with a box explaining why. The fake archiver never ran, since args.txt does
    // not exist, and no arguments were built.
    EXPECT_FALSE(KindOffers(akHki, kcTest));
    Write(Path("h.hki"), "anything");
    c->Session().ArchivePath = Path("h.hki");
    c->Session().ArchiveKind = akHki;
    Test();
    EXPECT_EQ(ui.Texts(), QStringList{"HKI archives cannot be tested: the HKI program has no test command."});
    EXPECT_FALSE(QFileInfo::exists(Path("args.txt")));
    EXPECT_TRUE(op->LastArguments().isEmpty());
    EXPECT_TRUE(c->Busy());
}

TEST_F(TestKinds, AMissingProgramIsReportedAndTheWindowIsReadyAgain) {
    Write(Path("x.j"), "file 1|A|2026-01-02 10:00:00|x\n");
    c->Session().ArchivePath = Path("x.j");
    c->Session().ArchiveKind = akJar;
    op->ProgramFolder = Path("nothing here");
    c->Prefs().Program().ArchiverDir = Path("nothing here");
    const QByteArray path = qgetenv("PATH");
    // PATH is narrowed for the run so jar32 cannot be found elsewhere, and restored right after.
    qputenv("PATH", "/usr/bin:/bin");
    Test();
    qputenv("PATH", path);
    // The box names the full path that was looked for. Afterwards the window accepts drops again
    // and its caption shows the archive path.
    EXPECT_EQ(ui.Texts(), QStringList{Path("nothing here") + "/jar32 not found !"});
    EXPECT_TRUE(c->Busy());
    EXPECT_TRUE(c->DropAccepted());
    EXPECT_EQ(c->Caption(), "Pellora v1.94  " + Path("x.j"));
}

// Esc while a library kind is tested asks "Cancel operation ?" as every other route does. Yes
// stops the run before its next entry with no verdict and no log window; No lets it finish
// with its verdict.
TEST_F(TestKinds, EscStopsTheTestOfTheLibraryKindsWithoutAVerdict) {
    const struct {
        const char* name;
        QStringList make;  // run in "src"; "%A" is the archive
        const char* archive;
    } cases[] = {
        {"lha", {"lha", "a", "%A", "a.txt", "big.bin", "sub/c.txt"}, "e.lzh"},
        {"arj", {"arj", "a", "-y", "%A", "a.txt", "big.bin"}, "e.arj"},
        {"tar", {"bsdtar", "-cf", "%A", "a.txt", "big.bin", "sub"}, "e.tar"},
    };
    // Counts log lines that start with "Testing ", one per entry the run began.
    auto testLines = [this] {
        int n = 0;
        for (const QString& line : c->LastOutput())
            if (line.startsWith("Testing ")) ++n;
        return n;
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        QStringList step = tc.make;
        // "%A" becomes the archive path, and the first item is taken off as the program, so Pack
        // gets the tool and its arguments.
        step.replaceInStrings("%A", Path(tc.archive));
        const QString program = step.takeFirst();
        Pack(program, step, Path(tc.archive));
        ASSERT_TRUE(QFileInfo::exists(Path(tc.archive)));
        OpenArchive(Path(tc.archive));
        ASSERT_EQ(c->Session().ArchivePath, Path(tc.archive));

        // Answer 0 is Yes and answer 1 is No to the cancel question.
        for (const int answer : {0, 1}) {  // Yes, No
            SCOPED_TRACE(answer == 0 ? "Yes" : "No");
            int questions = 0;
            ui.answers.clear();
            // The hook presses Esc at most once per run, and only while c->Busy() is false, which
            // is during the test itself.
            ui.onProcessEvents = [&] {
                if (questions > 0 || c->Busy()) return;  // only while the test runs, once
                ++questions;
                ui.answers = {answer};
                c->EscPressed();
            };
            Test();
            ui.onProcessEvents = nullptr;
            EXPECT_EQ(questions, 1);
            const QString log = c->LastOutput().join('\n');
            // With Yes the only box is the question, and the log says it was cancelled with no
            // "Testing " line and no log window. With No the run finishes, its OK box follows the
            // question, and at least two entries are tested.
            if (answer == 0) {
                EXPECT_EQ(ui.Texts(), QStringList{"Cancel operation ?"}) << log.toStdString();
                EXPECT_FALSE(c->LastOutput().contains(kOk)) << log.toStdString();
                EXPECT_TRUE(c->LastOutput().contains("Cancelled by the user")) << log.toStdString();
                EXPECT_EQ(testLines(), 0) << log.toStdString();
                EXPECT_EQ(lastOutputShown, 0);
            } else {
                EXPECT_EQ(ui.Texts(), (QStringList{"Cancel operation ?", kOk})) << log.toStdString();
                EXPECT_GE(testLines(), 2) << log.toStdString();
            }
            EXPECT_TRUE(c->Busy());
            EXPECT_EQ(c->StatusPanel(1), "Selected files : 0");
        }
        // The archive is closed before the next kind is packed and opened.
        c->Close();
    }
}
