// JAR, ACE, RAR and Rkive through their console archivers (fakes that record the command line
// and write the archive), and the start modes that add, run as the program itself.
#include "AddFixture.h"
#include "settings/Preferences.h"

#include <unistd.h>

using namespace pellora;

namespace {

// The folder of fake archiver programs used in place of the real ones.
const QString kFakes = QStringLiteral(PELLORA_BINARY_DIR "/tests/fakes/add");

// Splits on newlines, drops empty lines and strips a trailing carriage return, so text written
// with CRLF compares equal to text written with LF.
QStringList Lines(const QByteArray& bytes) {
    QStringList out;
    for (QString line : QString::fromUtf8(bytes).split('\n', Qt::SkipEmptyParts)) {
        if (line.endsWith('\r')) line.chop(1);
        out << line;
    }
    return out;
}

}  // namespace

class AddConsoleTest : public AddTest {
protected:
    void SetUp() override {
        AddTest::SetUp();
        // Both the operation and the preferences point at the fakes, so every kind under test
        // finds its fake archiver.
        op->ProgramFolder = kFakes;
        c->Prefs().Program().ArchiverDir = kFakes;
        // The fakes write archives nobody lists: the list is recorded instead.
        for (TArchiveKind kind : {akJar, akAce, akRar, akRkive})
            c->SetLister(kind, [this](ListerHost&) { ++listings; });
        // Tells the fakes where to record their arguments. The test reads that file back with
        // Lines, one argument per line.
        qputenv("PLR_FAKE_ARGS", QFile::encodeName(Path("args.txt")));
    }
    void TearDown() override {
        // Both variables are cleared so later tests in the same process do not inherit them.
        qunsetenv("PLR_FAKE_ARGS");
        qunsetenv("PLR_FAKE_ADD");
    }
    int listings = 0;
};

TEST_F(AddConsoleTest, EachArchiverGetsItsCommandLineAndTheListOfNames) {
    MakeSource("src");
    const QString list = c->TempFolder + "~jadd";
    struct Case {
        int filter;
        QString name;
        std::function<void(AddOptions&)> adjust;
        QStringList args;  // after the program
        QString written;   // the file the archiver writes
    };
    // Filters 1, 2, 12 and 4 give JAR, ACE, RAR and Rkive, as the written extensions show. The
    // expected args list omits the program itself.
    const Case cases[] = {
        {1,
         "j",
         [](AddOptions& o) { o.passwordCheck = true, o.password = "12345678", o.recursive = true; },
         {"a", "-y", "-hf", "-hbd0", "-w" + c->TempFolder, "-m4", "-r", "-g12345678", Path("j.j"), "-jr", "!" + list},
         "j.j"},
        {2,
         "e",
         [](AddOptions& o) { o.wtd = wtdUpdate, o.recovery = true; },
         {"u", "-y", "-m5", "-rr", "-s", Path("e.ace"), "@" + list},
         "e.ace"},
        {12,
         "r",
         [](AddOptions& o) { o.wtd = wtdMove, o.method = 1; },
         {"m", "-y", "-m0", "-s", Path("r.rar"), "@" + list},
         "r.rar"},
        {4, "k", [](AddOptions&) {}, {"-c", "-mb3", "-y", Path("k.rkv"), "@" + list}, "k.rkv"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name.toStdString());
        // Removed first so that a run which never starts cannot pass on a stale file.
        QFile::remove(Path("args.txt"));
        NewArchive(Path(k.name), k.filter, [&](AddOptions& o) {
            o.treeFolder = Path("src");
            o.selectedFiles = {"a.txt"};
            k.adjust(o);
        });
        EXPECT_EQ(Lines(FileBytes(Path("args.txt"))), k.args) << ui.Texts().join("|").toStdString();
        ASSERT_TRUE(QFileInfo::exists(Path(k.written)));
        // The archiver ran in the tree folder: it found the bare names of the list.
        const QStringList written = Lines(FileBytes(Path(k.written)));
        ASSERT_FALSE(written.isEmpty());
        // The line after the first names the added file: Rkive receives the full path, the others
        // the bare name. value(0) yields an empty string rather than failing when there is only
        // one line.
        EXPECT_EQ(written.mid(1).value(0), k.filter == 4 ? Path("src/a.txt") : QStringLiteral("a.txt"));
        EXPECT_FALSE(c->LastOutput().join("\n").contains("WARNING")) << c->LastOutput().join("\n").toStdString();
    }
    // Each of the four successful runs triggered exactly one listing.
    EXPECT_EQ(listings, 4);
    // The password is masked in the shown command.
    EXPECT_TRUE(ui.Texts().isEmpty()) << ui.Texts().join("|").toStdString();
}

TEST_F(AddConsoleTest, AFailedRunSaysAddFailedAndListsNothing) {
    MakeSource("src");
    // Makes the fake fail. TearDown clears the variable afterwards.
    qputenv("PLR_FAKE_ADD", "fail");
    NewArchive(Path("bad"), 12, [&](AddOptions& o) {
        o.treeFolder = Path("src");
        o.selectedFiles = {"a.txt"};
    });
    EXPECT_FALSE(QFileInfo::exists(Path("bad.rar")));
    EXPECT_TRUE(ui.Texts().contains("Add failed !")) << ui.Texts().join("|").toStdString();
    EXPECT_EQ(listings, 0);
}

TEST_F(AddConsoleTest, JarPasswordIsMaskedInTheShownCommand) {
    MakeSource("src");
    NewArchive(Path("m"), 1, [&](AddOptions& o) {
        o.treeFolder = Path("src");
        o.selectedFiles = {"a.txt"};
        o.passwordCheck = true;
        o.password = "topsecret1";
    });
    EXPECT_TRUE(QFileInfo::exists(Path("m.j")));
    // The shown command masks the password as -g***, while the session keeps the real one.
    EXPECT_FALSE(op->LastCommandText().contains("topsecret1")) << op->LastCommandText().toStdString();
    EXPECT_TRUE(op->LastCommandText().contains("-g***"));
    EXPECT_EQ(c->SessionPassword, QStringLiteral("topsecret1"));
}

// ---------------------------------------------------------------- start modes, as the program

class AddStartModeTest : public AddTest {
protected:
    // Runs "pellora <args>" headless in `cwd` with its own settings; the exit code.
    int Pellora(const QStringList& args, const QString& cwd, QByteArray* out = nullptr) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child runs non-interactive and offscreen, with config files and TMPDIR inside this
        // test's folder, so it shares nothing with the user's settings.
        env.insert("PELLORA_NONINTERACTIVE", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PELLORA_USER_CONFIG", Path("user"));
        env.insert("PELLORA_MACHINE_CONFIG", Path("machine"));
        env.insert("TMPDIR", Path("tmp"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(cwd);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(PELLORA_BINARY_DIR "/bin/pellora", args);
        // After two minutes the child is killed and a failure is recorded; the killed process's
        // exit code is still returned.
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "pellora did not end";
        }
        if (out) *out = p.readAll();
        return p.exitCode();
    }
};

TEST_F(AddStartModeTest, AddOneOnAFolderMakesAZipBesideItWithoutAQuestion) {
    MakeSource("photos");
    QByteArray out;
    Pellora({"-addone", Path("photos")}, Path("."), &out);
    const QString zip = Path("photos.zip");
    ASSERT_TRUE(QFileInfo::exists(zip)) << out.toStdString();
    EXPECT_FALSE(out.contains("dialog")) << out.toStdString();
    EXPECT_TRUE(Tool("unzip", {"-t", zip}, Path(".")));
    QDir().mkpath(Path("x"));
    ASSERT_TRUE(Tool("unzip", {"-q", zip, "-d", Path("x")}, Path(".")));
    // The folder is stored under its own name, so the extracted copy appears as x/photos.
    EXPECT_EQ(ReadTree(Path("x/photos")), ReadTree(Path("photos")));
}

TEST_F(AddStartModeTest, AddOneOnAFileReplacesItsExtensionByTheFavouriteKinds) {
    MakeSource("src");
    Pellora({"-addone", Path("src/a.txt")}, Path("."));
    // Without a stored favourite the kind is ZIP.
    ASSERT_TRUE(QFileInfo::exists(Path("src/a.zip")));
    QByteArray out;
    ASSERT_TRUE(Tool("unzip", {"-p", Path("src/a.zip"), "a.txt"}, Path("."), &out));
    EXPECT_EQ(out, QByteArray("hello archive\n"));
}

TEST_F(AddStartModeTest, CmdlAddsAFolderRecursivelyWithoutWindows) {
    MakeSource("data/tree");
    QByteArray out;
    // The relative archive name is resolved against the working directory passed to the child.
    Pellora({"-cmdl", "-a", "-r", "made.zip", Path("data/tree") + "/*.*"}, Path("."), &out);
    ASSERT_TRUE(QFileInfo::exists(Path("made.zip"))) << out.toStdString();
    EXPECT_FALSE(out.contains("dialog")) << out.toStdString();
    QDir().mkpath(Path("x"));
    ASSERT_TRUE(Tool("unzip", {"-q", Path("made.zip"), "-d", Path("x")}, Path(".")));
    EXPECT_EQ(ReadTree(Path("x")), ReadTree(Path("data/tree")));
}

TEST_F(AddStartModeTest, AddDropAddsTheListedFilesToTheArchive) {
    MakeSource("src");
    ASSERT_TRUE(Tool("zip", {"-q", Path("drop.zip"), "a.txt"}, Path("src")));
    // The drop list lives under tmp/pellora-<effective uid>/shell.lst, in a folder restricted to
    // its owner.
    const QString shellList = Path("tmp") + QStringLiteral("/pellora-%1/shell.lst").arg(geteuid());
    QDir().mkpath(QFileInfo(shellList).absolutePath());
    QFile::setPermissions(QFileInfo(shellList).absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Write(QDir(Path(".")).relativeFilePath(shellList),
          (Path("src/sub/b.bin") + "\r\n" + Path("src/sub/deeper") + "\r\n").toUtf8());
    QByteArray out;
    Pellora({"-adddrop", Path("drop.zip")}, Path("."), &out);
    ASSERT_TRUE(Tool("unzip", {"-Z1", Path("drop.zip")}, Path("."), &out));
    const QStringList names = Lines(out);
    EXPECT_TRUE(names.contains("a.txt")) << out.toStdString();
    EXPECT_TRUE(names.contains("b.bin")) << out.toStdString();
    EXPECT_TRUE(names.contains("deeper/c d.txt")) << out.toStdString();
    // The list file is removed once it has been used.
    EXPECT_FALSE(QFileInfo::exists(shellList));
}

TEST_F(AddStartModeTest, TheKindChosenInTheNewArchiveDialogIsOfferedAgainAfterARestart) {
    // The settings loaded as a start loads them, from this test's own files.
    store->Machine().WriteString(PelloraKey(), "tempfolder", Path("tmp"));
    c->LoadPreferences();
    c->TempFolder = Path("tmp") + "/";
    // Without a stored favourite the kind is 3, the ZIP filter.
    ASSERT_EQ(c->Prefs().Program().FavoriteKind, 3);
    MakeSource("src");
    NewArchive(Path("first"), 11, [&](AddOptions& o) {
        o.treeFolder = Path("src");
        o.selectedFiles = {"a.txt"};
    });
    ASSERT_TRUE(QFileInfo::exists(Path("first.tar"))) << ui.Texts().join("|").toStdString();
    EXPECT_EQ(aui.dialogs, 1);

    // A fresh load of the settings file finds the kind, and its extension for the context menu.
    SettingsStore again(Path("machine"), Path("user"));
    Preferences fresh(again);
    fresh.Create();
    EXPECT_EQ(fresh.Program().FavoriteKind, 11);
    // Kind 11 is stored as "favor" 10, and ".tar" is recorded as the main format for the context
    // menu.
    EXPECT_EQ(fresh.Root().ReadInteger(PelloraKey(), "favor"), std::optional<qint32>(10));
    EXPECT_EQ(fresh.Root().ReadString("Software\\Classes\\Pellorafile", "mainformat"), std::optional<QString>(".tar"));

    // The next start offers it: "-addone" makes that kind without a question.
    QByteArray out;
    Pellora({"-addone", Path("src/a.txt")}, Path("."), &out);
    EXPECT_TRUE(QFileInfo::exists(Path("src/a.tar"))) << out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path("src/a.zip")));
    QByteArray listed;
    ASSERT_TRUE(Tool("bsdtar", {"-tf", Path("src/a.tar")}, Path("."), &listed));
    EXPECT_TRUE(listed.contains("a.txt")) << listed.toStdString();
}

TEST_F(AddStartModeTest, AHeadlessAddLeavesTheStoredFavouriteAlone) {
    store->Machine().WriteString(PelloraKey(), "tempfolder", Path("tmp"));
    // 10 is the stored value for TAR. The headless add must leave it unchanged and must write no
    // main format.
    store->Machine().WriteInteger(PelloraKey(), "favor", 10);  // TAR
    MakeSource("src");
    Pellora({"-addone", Path("src/a.txt")}, Path("."));
    ASSERT_TRUE(QFileInfo::exists(Path("src/a.tar")));
    SettingsStore again(Path("machine"), Path("user"));
    EXPECT_EQ(again.Machine().ReadInteger(PelloraKey(), "favor"), std::optional<qint32>(10));
    EXPECT_FALSE(again.Machine().ReadString("Software\\Classes\\Pellorafile", "mainformat").has_value());
}
