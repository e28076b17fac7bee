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
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "ChangeArchive.h"
#include "SfxTestSupport.h"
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
    const sfxtest::StubRun run = sfxtest::RunSfx(exe, Path("work"), {"--text"}, "\n\ny\n", Path("home"));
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

}  // namespace
