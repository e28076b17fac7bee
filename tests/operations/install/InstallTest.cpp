// Install: an archive with one setup program is extracted whole into the temp folder's
// "~setup" folder and only that program is started; the user says when it has finished.
#include <QElapsedTimer>
#include <QThread>

#include "InstallOperation.h"
#include "OperationFixture.h"
#include "SetupLauncher.h"

using namespace pellora;
using namespace pellora::test;

namespace {

// Records each launch instead of running anything. Scripts and programs both add their folder to
// the one shared folders list.
class RecordingSetupLauncher : public SetupLauncher {
public:
    QStringList scripts, programs, folders;
    // Returns success for each script, so the operation carries on as if the script had started.
    bool RunScript(const QString& script, const QString& folder) override {
        scripts << script;
        folders << folder;
        return true;
    }
    void OpenProgram(const QString& program, const QString& folder) override {
        programs << program;
        folders << folder;
    }
};

// Waits until `path` exists: the setup program runs on its own, without Pellora waiting.
bool AppearsSoon(const QString& path) {
    // Polls every 20 ms for up to 30 seconds, then checks once more, so a file written at the last
    // moment still counts.
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(path) && t.elapsed() < 30000) QThread::msleep(20);
    return QFileInfo::exists(path);
}

// Builds on OperationTest, which supplies the controller c, the extract operation, the scripted ui
// and helpers such as Write, Tool and OpenArchive.
class InstallTest : public OperationTest {
protected:
    // An archive with `setupName` in "disk1/" that writes the marker file, and a data file.
    void MakeArchive(const QString& setupName, const QStringList& extra = {}) {
        // The script writes its working directory to a .tmp file and renames it. The marker
        // therefore appears complete at once, and a poll cannot read it half written.
        marker = Path("marker.txt");
        Write("src/disk1/" + setupName, "#!/bin/sh\npwd > '" + QFile::encodeName(marker) +
                                            ".tmp'\n"
                                            "mv '" +
                                            QFile::encodeName(marker) + ".tmp' '" + QFile::encodeName(marker) + "'\n");
        Write("src/data/payload.bin", QByteArray(5000, 'p'));
        for (const QString& e : extra) Write("src/" + e, "another");
        // zip runs inside src, so entries are stored as disk1/... and data/... without the src
        // prefix.
        ASSERT_TRUE(Tool("zip", {"-qr", Path("setup.zip"), "."}, Path("src")));
        OpenArchive(Path("setup.zip"));
    }
    // Install extracts below the controller's temp folder, into ~setup/.
    QString Setup() const { return c->TempFolder + "~setup/"; }
    QString marker;
};

TEST_F(InstallTest, TheSetupScriptRunsFromTheSetupFolderAndOnlyItRuns) {
    qunsetenv("DISPLAY");  // no terminal emulator: the script runs unseen
    // Clearing both display variables covers X11 and Wayland sessions alike.
    qunsetenv("WAYLAND_DISPLAY");
    MakeArchive("setup.sh");
    ASSERT_TRUE(c->Commands().install);
    ASSERT_TRUE(c->Commands().installButtonShown);
    DesktopSetupLauncher launcher(nullptr);
    InstallOperation install(*c, *extract, launcher);
    QString panelDuringBox;
    // Captures the status panel at the moment the box appears, so the waiting text can be checked
    // while the user is being asked.
    ui.onBox = [&](const ShownBox&) { panelDuringBox = c->StatusPanel(1); };
    selected = {0};  // a selection does not narrow what Install extracts
    install.toolinstallClick();

    EXPECT_EQ(ui.Texts(), QStringList{"Click to OK when Setup is finished"});
    EXPECT_EQ(panelDuringBox, "Waiting for Setup ...");
    EXPECT_EQ(install.LastSetupProgram(), Setup() + "disk1/setup.sh");
    // The whole archive, with its folders.
    EXPECT_EQ(FilesBelow(Setup()), (QStringList{"data/payload.bin", "disk1/setup.sh"}));
    ASSERT_TRUE(AppearsSoon(marker));
    // pwd printed the program's own folder, so the script started with disk1 as its working
    // directory. canonicalFilePath keeps the comparison valid where the temporary path goes
    // through a link.
    EXPECT_EQ(ReadAll(marker).trimmed(), QFileInfo(Setup() + "disk1").canonicalFilePath().toUtf8());
    // Nothing was made executable: the script went through /bin/sh.
    EXPECT_FALSE(QFileInfo(Setup() + "disk1/setup.sh").isExecutable());
    EXPECT_FALSE(QFileInfo(Setup() + "data/payload.bin").isExecutable());
    // Every extracted file is deleted when the window closes.
    EXPECT_TRUE(c->DeleteOnClose().contains(Setup() + "disk1/setup.sh"));
    EXPECT_TRUE(c->DeleteOnClose().contains(Setup() + "data/payload.bin"));
    // Install does not count as a confirmed operation.
    EXPECT_FALSE(c->OperationConfirmed);
    // Cleaning up on close removes the extracted files, and the ~setup folder goes with them.
    c->CleanUpOnClose();
    EXPECT_FALSE(QFileInfo::exists(Setup()));
}

TEST_F(InstallTest, AShownSetupScriptRunsInTheTerminalEmulator) {
    // A terminal emulator that notes how it was called and runs what follows "-e".
    const QString bin = Path("bin");
    // The fake emulator writes each argument on its own line, skips up to and past -e, and execs
    // the rest, so the script really runs.
    Write("bin/x-terminal-emulator", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(Path("terminal.txt")) +
                                         "'\nwhile [ \"$1\" != -e ]; do shift; done\nshift\nexec \"$@\"\n");
    QFile::setPermissions(bin + "/x-terminal-emulator", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // PATH and DISPLAY are saved and put back before any assertion can return early, so later
    // tests see the old environment.
    const QByteArray oldPath = qgetenv("PATH");
    const QByteArray oldDisplay = qgetenv("DISPLAY");
    qputenv("PATH", QFile::encodeName(bin) + ":" + oldPath);
    // With DISPLAY set, the script goes through the terminal emulator found first on PATH.
    qputenv("DISPLAY", ":77");
    MakeArchive("install.sh");
    DesktopSetupLauncher launcher(nullptr);
    InstallOperation install(*c, *extract, launcher);
    install.toolinstallClick();
    const bool ran = AppearsSoon(marker);
    qputenv("PATH", oldPath);
    if (oldDisplay.isEmpty())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", oldDisplay);
    ASSERT_TRUE(ran);
    const QStringList args = QString::fromUtf8(ReadAll(Path("terminal.txt"))).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(args.size(), 3);
    // Only the last three arguments are checked; whatever comes before -e is not compared.
    EXPECT_EQ(args.mid(args.size() - 3), (QStringList{"-e", "/bin/sh", Setup() + "disk1/install.sh"}));
}

// A Windows program goes to OpenProgram with its own folder. It is not run as a script and does
// not get execute permission.
TEST_F(InstallTest, AWindowsSetupProgramGoesToTheDesktopsOpener) {
    MakeArchive("Setup.EXE");
    ASSERT_TRUE(c->Commands().install);
    RecordingSetupLauncher launcher;
    InstallOperation install(*c, *extract, launcher);
    install.toolinstallClick();
    EXPECT_EQ(launcher.programs, QStringList{Setup() + "disk1/Setup.EXE"});
    EXPECT_EQ(launcher.folders, QStringList{Setup() + "disk1"});
    EXPECT_TRUE(launcher.scripts.isEmpty());
    EXPECT_FALSE(QFileInfo(Setup() + "disk1/Setup.EXE").isExecutable());
}

TEST_F(InstallTest, InstallIsOfferedOnlyForExactlyOneSetupProgram) {
    const struct {
        const char* what;
        QString setup;
        QStringList extra;
        bool offered;
    } cases[] = {
        {"setup.exe", "setup.exe", {}, true},
        {"INSTALL.EXE", "INSTALL.EXE", {}, true},
        {"setup.sh", "setup.sh", {}, true},
        {"install.sh", "install.sh", {}, true},
        {"two setup programs", "setup.sh", {"other/install.exe"}, false},
        {"setup.bat is none", "setup.bat", {}, false},
        {"mysetup.sh is none", "mysetup.sh", {}, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Each row closes the archive and rebuilds src and the zip, because zip -r would add to an
        // existing setup.zip and keep the previous row's files.
        c->Close();
        QDir(Path("src")).removeRecursively();
        QFile::remove(Path("setup.zip"));
        MakeArchive(k.setup, k.extra);
        EXPECT_EQ(c->Commands().install, k.offered);
        RecordingSetupLauncher launcher;
        InstallOperation install(*c, *extract, launcher);
        // Boxes from the previous row are cleared, so the emptiness check sees only this row.
        ui.boxes.clear();
        install.toolinstallClick();
        // Not offered: nothing runs and nothing is extracted.
        EXPECT_EQ(launcher.scripts.size() + launcher.programs.size(), k.offered ? 1 : 0);
        if (!k.offered) EXPECT_TRUE(ui.boxes.empty());
        c->Close();
        // Removing ~setup keeps one row's extracted files out of the next.
        QDir(Setup()).removeRecursively();
    }
}

// setup.sh is a symbolic link to a file outside the archive's folder, and bsdtar stores the link
// itself. Install reports the program as not found instead of running it.
TEST_F(InstallTest, ASetupProgramThatIsALinkOutOfTheFolderIsNotRun) {
    Write("outside.sh", "#!/bin/sh\ntouch '" + QFile::encodeName(Path("linked-ran")) + "'\n");
    QDir().mkpath(Path("src/disk1"));
    ASSERT_TRUE(QFile::link(Path("outside.sh"), Path("src/disk1/setup.sh")));
    ASSERT_TRUE(Tool("bsdtar", {"-cf", Path("setup.tar"), "disk1"}, Path("src")));
    OpenArchive(Path("setup.tar"));
    ASSERT_TRUE(c->Commands().install);
    RecordingSetupLauncher launcher;
    InstallOperation install(*c, *extract, launcher);
    install.toolinstallClick();
    EXPECT_TRUE(launcher.scripts.isEmpty());
    EXPECT_TRUE(ui.Texts().contains("setup.sh not found !")) << ui.Texts().join(" | ").toStdString();
}

}  // namespace
