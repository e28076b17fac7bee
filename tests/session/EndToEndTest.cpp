/*
 * These tests run the built pellora binary as a child process, headless and non-interactive. Its
 * settings paths and TMPDIR point into a per-test QTemporaryDir. The tests check its standard
 * error, exit status and the files it leaves behind. RunPellora polls the process every 100 ms for
 * up to 20 seconds and gathers standard error as it goes. It stops early once the optional waitFor
 * text appears, and kills any process that did not exit by itself. The cases cover a missing
 * archive in an ending mode, a switch in the wrong case, a file of no supported kind, list mode
 * without a list, and extraction of a ZIP made by the zip tool.
 */
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// Runs the real program headless, the way scripts use it: every box is answered with its
// first button and written to standard error.
namespace {

// When exitedByItself is false the process was killed, after the deadline or a waitFor match, and
// exitCode stays -1.
struct ProgramRun {
    QString err;
    bool exitedByItself = false;
    int exitCode = -1;
};

// With an empty waitFor, only the program's exit or the 20-second deadline ends the wait.
ProgramRun RunPellora(const QTemporaryDir& home, const QStringList& args, const QString& waitFor = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("PELLORA_NONINTERACTIVE", "1");
    env.insert("PELLORA_USER_CONFIG", home.filePath("user"));
    env.insert("PELLORA_MACHINE_CONFIG", home.filePath("machine"));
    env.insert("TMPDIR", home.path());
    p.setProcessEnvironment(env);
    p.start(QString(PELLORA_BINARY_DIR) + "/bin/pellora", args);
    ProgramRun run;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        // Standard error is read between 100 ms polls, so waitFor can match while the program is
        // still running.
        if (p.waitForFinished(100)) {
            run.exitedByItself = true;
            run.exitCode = p.exitCode();
            break;
        }
        run.err += QString::fromUtf8(p.readAllStandardError());
        // The match is against all output gathered so far. Breaking here leaves the process alive,
        // and the block below kills it.
        if (!waitFor.isEmpty() && run.err.contains(waitFor)) break;
    }
    if (!run.exitedByItself) {
        p.kill();
        // Waiting after kill lets the last read below collect output still buffered from the dead
        // process.
        p.waitForFinished(5000);
    }
    // This read catches whatever was written after the last poll, whether the process exited or
    // was killed.
    run.err += QString::fromUtf8(p.readAllStandardError());
    return run;
}

}  // namespace

TEST(EndToEnd, MissingArchiveInAnEndingModeReportsAndEnds) {
    QTemporaryDir home;
    const ProgramRun run = RunPellora(home, {"-extract", home.filePath("no such.zip")});
    EXPECT_TRUE(run.exitedByItself);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains("pellora: information: Archive does not exists !")) << run.err.toStdString();
    // The history and window state were saved on the way out.
    QFile settings(home.filePath("user/settings.json"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_TRUE(settings.readAll().contains("no such.zip"));
}

TEST(EndToEnd, SwitchInOtherCaseIsOpenedAsAPathAndTheProgramStaysOpen) {
    QTemporaryDir home;
    QFile(home.filePath("a.zip")).open(QIODevice::WriteOnly);
    // "-Extract" is not the "-extract" switch, so it is taken as a path. The program reports that
    // archive missing and stays open, so the run ends on the waitFor match.
    const ProgramRun run = RunPellora(home, {"-Extract", home.filePath("a.zip")}, "Archive does not exists !");
    EXPECT_FALSE(run.exitedByItself);
    EXPECT_TRUE(run.err.contains("pellora: information: Archive does not exists !")) << run.err.toStdString();
}

TEST(EndToEnd, FileOfNoSupportedKind) {
    QTemporaryDir home;
    QFile f(home.filePath("notes.exe"));
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(1000, 'x'));
    f.close();
    // The file holds 1000 'x' bytes under an .exe name.
    const ProgramRun run = RunPellora(home, {home.filePath("notes.exe")}, "No supported archive");
    EXPECT_TRUE(run.err.contains("pellora: information: No supported archive ! ")) << run.err.toStdString();
}

TEST(EndToEnd, ListModeWithoutShellList) {
    QTemporaryDir home;
    // "-addfiles" with "x" reports the temporary-file message and exits on its own.
    const ProgramRun run = RunPellora(home, {"-addfiles", "x"});
    EXPECT_TRUE(run.exitedByItself);
    EXPECT_TRUE(
        run.err.contains("pellora: information: Temp file not found ! Make sure you have permission to write to \""))
        << run.err.toStdString();
}

TEST(EndToEnd, ExtractStartModeUnpacksAZipBesideIt) {
    QTemporaryDir home;
    QDir(home.path()).mkpath("src/sub");
    for (const char* name : {"src/a.txt", "src/sub/b.txt"}) {
        QFile f(home.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("content of ") + name);
    }
    // The working directory is src, so the archive's entries are stored relative to it; extraction
    // must recreate "sub/b.txt".
    QProcess zip;
    zip.setWorkingDirectory(home.filePath("src"));
    zip.start("zip", {"-q", "-r", home.filePath("my archive.zip"), "."});
    ASSERT_TRUE(zip.waitForFinished(20000));
    ASSERT_EQ(zip.exitCode(), 0);

    const ProgramRun run = RunPellora(home, {"-extract", home.filePath("my archive.zip")});
    EXPECT_TRUE(run.exitedByItself) << run.err.toStdString();
    // The files are unpacked into a folder named after the archive without its extension, beside
    // the archive.
    QFile b(home.filePath("my archive/sub/b.txt"));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly)) << run.err.toStdString();
    EXPECT_EQ(b.readAll(), "content of src/sub/b.txt");
}
