// "Recover / repair archive" as the user drives it: the kind by extension, the command lines
// and repaired names of the console archivers, ZIP through Pellora's own repair, every message.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "RecoverArchive.h"
#include "session/ListerRegistry.h"
#include "session/MainController.h"
#include "settings/SettingsStore.h"
#include "support/Corpus.h"
#include "support/QStringPrinter.h"
#include "support/ScriptedUi.h"

using namespace pellora;

namespace {

// The exact texts the operation shows in its message boxes on success and on failure.
const QString kRepaired = "Archive repaired !";
const QString kFailed = "Repairing failed !";

class RecoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // QCoreApplication keeps the argc and argv it is given for its whole life, so they are
        // static, and only the first test creates the application.
        static int argc = 1;
        static char arg0[] = PELLORA_BINARY_DIR "/tests/RecoverTests";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        ASSERT_TRUE(dir.isValid());
        // The current folder is process-wide, so the previous one is kept and restored in
        // TearDown.
        previousFolder = QDir::currentPath();
        QDir().mkpath(Path("cwd"));
        QDir::setCurrent(Path("cwd"));  // the console archivers write their copy here
        // The programs in ProgramFolder write each argument they receive to this file, one per
        // line, which RecordedArguments reads back.
        qputenv("PLR_FAKE_ARGS", QFile::encodeName(Path("args.txt")));
        // Cleared so a "fail" set by one test cannot reach the next.
        qunsetenv("PLR_FAKE_REPAIR");
        store = std::make_unique<SettingsStore>(Path("machine"), Path("user"));
        c = std::make_unique<MainController>(ui, *store);
        RegisterListers(*c);
        op = std::make_unique<RecoverArchive>(*c);
        op->ProgramFolder = PELLORA_BINARY_DIR "/tests/fakes/recover";
        // The file dialog records the folder and filter it was opened with and answers with
        // chosen; an empty answer is what a cancelled dialog gives.
        op->askDamagedArchive = [this](const QString& folder, const QString& filter) {
            dialogFolders << folder;
            dialogFilter = filter;
            return chosen;
        };
        // Each cursor change is appended, so a run that sets and restores the busy cursor leaves
        // true then false.
        op->busyCursor = [this](bool on) { cursor << on; };
    }
    void TearDown() override {
        QDir::setCurrent(previousFolder);
        qunsetenv("PLR_FAKE_ARGS");
        qunsetenv("PLR_FAKE_REPAIR");
    }

    QString Path(const QString& rel) const { return dir.filePath(rel); }
    // Relative to the current folder, which SetUp set to cwd, where the console archivers put
    // their repaired copies.
    QString Here(const QString& name) const { return QDir::currentPath() + "/" + name; }
    void Write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList RecordedArguments() {
        const QByteArray text = Read(Path("args.txt"));
        // SkipEmptyParts drops the empty piece after the final newline.
        return QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
    }
    // zip of three small files into `path`; returns the archive's bytes.
    QByteArray MakeZip(const QString& path) {
        for (const char* name : {"one.txt", "two.txt", "three.txt"})
            Write(Path("src/") + name, QByteArray(name).repeated(500));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QProcess p;
        p.setWorkingDirectory(Path("src"));
        // -X leaves out extra fields, so each local header is exactly 30 bytes plus the name,
        // which the CRC test's offset relies on.
        p.start("zip", {"-q", "-X", path, "one.txt", "two.txt", "three.txt"});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0);
        return Read(path);
    }
    void Recover(const QString& file) {
        chosen = file;
        // Boxes are cleared so ui.Texts holds only this run's messages.
        ui.boxes.clear();
        // The operation is reached through the controller's recover hook, as the menu reaches it.
        c->operations.recover = [this] { op->menuRecoverClick(); };
        c->operations.recover();
    }

    QTemporaryDir dir;
    QString previousFolder;
    test::ScriptedUi ui;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainController> c;
    std::unique_ptr<RecoverArchive> op;
    QString chosen;
    QStringList dialogFolders;
    QString dialogFilter;
    QList<bool> cursor;
};

// A matching extension decides the kind whatever is open, as "a.jar" over an open ZIP or "vol.c17"
// over an open RAR. With no matching rule, as for ".7z" or no extension, the open archive's kind
// is kept. So "a.7z" gives akNone alone but akRar with a RAR open.
TEST_F(RecoverTest, KindComesFromTheExtensionLaterRulesWin) {
    const struct {
        const char* file;
        TArchiveKind open;
        TArchiveKind expected;
    } cases[] = {
        {"a.j", akNone, akJar},     {"a.J05", akNone, akJar},  {"a.jar", akZip, akJar},  {"a.ace", akNone, akAce},
        {"vol.C02", akNone, akAce}, {"vol.c17", akRar, akAce}, {"a.zip", akNone, akZip}, {"a.ZIP", akAce, akZip},
        {"a.rar", akNone, akRar},   {"a.7z", akNone, akNone},  {"a.7z", akRar, akRar},   {"noextension", akLha, akLha},
    };
    for (const auto& k : cases) EXPECT_EQ(RecoverArchive::KindOfDamagedFile(k.file, k.open), k.expected) << k.file;
}

TEST_F(RecoverTest, ConsoleArchiversGetTheirCommandLinesAndTheRepairedCopyIsOpened) {
    PELLORA_REQUIRE_CORPUS("rar/libarchive/rar5_compressed.rar", "ace/unace/multivolume.c01");
    const struct {
        QString damaged;
        QString source;  // what the damaged file holds
        QString verb;
        QString repaired;
        bool listed;  // the repaired copy lists entries (JAR has no lister here)
    } cases[] = {
        {Path("in/old.j"), {}, "rh", "$recover.j", false},
        {Path("in/vol.C02"), test::CorpusPath("ace/unace/multivolume.c01"), "r", "Repaired.ace", true},
        {Path("in/d.rar"), test::CorpusPath("rar/libarchive/rar5_compressed.rar"), "r", "fixed.d.rar", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.damaged.toStdString());
        // The JAR case has no sample and gets plain bytes; the others copy a real archive so the
        // repaired copy can be listed.
        Write(k.damaged, k.source.isEmpty() ? QByteArray("damaged jar") : Read(k.source));
        Recover(k.damaged);
        // The expected program follows the verb and extension: "rh" means jar32, a .rar name means
        // rar, anything else ace32.
        const QString program = op->ProgramFolder + "/" +
                                (k.verb == "rh"              ? "jar32"
                                 : k.damaged.endsWith("rar") ? "rar"
                                                             : "ace32");
        // The program receives the verb and the path as two arguments, while CommandLine shows the
        // path quoted.
        EXPECT_EQ(RecordedArguments(), (QStringList{k.verb, k.damaged}));
        EXPECT_EQ(op->CommandLine(), program + " " + k.verb + " \"" + k.damaged + "\"");
        // The archiver here is expected to write the damaged bytes unchanged under the repaired
        // name in the current folder, so the copy must match the input.
        EXPECT_EQ(Read(Here(k.repaired)), Read(k.damaged));
        ASSERT_FALSE(ui.boxes.empty());
        EXPECT_EQ(ui.boxes.front().text, kRepaired);
        EXPECT_EQ(c->Session().ArchivePath, Here(k.repaired));
        if (k.listed) EXPECT_GT(c->Model().Count(), 0);
        EXPECT_TRUE(c->Busy());
        EXPECT_TRUE(c->DropAccepted());
        EXPECT_TRUE(c->LastOutput().join('\n').contains("fake: repairing")) << c->LastOutput().join('\n').toStdString();
        // Removed so the next case starts without this one's copy.
        QFile::remove(Here(k.repaired));
    }
    // The filter is that of the last dialog opened; its first pair lists the four repairable
    // extensions.
    EXPECT_EQ(dialogFilter, RecoverArchive::DialogFilter());
    EXPECT_TRUE(dialogFilter.startsWith("Recoverable archives (*.j, *.ace, *.zip, *.rar)|*.j;*.ace;*.rar;*.zip|"));
}

TEST_F(RecoverTest, ConsoleRepairThatWritesNothing) {
    // In this mode no repaired copy is written, and the output must still carry "Archive is
    // damaged beyond repair", as checked below.
    qputenv("PLR_FAKE_REPAIR", "fail");
    // JAR and RAR end silently, ACE says so; a copy left from an earlier run is no success.
    const struct {
        QString file;
        QStringList boxes;
        bool leftover;
    } cases[] = {
        {Path("x.j"), {}, false},         {Path("x.rar"), {}, false}, {Path("x.ace"), {kFailed}, false},
        {Path("x.ace"), {kFailed}, true}, {Path("x.rar"), {}, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file.toStdString() + (k.leftover ? " with a leftover" : ""));
        Write(k.file, "damaged");
        // The repaired name is computed the same way the operation does, so a leftover lands
        // exactly where it would look.
        const QString repaired =
            RecoverArchive::RepairedFileName(RecoverArchive::KindOfDamagedFile(k.file, akNone), k.file);
        // A copy present before the run must not count as success: ArchivePath stays empty and the
        // boxes match the case without it.
        if (k.leftover) Write(repaired, "from an earlier run");
        // Cleared so an archive opened in an earlier round cannot pass the check below.
        c->Session().ArchivePath.clear();
        Recover(k.file);
        EXPECT_EQ(ui.Texts(), k.boxes);
        EXPECT_EQ(c->Session().ArchivePath, QString());
        EXPECT_TRUE(c->LastOutput().contains("Archive is damaged beyond repair"))
            << c->LastOutput().join('\n').toStdString();
        EXPECT_TRUE(c->Busy());
        EXPECT_TRUE(c->DropAccepted());
        QFile::remove(repaired);
    }
}

TEST_F(RecoverTest, AnExistingRecoverJStopsTheJarRepairBeforeItRuns) {
    Write(Here("$recover.j"), "earlier");
    Write(Path("y.j"), "damaged");
    Recover(Path("y.j"));
    EXPECT_EQ(ui.Texts(), QStringList{"$recover.j already exists ! Please change folder"});
    // No args.txt means no archiver was started, and the earlier copy keeps its bytes.
    EXPECT_FALSE(QFileInfo::exists(Path("args.txt")));
    EXPECT_EQ(Read(Here("$recover.j")), QByteArray("earlier"));
    EXPECT_TRUE(c->DropAccepted());
}

TEST_F(RecoverTest, MissingArchiverOrUnrepairableKindStops) {
    Write(Path("y.ace"), "damaged");
    op->ProgramFolder = Path("nothing here");
    Recover(Path("y.ace"));
    // The message names the full program path the operation looked for.
    EXPECT_EQ(ui.Texts(), QStringList{Path("nothing here") + "/ace32 not found !"});
    EXPECT_FALSE(QFileInfo::exists(Path("args.txt")));
    EXPECT_TRUE(c->DropAccepted());

    // The .7z extension matches no rule and nothing is open, so the kind stays akNone and the
    // operation refuses it.
    Write(Path("s.7z"), "7z");
    Recover(Path("s.7z"));
    EXPECT_EQ(ui.Texts(), QStringList{"This archive typ can not be repaired !"});
    EXPECT_TRUE(c->DropAccepted());
}

TEST_F(RecoverTest, CancelledDialogDoesNothing) {
    c->SourceFolder = Path("start");
    // An empty answer cancels: the dialog was opened in the controller's SourceFolder and no
    // message follows.
    Recover(QString());
    EXPECT_EQ(dialogFolders, QStringList{Path("start")});
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(c->DropAccepted());
}

TEST_F(RecoverTest, ACutZipIsRepairedBesideItAndOpened) {
    const QByteArray zip = MakeZip(Path("in/data.zip"));
    // The first central directory signature marks where the entries end.
    const qsizetype central = zip.indexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_GT(central, 0);
    Write(Path("in/data.zip"), zip.left(central - 10));  // the end of the last entry is lost too
    Recover(Path("in/data.zip"));
    EXPECT_EQ(ui.Texts(), QStringList{kRepaired});
    // The repaired copy sits beside the damaged file under a "Repaired-" prefix.
    EXPECT_EQ(c->Session().ArchivePath, Path("in/Repaired-data.zip"));
    EXPECT_EQ(c->Session().ArchiveKind, akZip);
    // Only one.txt and two.txt come back, since three.txt's data is cut short.
    ASSERT_EQ(c->Model().Count(), 2);
    EXPECT_EQ(c->Model().Row(0).EntryName, "one.txt");
    EXPECT_EQ(c->Model().Row(1).EntryName, "two.txt");
    // The busy cursor is set once and cleared once.
    EXPECT_EQ(cursor, (QList<bool>{true, false}));
    EXPECT_TRUE(c->Busy());
    EXPECT_TRUE(c->DropAccepted());
    QProcess t;
    // unzip -tq tests every entry of the rebuilt archive, so a zero exit code means it reads as a
    // valid ZIP.
    t.start("unzip", {"-tq", Path("in/Repaired-data.zip")});
    t.waitForFinished(60000);
    EXPECT_EQ(t.exitCode(), 0) << t.readAll().toStdString();
}

TEST_F(RecoverTest, AnEarlierRepairedCopyIsReplacedOnlyOnYes) {
    const QByteArray zip = MakeZip(Path("data.zip"));
    Write(Path("Repaired-data.zip"), "earlier");
    // Answers are button indexes; 1 is No on a Yes/No box.
    ui.answers = {1};  // No
    chosen = Path("data.zip");
    ui.boxes.clear();
    // Called directly with chosen already set; this is the same call Recover makes through the
    // hook.
    op->menuRecoverClick();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "\"" + Path("Repaired-data.zip") + "\" already exists.\r\nReplace it ?");
    EXPECT_EQ(ui.boxes[0].buttons, unsigned(mbYesNo));
    // Answering No leaves the earlier copy as it was and opens nothing.
    EXPECT_EQ(Read(Path("Repaired-data.zip")), QByteArray("earlier"));
    EXPECT_TRUE(c->Session().ArchivePath.isEmpty());

    ui.answers = {0};  // Yes
    // With Yes the copy is rebuilt from the whole archive, so all three entries list.
    Recover(Path("data.zip"));
    EXPECT_EQ(ui.Texts().last(), kRepaired);
    EXPECT_EQ(c->Model().Count(), 3);
}

TEST_F(RecoverTest, UnreadableZipEndsWithTheFailureMessageAndAUsableWindow) {
    // A folder named like a ZIP passes the extension check but cannot be read.
    QDir().mkpath(Path("folder.zip"));  // a folder cannot be read as an archive
    Recover(Path("folder.zip"));
    EXPECT_EQ(ui.Texts(), QStringList{kFailed});
    EXPECT_FALSE(QFileInfo::exists(Path("Repaired-folder.zip")));
    EXPECT_FALSE(c->LastOutput().isEmpty());
    // The cursor is restored on this failing path too.
    EXPECT_EQ(cursor, (QList<bool>{true, false}));
    EXPECT_TRUE(c->Busy());
    EXPECT_TRUE(c->DropAccepted());
}

TEST_F(RecoverTest, EntriesThatFailTheirCrcAreNamedInTheLog) {
    QByteArray zip = MakeZip(Path("z.zip"));
    // Damage the data of the first entry (it starts after its 30-byte header and name).
    zip[30 + 7 + 5] = char(zip[30 + 7 + 5] ^ 0x55);
    Write(Path("z.zip"), zip);
    Recover(Path("z.zip"));
    // A CRC mismatch still counts as repaired; the bad entry is only named in the log.
    EXPECT_EQ(ui.Texts(), QStringList{kRepaired});
    EXPECT_TRUE(c->LastOutput().contains("CRC error: one.txt")) << c->LastOutput().join('\n').toStdString();
    // two.txt's bytes were untouched, so it must not be named.
    EXPECT_FALSE(c->LastOutput().contains("CRC error: two.txt"));
}

}  // namespace
