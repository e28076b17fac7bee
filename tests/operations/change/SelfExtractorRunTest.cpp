// Self-extractors made by Pellora, run as a user runs them: on a terminal (answers typed on
// standard input) and without one. They must unpack the same files as cabextract / unzip and
// start the named command only when someone agreed to it. Only our own stubs are run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <utility>
#include <vector>

#include "ChangeArchive.h"
#include "SfxTestSupport.h"
#include "ZipMaster.h"
#include "ZipSfx.h"
#include "session/MainController.h"
#include "settings/SettingsStore.h"
#include "support/QStringPrinter.h"
#include "support/ScriptedUi.h"

using namespace pellora;

namespace {

// Relative path -> content digest of every file below `root` (folders as "/").
QMap<QString, QByteArray> Tree(const QString& root, const QStringList& ignore = {}) {
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        if (ignore.contains(rel)) continue;
        if (it.fileInfo().isDir()) {
            out[rel] = "/";
            continue;
        }
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        out[rel] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
    }
    return out;
}

// The command after unpacking is started, not waited for: its file appears a moment later.
bool AppearsSoon(const QString& path) {
    for (int i = 0; i < 200 && !QFile::exists(path); ++i) QThread::msleep(50);
    return QFile::exists(path);
}

int Tool(const QString& program, const QStringList& args, const QString& workDir) {
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.start(program, args);
    if (!p.waitForFinished(120000)) return -1;
    return p.exitCode();
}

class SfxRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int argc = 1;
        static char arg0[] = PELLORA_BINARY_DIR "/tests/SfxRunTests";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<SettingsStore>(Path("machine"), Path("user"));
        c = std::make_unique<MainController>(ui, *store);
        op = std::make_unique<ChangeArchive>(*c);
        op->StubFolder = PELLORA_BINARY_DIR "/bin";
        Write("src/readme.txt", "read me first\n");
        Write("src/bin/tool.dat", QByteArray(200000, 'x') + "end");
        Write("src/deep/er/data.txt", QByteArray("data ").repeated(10000));
    }
    QString Path(const QString& rel) const { return dir.filePath(rel); }
    void Write(const QString& rel, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(Path(rel)).absolutePath());
        QFile f(Path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString MakeCabinetSfx(const QString& folder, const QString& command) {
        EXPECT_EQ(Tool("gcab", {"-c", "-z", Path("setup.cab"), "readme.txt", "bin/tool.dat", "deep/er/data.txt"},
                       Path("src")),
                  0);
        c->Session().ArchiveKind = akCab;
        c->Session().ArchivePath = Path("setup.cab");
        DorvexSettings s;
        s.caption = "Setup of the tool";
        s.folder = folder;
        s.command = command;
        s.message = true;
        s.memo = "Welcome.\r\nPress OK.";
        EXPECT_TRUE(op->DorvexOk(s));
        return Path("setup.exe");
    }
    QString MakeZipSfx(const QString& folder, const QString& command) {
        EXPECT_EQ(Tool("zip", {"-q", "-r", "-X", Path("data.zip"), "readme.txt", "bin", "deep"}, Path("src")), 0);
        ZipSfxProperties p;
        p.SFXCaption = "Data";
        p.SFXDefaultDir = folder;
        p.SFXCommandLine = command;
        p.SFXOptions = SFXAskCmdLine | SFXAskFiles | SFXNoSuccessMsg;
        EXPECT_EQ(ConvertZipToSfx(Path("data.zip"), op->StubFolder + "/ZipSFX.bin", p, Path("data.exe")), 0);
        return Path("data.exe");
    }

    QTemporaryDir dir;
    test::ScriptedUi ui;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainController> c;
    std::unique_ptr<ChangeArchive> op;
};

TEST_F(SfxRunTest, CabinetSelfExtractorOnATerminalUnpacksLikeCabextractAndRunsTheCommand) {
    const QString dest = Path("into here");
    const QString exe = MakeCabinetSfx(dest, "touch ran-after-unpacking");
    QDir().mkpath(Path("work"));
    // Destination as offered, overwrite no, run yes.
    const sfxtest::StubRun run = sfxtest::RunSfx(exe, Path("work"), {"--text"}, "\n\ny\n", Path("home"));
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("Setup of the tool"));
    EXPECT_TRUE(run.out.contains("Welcome.\nPress OK."));
    ASSERT_EQ(Tool("cabextract", {"-q", "-d", Path("reference"), Path("setup.cab")}, Path("work")), 0);
    EXPECT_EQ(Tree(dest, {"ran-after-unpacking"}), Tree(Path("reference")));
    EXPECT_TRUE(AppearsSoon(dest + "/ran-after-unpacking"));
}

TEST_F(SfxRunTest, CabinetSelfExtractorWithoutATerminalUnpacksButStartsNothing) {
    const QString dest = Path("quiet");
    const QString exe = MakeCabinetSfx(dest, "touch must-not-run");
    QDir().mkpath(Path("work"));
    const sfxtest::StubRun run = sfxtest::RunSfx(exe, Path("work"), {}, "", Path("home"));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(Tool("cabextract", {"-q", "-d", Path("reference"), Path("setup.cab")}, Path("work")), 0);
    EXPECT_EQ(Tree(dest), Tree(Path("reference")));
    EXPECT_FALSE(run.out.contains("Running"));  // nothing was started (its file could come late)
    EXPECT_FALSE(QFile::exists(dest + "/must-not-run"));
}

TEST_F(SfxRunTest, ZipSelfExtractorUnpacksLikeUnzipAndRunsOnlyTheNamedProgram) {
    const QString dest = Path("zip dest");
    // Shell characters reach the program as they are: no shell ever sees the command.
    const QString exe = MakeZipSfx(dest, "touch|><made ><\"semi;colon $(x)\"");
    QDir().mkpath(Path("work"));
    // Destination as offered, every file, overwrite no, run yes.
    const sfxtest::StubRun run = sfxtest::RunSfx(exe, Path("work"), {"--text"}, "\n\n\ny\n", Path("home"));
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("extracted successfully"));  // NoSuccessMsg
    ASSERT_EQ(Tool("unzip", {"-q", Path("data.zip"), "-d", Path("reference")}, Path("work")), 0);
    EXPECT_EQ(Tree(dest, {"made", "semi;colon $(x)"}), Tree(Path("reference")));
    EXPECT_TRUE(AppearsSoon(dest + "/made"));
    EXPECT_TRUE(AppearsSoon(dest + "/semi;colon $(x)"));
}

TEST_F(SfxRunTest, ZipSelfExtractorWithoutATerminalStartsNothingAndDamageFails) {
    const QString dest = Path("zq");
    const QString exe = MakeZipSfx(dest, "touch|><must-not-run");
    QDir().mkpath(Path("work"));
    sfxtest::StubRun run = sfxtest::RunSfx(exe, Path("work"), {}, "", Path("home"));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(Tool("unzip", {"-q", Path("data.zip"), "-d", Path("reference")}, Path("work")), 0);
    EXPECT_EQ(Tree(dest), Tree(Path("reference")));
    EXPECT_FALSE(run.out.contains("Running"));  // nothing was started (its file could come late)
    EXPECT_FALSE(QFile::exists(dest + "/must-not-run"));

    // A changed byte in an entry's data fails its check: "Extracting error", exit 1. (zip -X
    // stores no extra fields, so the data follows the local header's name.)
    QFile f(exe);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const qsizetype name = bytes.indexOf("bin/tool.dat", bytes.indexOf("END="));
    ASSERT_GT(name, 0);
    bytes[name + 12 + 5] = char(bytes[name + 12 + 5] ^ 0x55);
    f.seek(0);
    f.write(bytes);
    f.close();
    QDir(dest).removeRecursively();
    run = sfxtest::RunSfx(exe, Path("work"), {}, "", Path("home"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("Extracting error")) << run.err.toStdString();
}

TEST_F(SfxRunTest, ZipSelfExtractorOnATerminalUnpacksOnlyTheChosenFiles) {
    const QString dest = Path("chosen");
    const QString exe = MakeZipSfx(dest, "");
    QDir().mkpath(Path("work"));
    // Destination as offered; the list; a number that is not in it; two words; overwrite no.
    const sfxtest::StubRun run = sfxtest::RunSfx(exe, Path("work"), {"--text"}, "\n?\n99\n1 deep/*\n\n", Path("home"));
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("     1  readme.txt  (14 bytes)")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("     3  bin/tool.dat  (200003 bytes)"));
    EXPECT_TRUE(run.err.contains("There is no entry \"99\" in the list")) << run.err.toStdString();
    ASSERT_EQ(Tool("unzip", {"-q", Path("data.zip"), "readme.txt", "deep/*", "-d", Path("reference")}, Path("work")),
              0);
    EXPECT_EQ(Tree(dest), Tree(Path("reference")));
    EXPECT_FALSE(QFile::exists(dest + "/bin"));

    // With the success message, the files left out count as skipped.
    ZipSfxProperties p;
    p.SFXDefaultDir = Path("counted");
    p.SFXOptions = SFXAskFiles;
    ASSERT_EQ(ConvertZipToSfx(Path("data.zip"), op->StubFolder + "/ZipSFX.bin", p, Path("counted.exe")), 0);
    const sfxtest::StubRun counted =
        sfxtest::RunSfx(Path("counted.exe"), Path("work"), {"--text"}, "\n1\n\n", Path("home"));
    EXPECT_EQ(counted.exitCode, 0) << counted.err.toStdString();
    EXPECT_TRUE(counted.err.contains("1 file(s) extracted successfully")) << counted.err.toStdString();
    EXPECT_TRUE(counted.err.contains("2 file(s) skipped")) << counted.err.toStdString();
    EXPECT_EQ(Tree(Path("counted")).keys(), QStringList{"readme.txt"});
}

TEST_F(SfxRunTest, ZipSelfExtractorsOfZip64ArchivesUnpackLikeUnzipAndConvertBack) {
    // zip's forced ZIP64 form, and one where every value is in the ZIP64 fields and records.
    ASSERT_EQ(Tool("zip", {"-q", "-r", "-X", "-fz", Path("forced.zip"), "readme.txt", "bin", "deep"}, Path("src")), 0);
    std::vector<std::pair<QByteArray, QByteArray>> entries;
    for (const char* name : {"readme.txt", "bin/tool.dat", "deep/er/data.txt"}) {
        QFile f(Path("src/") + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        entries.emplace_back(name, f.readAll());
    }
    Write("wide.zip", sfxtest::WideZip(entries));
    for (const QString name : {"forced", "wide"}) {
        SCOPED_TRACE(name.toStdString());
        const QString zip = Path(name + ".zip"), exe = Path(name + ".exe"), dest = Path(name + " out");
        ASSERT_EQ(Tool("unzip", {"-tqq", zip}, dir.path()), 0) << "unzip does not take the archive";
        ZipSfxProperties p;
        p.SFXCaption = name;
        p.SFXDefaultDir = dest;
        p.SFXOptions = SFXNoSuccessMsg;
        ASSERT_EQ(ConvertZipToSfx(zip, op->StubFolder + "/ZipSFX.bin", p, exe), 0);
        // The offsets count from the program's start: unzip finds nothing to warn about, and
        // Pellora's ZIP component reads it as it reads the ZIP.
        EXPECT_EQ(Tool("unzip", {"-tqq", exe}, dir.path()), 0);
        TZipMaster plain, program;
        plain.SetZipFileName(zip);
        program.SetZipFileName(exe);
        EXPECT_EQ(program.ErrCode(), 0);
        EXPECT_GT(plain.Count(), 0);
        EXPECT_EQ(program.Count(), plain.Count());
        QDir().mkpath(Path("work"));
        const sfxtest::StubRun run = sfxtest::RunSfx(exe, Path("work"), {"--text"}, "\n\n", Path("home"));
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        ASSERT_EQ(Tool("unzip", {"-q", zip, "-d", Path(name + " reference")}, dir.path()), 0);
        EXPECT_EQ(Tree(dest), Tree(Path(name + " reference")));
        const QString back = Path(name + " back.zip");
        ASSERT_EQ(ConvertSfxToZip(exe, back), 0);
        EXPECT_EQ(Tool("unzip", {"-tqq", back}, dir.path()), 0);
    }
}

TEST_F(SfxRunTest, ZipSelfExtractorOfMoreThan65535EntriesUnpacksLikeUnzip) {
    // 70,000 entries: zip writes the ZIP64 end records itself. Most files are empty: the count
    // matters here, not the bytes.
    const QString many = Path("many");
    QStringList folders;
    for (int d = 0; d < 70; ++d) {
        folders << QStringLiteral("f%1").arg(d);
        QDir().mkpath(many + "/" + folders.last());
        for (int i = 0; i < 1000; ++i) {
            QFile f(many + QStringLiteral("/f%1/%2").arg(d).arg(i));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            if (i % 250 == 0) f.write(QByteArray::number(d * 1000 + i).repeated(20));
        }
    }
    ASSERT_EQ(Tool("zip", QStringList{"-q", "-r", "-X", Path("many.zip")} + folders, many), 0);
    ZipSfxProperties p;
    p.SFXCaption = "Many";
    p.SFXDefaultDir = Path("many out");
    p.SFXOptions = SFXAskFiles | SFXNoSuccessMsg;
    const QString exe = Path("many.exe");
    ASSERT_EQ(ConvertZipToSfx(Path("many.zip"), op->StubFolder + "/ZipSFX.bin", p, exe), 0);
    QFile written(exe);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    ASSERT_TRUE(written.seek(written.size() - 22 - 20));
    EXPECT_EQ(written.read(4), QByteArray("PK\x06\x07", 4));  // the ZIP64 locator
    written.close();
    EXPECT_EQ(Tool("unzip", {"-tqq", exe}, dir.path()), 0);

    QDir().mkpath(Path("work"));
    // Destination as offered, every file, overwrite no.
    const sfxtest::StubRun run = sfxtest::RunSfx(exe, Path("work"), {"--text"}, "\n\n\n", Path("home"));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(Tool("unzip", {"-q", Path("many.zip"), "-d", Path("many reference")}, dir.path()), 0);
    const QMap<QString, QByteArray> unpacked = Tree(Path("many out"));
    EXPECT_EQ(unpacked.size(), 70070);
    EXPECT_EQ(unpacked, Tree(Path("many reference")));

    ASSERT_EQ(ConvertSfxToZip(exe, Path("many back.zip")), 0);
    EXPECT_EQ(Tool("unzip", {"-tqq", Path("many back.zip")}, dir.path()), 0);
}

TEST_F(SfxRunTest, ZipSelfExtractorDialogUnpacksTheTickedFilesIntoTheTypedFolder) {
    if (QString missing = sfxtest::DesktopToolsMissing(); !missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
    sfxtest::PrivateDisplay display;
    ASSERT_TRUE(display.Start()) << "Xvfb did not start";
    const QString offered = Path("offered"), typed = Path("typed folder");
    const QString exe = MakeZipSfx(offered, "");
    QDir().mkpath(Path("work"));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display.Name());
    env.insert("HOME", Path("home"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(Path("work"));
    program.start(exe, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString dialog = sfxtest::WaitForWindow(display.Name(), "Data", program);
    ASSERT_FALSE(dialog.isEmpty()) << "the extraction dialog did not appear";

    // Where the dialog puts its controls (pixels in a 455 x 450 window): the list of entries
    // from (10, 158), its "None" button at (383, 136), the folder field at (10, 328), OK at
    // (265, 412). The toolkit draws its widgets into the one window, so they are found by place.
    const QString& x = display.Name();
    sfxtest::Click(x, dialog, 414, 146);  // None
    sfxtest::Click(x, dialog, 60, 166);   // the first entry, readme.txt, ticked again
    sfxtest::Click(x, dialog, 100, 341);  // the folder field
    sfxtest::Xdotool(x, {"key", "End"});
    sfxtest::Xdotool(x, {"key", "--repeat", QString::number(offered.size() + 5), "BackSpace"});
    sfxtest::Xdotool(x, {"type", "--delay", "20", typed});
    sfxtest::Click(x, dialog, 307, 426);  // OK
    // Without the success message (as the ZIP component asks) the program ends after unpacking.
    ASSERT_TRUE(program.waitForFinished(30000)) << "the program did not end";
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_EQ(Tree(typed).keys(), QStringList{"readme.txt"});
    EXPECT_EQ(Tree(typed), Tree(Path("src"), {"bin", "bin/tool.dat", "deep", "deep/er", "deep/er/data.txt"}));
    EXPECT_FALSE(QFileInfo::exists(offered));
    if (program.state() != QProcess::NotRunning) program.kill();
}

}  // namespace
