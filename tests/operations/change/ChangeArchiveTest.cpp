// "Change archive settings / SFX" as the user drives it, with the fake console archivers and
// the real tools as judges: command lines run, passwords kept out of the log, the archive
// re-read or not, self-extractors written byte for byte, ZIP converted both ways and split.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <memory>

#include "ChangeArchive.h"
#include "SfxScripts.h"
#include "ZipMaster.h"
#include "session/Backends.h"
#include "session/KindDetection.h"
#include "session/MainController.h"
#include "settings/SettingsStore.h"
#include "support/QStringPrinter.h"
#include "support/ScriptedUi.h"

using namespace pellora;

namespace {

// Result of running an outside tool. exitCode stays -1 when the tool did not start or did not
// finish in time, and is -2 when it crashed. out holds standard output and error merged.
struct Ran {
    int exitCode = -1;
    QString out;
};

// Runs a program in workDir, or in the current folder if none is given. It waits up to 20 s for
// the start and 5 min for the end. Callers compare exitCode with 0, so a timeout or crash reads as
// a failure.
Ran Tool(const QString& program, const QStringList& args, const QString& workDir = {}) {
    QProcess p;
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Ran r;
    if (!p.waitForStarted(20000) || !p.waitForFinished(300000)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAll());
    return r;
}

// Each test drives ChangeArchive through a real MainController and settings store, all inside a
// fresh temporary folder. The fake archivers are found through ProgramFolder and report back
// through environment variables, and every re-read of the archive is captured in listed instead of
// being performed.
class ChangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A process may hold only one QCoreApplication, so it is created on the first SetUp and
        // reused by later tests. The arguments are static because it keeps referring to them.
        static int argc = 1;
        static char arg0[] = PELLORA_BINARY_DIR "/tests/ChangeTests";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        ASSERT_TRUE(dir.isValid());
        // The tests read the arguments recorded in args.txt and the comment saved in comment.txt.
        // PLR_FAKE_FAIL is unset so that only a test that sets it sees a failing archiver.
        qputenv("PLR_FAKE_ARGS", QFile::encodeName(Path("args.txt")));
        qputenv("PLR_FAKE_COMMENT", QFile::encodeName(Path("comment.txt")));
        qunsetenv("PLR_FAKE_FAIL");
        // Machine and user settings live inside the temporary folder; these folder names are also
        // the ones the add test skips when looking for leftovers.
        store = std::make_unique<SettingsStore>(Path("machine"), Path("user"));
        c = std::make_unique<MainController>(ui, *store);
        QDir().mkpath(Path("temp"));
        // The trailing slash matters: the RAR script path is built as TempFolder + "~rarsfx" with
        // no separator.
        c->TempFolder = Path("temp") + "/";
        // Each lister appends the kind and the current session path. A test can thus count
        // re-reads and see which file was reopened, for example the .exe after an ACE
        // self-extractor is made.
        for (TArchiveKind k : {akJar, akAce, akZip, akRar, akCab})
            c->SetLister(k, [this, k](ListerHost&) { listed << qMakePair(k, c->Session().ArchivePath); });
        // ProgramFolder points at the fake console archivers. StubFolder is where Dorvex.bin is
        // read from when a cabinet self-extractor is written.
        op = std::make_unique<ChangeArchive>(*c);
        op->ProgramFolder = PELLORA_BINARY_DIR "/tests/fakes/change";
        op->StubFolder = PELLORA_BINARY_DIR "/bin";
    }
    // The variables are process-wide, so they are cleared to keep them from reaching tests outside
    // this fixture.
    void TearDown() override {
        qunsetenv("PLR_FAKE_ARGS");
        qunsetenv("PLR_FAKE_COMMENT");
        qunsetenv("PLR_FAKE_FAIL");
    }

    QString Path(const QString& rel) const { return dir.filePath(rel); }
    // Creates missing parent folders first, so tests can write nested paths such as
    // "src/sub/two.bin" directly.
    void Write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Returns an empty array when the file cannot be opened, so a missing file compares like an
    // empty one.
    QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // One argument per line. Empty lines are dropped, so an empty argument would not show up in
    // the list.
    QStringList RecordedArguments() {
        return QString::fromUtf8(Read(Path("args.txt"))).split('\n', Qt::SkipEmptyParts);
    }
    // Marks a file as the open archive without reading it. ZIP also needs the backend pointed at
    // the file, because the ZIP paths work through it.
    void OpenAs(TArchiveKind kind, const QString& path) {
        c->Session().ArchiveKind = kind;
        c->Session().ArchivePath = path;
        if (kind == akZip) c->Back().zip.SetZipFileName(path);
    }
    // Three files (one in a folder) and an empty folder below src/.
    void MakeSources() {
        // one.txt is 12000 bytes ("one " times 3000), two.bin is 70000 bytes of one repeated
        // value, and three.txt is a single line.
        Write(Path("src/one.txt"), QByteArray("one ").repeated(3000));
        Write(Path("src/sub/two.bin"), QByteArray(70000, '\x07'));
        Write(Path("src/three.txt"), "three\n");
    }
    // Any earlier archive is removed so zip creates a new one rather than updating it. -X leaves
    // out extra file attributes. The result has four entries: one.txt, sub/, sub/two.bin and
    // three.txt.
    QString MakeZip(const QString& path) {
        MakeSources();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        EXPECT_EQ(Tool("zip", {"-q", "-r", "-X", path, "one.txt", "sub", "three.txt"}, Path("src")).exitCode, 0);
        return path;
    }
    // gcab -c creates the cabinet and -z compresses it; names are given relative to src.
    QString MakeCabinet(const QString& path) {
        MakeSources();
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_EQ(Tool("gcab", {"-c", "-z", path, "one.txt", "sub/two.bin", "three.txt"}, Path("src")).exitCode, 0);
        return path;
    }

    QTemporaryDir dir;
    test::ScriptedUi ui;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainController> c;
    std::unique_ptr<ChangeArchive> op;
    QList<QPair<TArchiveKind, QString>> listed;
};

// ---- JAR and ACE ---------------------------------------------------------------------------

TEST_F(ChangeTest, JarPasswordChangeRunsJar32KeepsPasswordsOutOfTheLogAndReReads) {
    // The space in "old one.j" checks that the command line quotes the archive path.
    const QString archive = Path("data/old one.j");
    Write(archive, "jar archive bytes");
    OpenAs(akJar, archive);
    c->Session().Flags.PasswordProtected = true;
    c->SessionPassword = "oldpass88";
    // The dialog stub fills in the choice and returns true, which stands for the user confirming.
    op->showCopynew = [](CopynewChoice& choice) {
        choice.changePassword = true;
        choice.newPassword = "newpass99";
        choice.addRecovery = true;
        return true;
    };
    op->menucopynewClick();
    // Four recorded values come from the choice: the -y switch, the old password after -g, the new
    // one after -jg and -hk for recovery.
    EXPECT_EQ(RecordedArguments(), (QStringList{"y", archive, "-y", "-goldpass88", "-jgnewpass99", "-hk"}));
    EXPECT_EQ(op->LastCommand().commandLine,
              op->ProgramFolder + "/jar32 y \"" + archive + "\"  -y  -goldpass88  -jgnewpass99  -hk ");
    // The log must report success but contain neither password, even though both are on the
    // command line.
    const QString log = c->LastOutput().join('\n');
    EXPECT_TRUE(log.contains("Archive copied with new settings")) << log.toStdString();
    EXPECT_FALSE(log.contains("oldpass88")) << log.toStdString();
    EXPECT_FALSE(log.contains("newpass99")) << log.toStdString();
    // After success the session adopts the new password and the archive is re-read exactly once,
    // under the same kind and path.
    EXPECT_EQ(c->SessionPassword, "newpass99");
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0], qMakePair(akJar, archive));
}

TEST_F(ChangeTest, FailedChangeIsNotReReadAndKeepsThePassword) {
    const QString archive = Path("a.j");
    Write(archive, "jar");
    OpenAs(akJar, archive);
    // The fake archiver still records its arguments but fails. So there is no re-read, the session
    // password stays empty and OperationConfirmed stays false.
    qputenv("PLR_FAKE_FAIL", "1");
    op->showCopynew = [](CopynewChoice& choice) {
        choice.changePassword = true;
        choice.newPassword = "another99";
        return true;
    };
    op->menucopynewClick();
    EXPECT_FALSE(RecordedArguments().isEmpty());
    EXPECT_TRUE(listed.isEmpty());
    EXPECT_TRUE(c->SessionPassword.isEmpty());
    EXPECT_FALSE(c->OperationConfirmed);
    EXPECT_TRUE(c->Busy());
}

TEST_F(ChangeTest, LockedArchiveAndCancelRunNothing) {
    const QString archive = Path("a.j");
    Write(archive, "jar");
    OpenAs(akJar, archive);
    int shown = 0;
    op->showCopynew = [&shown](CopynewChoice&) {
        ++shown;
        return false;
    };
    // A locked archive stops before the dialog, so shown counts only the second, unlocked call.
    // Returning false from the dialog cancels: args.txt is never created and nothing is re-read.
    c->Session().Flags.Locked = true;
    op->menucopynewClick();
    EXPECT_EQ(ui.Texts(), QStringList{"Locked Archive ! Can not make modifications !"});
    c->Session().Flags.Locked = false;
    op->menucopynewClick();
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(QFile::exists(Path("args.txt")));
    EXPECT_TRUE(listed.isEmpty());
}

TEST_F(ChangeTest, MissingArchiverIsReported) {
    // With no archiver in the program folder exactly one message appears, ending in "not found !".
    op->ProgramFolder = Path("nothing-here");
    OpenAs(akAce, Path("a.ace"));
    op->showCopynew = [](CopynewChoice&) { return true; };
    op->menucopynewClick();
    ASSERT_EQ(ui.Texts().size(), 1);
    EXPECT_TRUE(ui.Texts()[0].endsWith("not found !")) << ui.Texts()[0].toStdString();
}

TEST_F(ChangeTest, AceSelfExtractorBecomesTheOpenArchive) {
    const QString archive = Path("b.ace");
    // The archive bytes are seven zero bytes, then "**ACE**", then zero padding.
    Write(archive, QByteArray(7, '\0') + "**ACE**" + QByteArray(40, '\0'));
    OpenAs(akAce, archive);
    op->showCopynew = [](CopynewChoice& choice) {
        choice.makeSfx = true;
        choice.addRecovery = true;
        return true;
    };
    op->menucopynewClick();
    // The expected arguments for a self-extractor with recovery are "s", "rr", "-y" and the
    // archive. The re-read then opens b.exe beside b.ace instead of the archive itself.
    EXPECT_EQ(RecordedArguments(), (QStringList{"s", "rr", "-y", archive}));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].second, Path("b.exe"));
}

TEST_F(ChangeTest, JarCfgIsWrittenWhereTheUserSays) {
    QString asked;
    // The target dialog starts in the home folder. An empty answer means cancel, so jar is not
    // run.
    op->askJarCfgTarget = [&](const QString& start) {
        asked = start;
        return QString();
    };
    op->menuMakecfgClick();
    EXPECT_EQ(asked, QDir::homePath());
    EXPECT_FALSE(QFile::exists(Path("args.txt")));
    op->askJarCfgTarget = [this](const QString&) { return Path("cfg/Jar.cfg"); };
    QDir().mkpath(Path("cfg"));
    op->menuMakecfgClick();
    // The second run gets "cfg" and the chosen path, and the file must exist there afterwards.
    EXPECT_EQ(RecordedArguments(), (QStringList{"cfg", Path("cfg/Jar.cfg")}));
    EXPECT_TRUE(QFile::exists(Path("cfg/Jar.cfg")));
}

// ---- cabinet and RAR self-extractors --------------------------------------------------------

TEST_F(ChangeTest, CabinetSelfExtractorIsStubScriptAndCabinet) {
    // The dialog stub calls DorvexOk itself, as the real window's OK would, with callbacks for the
    // progress maximum and each step.
    const QString cab = MakeCabinet(Path("out/setup.cab"));
    OpenAs(akCab, cab);
    DorvexSettings settings;
    settings.caption = "Tool setup";
    settings.folder = Path("dest");
    settings.command = "touch ran";
    qint64 maximum = -1;
    QList<qint64> steps;
    bool closed = false;
    op->showDorvex = [&](bool rar, const std::function<bool(const DorvexSettings&)>&) {
        EXPECT_FALSE(rar);
        closed = op->DorvexOk(
            settings, [&](qint64 m) { maximum = m; }, [&](qint64 d) { steps << d; });
    };
    op->menucopynewClick();
    EXPECT_TRUE(closed);
    const QString exe = Path("out/setup.exe");
    // The expected self-extractor is the stub, then the script lines joined with CR LF and ended
    // by "END=", then the cabinet bytes unchanged.
    const QByteArray expected = Read(PELLORA_BINARY_DIR "/bin/Dorvex.bin") +
                                "MBSF\r\nTitle=Tool setup\r\nPath=" + Path("dest").toUtf8() +
                                "\r\nRun=touch ran\r\nEND=" + Read(cab);
    EXPECT_TRUE(Read(exe) == expected);
    EXPECT_TRUE(QFileInfo(exe).isExecutable());
    // Progress counts cabinet bytes: the maximum and the last step both equal the cabinet's size.
    EXPECT_EQ(maximum, QFileInfo(cab).size());
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(steps.back(), QFileInfo(cab).size());
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_FALSE(c->OperationConfirmed);
    EXPECT_EQ(c->Session().ArchivePath, cab);  // the open archive is left as it was
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(ChangeTest, ExistingSelfExtractorIsReplacedOnlyWhenTheUserSaysYes) {
    const QString cab = MakeCabinet(Path("setup.cab"));
    OpenAs(akCab, cab);
    const QString exe = Path("setup.exe");
    Write(exe, "older program");
    // The second button answers No and leaves the old program untouched; the first button answers
    // Yes and overwrites it.
    ui.answers = {1};  // No
    EXPECT_FALSE(op->DorvexOk({}));
    EXPECT_EQ(ui.Texts(), QStringList{"SFX-file already exists ! Overwrite ?"});
    EXPECT_EQ(Read(exe), QByteArray("older program"));
    ui.answers = {0};  // Yes
    EXPECT_TRUE(op->DorvexOk({}));
    // Default settings give only "MBSF" and "END=" in the script, with no title, path or run line.
    EXPECT_TRUE(Read(exe).endsWith("MBSF\r\nEND=" + Read(cab)));
}

TEST_F(ChangeTest, UnreadableStubNamesTheFileAndWritesNothing) {
    const QString cab = MakeCabinet(Path("setup.cab"));
    OpenAs(akCab, cab);
    // When the stub cannot be read, the message names the full stub path and no .exe is created.
    op->StubFolder = Path("no-stub");
    EXPECT_FALSE(op->DorvexOk({}));
    ASSERT_EQ(ui.Texts().size(), 1);
    EXPECT_TRUE(ui.Texts()[0].contains(Path("no-stub/Dorvex.bin"))) << ui.Texts()[0].toStdString();
    EXPECT_FALSE(QFile::exists(Path("setup.exe")));
}

TEST_F(ChangeTest, RarSelfExtractorGetsTheScriptAsComment) {
    const QString archive = Path("r/pack.rar");
    // The archive bytes are a "Rar!" marker followed by filler text.
    Write(archive, "Rar!\x1a\x07\x00 fake");
    OpenAs(akRar, archive);
    DorvexSettings settings;
    settings.caption = "Title here";
    settings.folder = "/opt/pack";
    settings.command = "setup.exe";
    settings.message = true;
    settings.memo = "Read me\r\nfirst";
    bool rarWindow = false;
    op->showDorvex = [&](bool rar, const std::function<bool(const DorvexSettings&)>& ok) {
        rarWindow = rar;
        EXPECT_TRUE(ok(settings));
    };
    op->menucopynewClick();
    EXPECT_TRUE(rarWindow);
    const QString script = c->TempFolder + "~rarsfx";
    // The script is handed to the archiver as a comment file with -z.
    EXPECT_EQ(RecordedArguments(), (QStringList{"srar.sfx", archive, "-z" + script}));
    // The comment holds two marker lines, then Path, Setup and Title, then the memo between
    // braces. The memo's CR LF is written as two line ends.
    EXPECT_EQ(
        Read(Path("comment.txt")),
        QByteArray(
            ";SFX created by Pellora\r\n;The comment below contains SFX script commands\r\n"
            "Path=/opt/pack\r\nSetup=setup.exe\r\nTitle=Title here\r\nText\r\n{\r\nRead me\r\n\r\nfirst\r\n}\r\n"));
    // The temporary script is deleted afterwards, the .exe is written beside the archive, the open
    // archive stays the RAR, and nothing is re-read.
    EXPECT_FALSE(QFile::exists(script));
    EXPECT_TRUE(QFile::exists(Path("r/pack.exe")));
    EXPECT_EQ(c->Session().ArchivePath, archive);
    EXPECT_TRUE(listed.isEmpty());
}

// ---- ZIP -----------------------------------------------------------------------------------

TEST_F(ChangeTest, ZipBecomesASelfExtractorThatStillReadsAsZipAndBack) {
    const QString zip = MakeZip(Path("z/data.zip"));
    OpenAs(akZip, zip);
    // leaveZip false means the ZIP is deleted once the .exe exists, and the session then points at
    // the .exe.
    op->showZipcopynew = [](ZipcopynewChoice& choice) {
        choice.makeSfx = true;
        choice.caption = "Data";
        choice.defaultDir = "/tmp/x";
        choice.command = "touch|><ran";
        choice.leaveZip = false;
        return true;
    };
    op->menucopynewClick();
    const QString exe = Path("z/data.exe");
    EXPECT_EQ(ui.Texts(), QStringList{"Zip file converted to SFX archive !"});
    EXPECT_FALSE(QFile::exists(zip));
    EXPECT_EQ(c->Session().ArchivePath, exe);
    EXPECT_TRUE(QFileInfo(exe).isExecutable());
    // The script ends with "END=", directly followed by the ZIP local header signature, so the ZIP
    // data starts right after the script.
    EXPECT_TRUE(Read(exe).contains(
        "MBZS\r\nTitle=Data\r\nPath=/tmp/"
        "x\r\nCommand=touch|><ran\r\nAskCommand=1\r\nAskFiles=1\r\nNoSuccessMsg=1\r\nEND=PK\x03\x04"));

    // unzip returns 0 for listing and testing, 7za lists it, and ScanSelfExtractor and TZipMaster
    // read it as a ZIP with four entries.
    const Ran listing = Tool("unzip", {"-l", exe});
    EXPECT_EQ(listing.exitCode, 0) << listing.out.toStdString();  // no warning about leading bytes
    EXPECT_TRUE(listing.out.contains("sub/two.bin"));
    const Ran tested = Tool("unzip", {"-t", exe});
    EXPECT_EQ(tested.exitCode, 0) << tested.out.toStdString();
    const Ran seven = Tool("7za", {"l", exe});
    EXPECT_EQ(seven.exitCode, 0) << seven.out.toStdString();
    EXPECT_TRUE(seven.out.contains("three.txt"));
    EXPECT_EQ(ScanSelfExtractor(exe).kind, akZip);  // how Pellora decides what an ".exe" holds
    TZipMaster reader;
    reader.SetZipFileName(exe);
    EXPECT_EQ(reader.ErrCode(), 0);
    EXPECT_EQ(reader.Count(), 4);

    // Back: ".EXE" asks, then the ZIP alone is written beside it.
    ui.boxes.clear();
    // No answer is scripted here and the conversion happens, so the question is taken as answered
    // yes. The ZIP is written back beside the .exe and becomes the open archive and the caption.
    op->menucopynewClick();
    EXPECT_EQ(ui.Texts(), QStringList{"Convert SFX - file to Zip ?"});
    EXPECT_EQ(c->Session().ArchivePath, zip);
    EXPECT_EQ(c->Caption(), "Pellora v1.94  " + zip);
    EXPECT_TRUE(Read(zip).startsWith("PK\x03\x04"));
    // Both unzip and zip must accept the rebuilt ZIP.
    const Ran back = Tool("unzip", {"-t", zip});
    EXPECT_EQ(back.exitCode, 0) << back.out.toStdString();
    EXPECT_EQ(Tool("zip", {"-T", zip}).exitCode, 0);
}

TEST_F(ChangeTest, ZipIsKeptWhenAskedAndNoAnswerConvertsNothing) {
    const QString zip = MakeZip(Path("keep.zip"));
    OpenAs(akZip, zip);
    // leaveZip keeps its default here, and the ZIP survives next to the new .exe.
    op->showZipcopynew = [](ZipcopynewChoice& choice) {
        choice.makeSfx = true;
        return true;
    };
    op->menucopynewClick();
    EXPECT_TRUE(QFile::exists(zip));
    EXPECT_TRUE(QFile::exists(Path("keep.exe")));
    EXPECT_EQ(c->Session().ArchivePath, zip);
    // An empty folder becomes the home folder, this system's "C:\".
    EXPECT_TRUE(Read(Path("keep.exe")).contains("Path=" + QDir::homePath().toUtf8() + "\r\n"));

    // With the ZIP gone and the .exe open, answering No writes no ZIP.
    QFile::remove(zip);
    OpenAs(akZip, Path("keep.exe"));
    ui.boxes.clear();
    ui.answers = {1};  // No
    op->menucopynewClick();
    EXPECT_FALSE(QFile::exists(zip));
}

TEST_F(ChangeTest, NotAZipReportsTheErrorNumberAndDeletesNothing) {
    // A file that is not a ZIP gives a message with ZipErrNotZip's number. The ZIP is kept even
    // though leaveZip is false, and no .exe appears.
    const QString zip = Path("broken.zip");
    Write(zip, "this is no zip at all");
    OpenAs(akZip, zip);
    op->showZipcopynew = [](ZipcopynewChoice& choice) {
        choice.makeSfx = true;
        choice.leaveZip = false;
        return true;
    };
    op->menucopynewClick();
    EXPECT_EQ(ui.Texts(), QStringList{"Error " + QString::number(ZipErrNotZip) + " occured in making .EXE file"});
    EXPECT_TRUE(QFile::exists(zip));
    EXPECT_FALSE(QFile::exists(Path("broken.exe")));
}

TEST_F(ChangeTest, SplitCopyIsTheFormZipWrites) {
    // Incompressible data over three parts of the smallest size.
    QByteArray noise(1500000, '\0');
    QRandomGenerator gen(7);
    for (auto& b : noise) b = char(gen.bounded(256));
    Write(Path("big/a.bin"), noise);
    Write(Path("big/b.bin"), noise.right(1400000) + noise.left(100000));
    Write(Path("big/c.txt"), "small\n");
    const QString zip = Path("data.zip");
    // -0 stores the files without compressing, so the archive stays above 3,000,000 bytes and must
    // span three parts.
    ASSERT_EQ(Tool("zip", {"-q", "-0", "-X", zip, "a.bin", "b.bin", "c.txt"}, Path("big")).exitCode, 0);
    OpenAs(akZip, zip);
    // Split item 0 gives three parts: data_.z01, data_.z02 and data_.zip, and no fourth. The first
    // part must not exceed 1457000 bytes and starts with the spanning signature "PK\x07\x08".
    op->showZipcopynew = [](ZipcopynewChoice& choice) {
        choice.split = true;
        choice.splitItem = 0;  // 1,44 MB
        return true;
    };
    op->menucopynewClick();
    EXPECT_TRUE(ui.boxes.empty()) << ui.Texts().join('|').toStdString();
    EXPECT_TRUE(QFile::exists(Path("data_.zip")));
    EXPECT_TRUE(QFile::exists(Path("data_.z01")));
    EXPECT_TRUE(QFile::exists(Path("data_.z02")));
    EXPECT_FALSE(QFile::exists(Path("data_.z03")));
    EXPECT_LE(QFileInfo(Path("data_.z01")).size(), 1457000);
    EXPECT_TRUE(Read(Path("data_.z01")).startsWith("PK\x07\x08"));
    // zip -s 0 joins the parts into one archive, which must test clean and give back a.bin byte
    // for byte.
    const Ran joined = Tool("zip", {"-s", "0", Path("data_.zip"), "--out", Path("joined.zip")});
    ASSERT_EQ(joined.exitCode, 0) << joined.out.toStdString();
    const Ran tested = Tool("unzip", {"-t", Path("joined.zip")});
    EXPECT_EQ(tested.exitCode, 0) << tested.out.toStdString();
    ASSERT_EQ(Tool("unzip", {"-q", Path("joined.zip"), "-d", Path("unpacked")}).exitCode, 0);
    EXPECT_TRUE(Read(Path("unpacked/a.bin")) == noise);
    // The split is written under a name with "_" appended, and the original ZIP stays open and in
    // place.
    EXPECT_EQ(c->Session().ArchivePath, zip);
    EXPECT_TRUE(QFile::exists(zip));
}

TEST_F(ChangeTest, SmallArchiveSplitIsOneWholeCopy) {
    const QString zip = MakeZip(Path("small.zip"));
    // A leftover part from an earlier split stands beside the archive.
    Write(Path("small_.z01"), "part of an earlier split");
    OpenAs(akZip, zip);
    // Item 7 with a typed size of 2 still leaves the whole archive in one part. Only small_.zip is
    // written, and the stale small_.z01 is removed.
    op->showZipcopynew = [](ZipcopynewChoice& choice) {
        choice.split = true;
        choice.splitItem = 7;
        choice.typedSize = "2";
        return true;
    };
    op->menucopynewClick();
    EXPECT_TRUE(QFile::exists(Path("small_.zip")));
    EXPECT_FALSE(QFile::exists(Path("small_.z01")));
    EXPECT_EQ(Tool("unzip", {"-t", Path("small_.zip")}).exitCode, 0);
}

}  // namespace
