// "Multi archive extract" driven as the user does: archives of several kinds into one folder,
// the two target layouts, cancel during a run, archives that fail, the start mode's list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QProcess>
#include <QRadioButton>
#include <QCheckBox>
#include <QTemporaryDir>
#include <memory>

#include "ExtractOperation.h"
#include "MultiExtractRules.h"
#include "Tmultifileextract.h"
#include "platform/PlatformPaths.h"
#include "session/ListerRegistry.h"
#include "session/MainController.h"
#include "settings/SettingsStore.h"
#include "support/QStringPrinter.h"
#include "support/ScriptedExtractUi.h"
#include "support/ScriptedUi.h"

using namespace pellora;

namespace {

using Tree = QMap<QString, QByteArray>;

// i counts from 1, so Fruit(1) is apple.
QString Fruit(int i) {
    static const char* const kNames[] = {"apple", "berry", "cherry", "damson", "elder"};
    return QString::fromLatin1(kNames[i - 1]);
}

// Maps each file below root, hidden ones included, to its bytes, keyed by its path relative to
// root. Two extractions can then be compared with one ==, whatever order they list in. Folders add
// no keys, so empty folders are not compared.
Tree ReadTree(const QString& root) {
    Tree tree;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        tree[QDir(root).relativeFilePath(path)] = f.readAll();
    }
    return tree;
}

class MultiExtractTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int argc = 1;
        static char arg0[] = PELLORA_BINARY_DIR "/tests/MultiExtractTests";
        static char* argv[] = {arg0, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
        ASSERT_TRUE(dir.isValid());
        // TMPDIR points into the temporary directory and the folder is created, so temporary files
        // the program makes stay inside it.
        qputenv("TMPDIR", QFile::encodeName(dir.filePath("tmp")));
        QDir().mkpath(dir.filePath("tmp"));
        store = std::make_unique<SettingsStore>(Path("machine"), Path("user"));
        c = std::make_unique<MainController>(ui, *store);
        RegisterListers(*c);
        // The operation uses the scripted extract ui, and the controller's extract command is
        // routed to its extractClick.
        op = std::make_unique<ExtractOperation>(*c, *store, xui, c->Back());
        c->operations.extract = [this] { op->extractClick(); };
        // pumpEvents calls onPump when one is set, which lets a test act between archives, as the
        // cancel test does.
        c->pumpEvents = [this] {
            if (onPump) onPump();
        };
    }

    QString Path(const QString& rel) const { return dir.filePath(rel); }
    // Parent folders are made first. A failed open ends only this helper, since ASSERT returns
    // from the void function.
    void Write(const QString& rel, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(Path(rel)).absolutePath());
        QFile f(Path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Runs a command-line archiver and waits up to 10 s for it to start and 2 minutes for it to
    // end. A non-zero exit adds a failure with the output read so far; the result is true only for
    // a normal exit with code 0.
    bool Tool(const QString& program, const QStringList& args, const QString& cwd, const QString& stdoutFile = {}) {
        QProcess p;
        p.setWorkingDirectory(cwd);
        if (!stdoutFile.isEmpty()) p.setStandardOutputFile(stdoutFile);
        p.start(program, args);
        if (!p.waitForStarted(10000)) return false;
        p.waitForFinished(120000);
        if (p.exitCode() != 0) ADD_FAILURE() << program.toStdString() << ": " << p.readAll().toStdString();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // A small tree the archivers pack: a text, a binary and a file in a folder.
    void MakeSource(const QString& rel, const QByteArray& salt) {
        QByteArray bin;
        // The binary content depends on the salt's length, so sources made with salts of different
        // lengths differ.
        for (int i = 0; i < 40000; ++i) bin += char((i * 7919 + salt.size()) >> 3);
        Write(rel + "/a.txt", "hello " + salt + "\n");
        Write(rel + "/sub/b.bin", bin);
    }
    // `count` zip archives apple.zip, berry.zip, ... holding one file each (apple.txt, ...); names
    // that do not look like the parts of a split archive.
    QStringList MakeZips(int count) {
        QStringList zips;
        for (int i = 1; i <= count; ++i) {
            const QString name = Fruit(i);
            // Each text is its name repeated 100 times, which the cancel test expects for cherry.
            Write("zsrc/" + name + ".txt", name.toUtf8().repeated(100));
            EXPECT_TRUE(Tool("zip", {"-q", Path(name + ".zip"), name + ".txt"}, Path("zsrc")));
            zips << Path(name + ".zip");
        }
        return zips;
    }
    // The window's file picker and folder dialog are replaced: they record the folder and filter
    // they were asked with and return picked and chosenFolder.
    std::unique_ptr<Tmultifileextract> Window() {
        auto w = std::make_unique<Tmultifileextract>(*c, *op);
        w->askArchives = [this](const QString& folder, const QString& filter) {
            pickerFolders << folder;
            pickerFilter = filter;
            return picked;
        };
        w->askFolder = [this](const QString& folder) {
            folderDialogs << folder;
            return chosenFolder;
        };
        return w;
    }

    QTemporaryDir dir;
    test::ScriptedUi ui;
    test::ScriptedExtractUi xui;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainController> c;
    std::unique_ptr<ExtractOperation> op;
    std::function<void()> onPump;
    QStringList picked;
    QStringList pickerFolders;
    QString pickerFilter;
    QString chosenFolder;
    QStringList folderDialogs;
};

// Names are taken by extension, ignoring letter case, as ONE.ZIP shows. A .tar.gz is taken, while
// plain .tar, .tgz, .bz2, .7z and .c01 are not.
TEST(MultiExtractRules, NamesTakenAndRefused) {
    const struct {
        const char* path;
        bool taken;
    } cases[] = {
        {"/d/docs.jan/notes.txt", true},
        {"/a/one.zip", true},
        {"/a/ONE.ZIP", true},
        {"/a/x.lzh", true},
        {"/a/v.c01", false},
        {"/a/x.7z", false},
        {"/a/x.bz2", false},
        {"/a/x.tar", false},
        {"/a/x.tgz", false},
        {"/a/x.tar.gz", true},
        {"/a/setup.exe", true},
        {"/a/x.uue", true},
    };
    for (const auto& k : cases) EXPECT_EQ(LooksLikeArchiveName(k.path), k.taken) << k.path;
    // AcceptArchiveName appends a path unless the same spelling is already listed or the name rule
    // refuses it, and returns whether it appended.
    QStringList list;
    EXPECT_TRUE(AcceptArchiveName(list, "/a/one.zip"));
    EXPECT_FALSE(AcceptArchiveName(list, "/a/one.zip"));
    EXPECT_TRUE(AcceptArchiveName(list, "/a/One.zip"));  // another spelling is another item
    EXPECT_FALSE(AcceptArchiveName(list, "/a/x.7z"));
    EXPECT_EQ(list, (QStringList{"/a/one.zip", "/a/One.zip"}));
}

// Divides by 1024 while the value reaches the next unit, up to PB, so 1024^6 stays as 1,024.00 PB.
// The given locale supplies the grouping comma, and a negative value stays in bytes.
TEST(MultiExtractRules, FreeSpaceIsShownInTheLargestUnitAtLeastOne) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const double k = 1024;
    const struct {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0.00 Bytes"},
        {1023, "1,023.00 Bytes"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {5 * k * k * k, "5.00 GB"},
        {2.5 * k * k * k * k, "2.50 TB"},
        {k * k * k * k * k * k, "1,024.00 PB"},
        {-1, "-1.00 Bytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(FreeSpaceText(c.bytes, english), c.text) << c.bytes;
}

// Packs one source tree with five external archivers and extracts all five through the window in
// the default layout. Each archive is then unpacked with its own tool in a reference folder, and
// the trees are compared.
TEST_F(MultiExtractTest, ArchivesOfFiveKindsEachIntoTheirOwnFolderEqualTheTools) {
    MakeSource("src", "five kinds");
    const QStringList files{"a.txt", "sub/b.bin"};
    struct Kind {
        QString archive;
        QStringList pack;    // program and arguments, run in src
        QStringList unpack;  // program and arguments, run in the reference folder; %A = archive
    };
    const QList<Kind> kinds = {
        {"one.zip", {"zip", "-q", "-X", Path("one.zip"), "a.txt", "sub/b.bin"}, {"unzip", "-q", "%A"}},
        {"two.lzh", {"lha", "aq", Path("two.lzh"), "a.txt", "sub/b.bin"}, {"lha", "xq", "%A"}},
        {"three.arj", {"arj", "a", Path("three.arj"), "a.txt", "sub/b.bin"}, {"arj", "x", "-y", "%A"}},
        {"four.cab", {"gcab", "-c", Path("four.cab"), "a.txt", "sub/b.bin"}, {"cabextract", "-q", "%A"}},
        {"a.txt.gz", {"gzip", "-k", "-f", "a.txt"}, {"gzip", "-d", "-k", "%A"}},
    };
    for (const Kind& k : kinds) {
        ASSERT_TRUE(Tool(k.pack[0], k.pack.mid(1), Path("src"))) << k.archive.toStdString();
        // gzip -k writes a.txt.gz beside a.txt in src, so it is moved up next to the other
        // archives.
        if (k.archive.endsWith(".gz")) ASSERT_TRUE(QFile::rename(Path("src/a.txt.gz"), Path("a.txt.gz")));
    }
    auto w = Window();
    for (const Kind& k : kinds) EXPECT_TRUE(w->AcceptArchiveName(Path(k.archive)));
    w->dirtoextract->setText(Path("out"));  // no trailing separator
    w->multiextractClick();

    // The run appends the missing slash to the folder text.
    EXPECT_EQ(w->dirtoextract->text(), Path("out") + "/");
    EXPECT_TRUE(w->Failed().isEmpty()) << w->Failed().join('\n').toStdString();
    EXPECT_TRUE(xui.windows.empty()) << "the extract window is never shown";
    // Each archive's list item is selected as it is processed, so all five are selected at the
    // end.
    EXPECT_EQ(w->filestoextract->selectedItems().size(), 5);
    EXPECT_EQ(w->result(), int(QDialog::Accepted));
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.archive.toStdString());
        const QString ref = Path("ref/" + k.archive);
        QDir().mkpath(ref);
        // The archive is copied into the reference folder and unpacked there, then deleted so it
        // is not part of the expected tree.
        QFile::copy(Path(k.archive), ref + "/" + k.archive);
        QStringList args = k.unpack.mid(1);
        args.replaceInStrings("%A", k.archive);
        ASSERT_TRUE(Tool(k.unpack[0], args, ref));
        QFile::remove(ref + "/" + k.archive);
        // The per-archive folder is the name minus its last extension: one.zip gives out/one and
        // a.txt.gz gives out/a.txt.
        const QString base = k.archive.left(k.archive.lastIndexOf('.'));
        const Tree expected = ReadTree(ref);
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(ReadTree(Path("out/" + base)), expected);
    }
    EXPECT_EQ(c->Session().ArchivePath, Path("a.txt.gz")) << "the last archive stays open";
    EXPECT_FALSE(c->OperationConfirmed);
}

// With allthesame ticked, files go straight into the target, with no folder per archive.
TEST_F(MultiExtractTest, AllToTheSameDirectory) {
    const QStringList zips = MakeZips(2);
    auto w = Window();
    for (const QString& z : zips) w->AcceptArchiveName(z);
    w->allthesame->setChecked(true);
    w->dirtoextract->setText(Path("same/"));
    w->multiextractClick();
    EXPECT_EQ(QDir(Path("same")).entryList(QDir::Files), (QStringList{"apple.txt", "berry.txt"}));
    EXPECT_EQ(QDir(Path("same")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

// Cancel is pressed from the pump once three items are selected, that is during cherry. Yes
// (answer 0) stops after cherry, and No (answer 1) lets all five finish; either way cherry is
// extracted whole.
TEST_F(MultiExtractTest, CancelDuringTheThirdArchiveStopsAfterItOnYesOnly) {
    const QStringList zips = MakeZips(5);
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer == 0 ? "Yes" : "No");
        const QString out = Path(QStringLiteral("out%1").arg(answer));
        auto w = Window();
        for (const QString& z : zips) w->AcceptArchiveName(z);
        w->dirtoextract->setText(out);
        bool pressed = false;
        // The pressed flag limits cancel to one press, since the pump runs many times while three
        // items stay selected.
        onPump = [&] {
            if (!pressed && w->filestoextract->selectedItems().size() == 3) {
                pressed = true;
                w->multicancelClick();
            }
        };
        ui.boxes.clear();
        ui.answers = {answer};
        w->multiextractClick();
        // onPump is cleared before the window it captures by reference is destroyed at the end of
        // the iteration.
        onPump = nullptr;
        EXPECT_TRUE(pressed);
        EXPECT_EQ(ui.Texts(), QStringList{"Cancel Multi archive extract ?"});
        ASSERT_FALSE(ui.boxes.empty());
        EXPECT_EQ(ui.boxes[0].buttons, unsigned(mbYesNo));
        QStringList expected;
        for (int i = 1; i <= (answer == 0 ? 3 : 5); ++i) expected << Fruit(i);
        EXPECT_EQ(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot), expected);
        EXPECT_EQ(ReadTree(out + "/cherry"), (Tree{{"cherry.txt", QByteArray("cherry").repeated(100)}}));
    }
}

// A missing and a damaged archive sit between two good ones. Each failure is collected and the
// rest still extract; the missing one also gets its own box, and a final box lists only the
// failures.
TEST_F(MultiExtractTest, MissingAndDamagedArchivesAreReportedAndTheRunGoesOn) {
    const QStringList zips = MakeZips(2);
    Write("damaged.zip", QByteArray(3000, 'x'));
    auto w = Window();
    w->AcceptArchiveName(zips[0]);
    w->AcceptArchiveName(Path("missing.zip"));
    w->AcceptArchiveName(Path("damaged.zip"));
    w->AcceptArchiveName(zips[1]);
    w->dirtoextract->setText(Path("out"));
    w->multiextractClick();
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{"apple", "berry"}));
    EXPECT_TRUE(ui.Texts().contains("Archive does not exists !"));
    ASSERT_FALSE(ui.boxes.empty());
    const QString summary = ui.boxes.back().text;
    EXPECT_TRUE(summary.startsWith("These archives could not be extracted:")) << summary.toStdString();
    EXPECT_TRUE(summary.contains(Path("missing.zip"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(Path("damaged.zip"))) << summary.toStdString();
    EXPECT_FALSE(summary.contains("apple.zip"));
    EXPECT_EQ(w->Failed().size(), 2);
}

// Clicking extract with an empty list, then again after one name is added but no folder chosen,
// gives the same message twice and leaves the result at 0.
TEST_F(MultiExtractTest, NothingToDoSaysSo) {
    auto w = Window();
    w->multiextractClick();
    w->AcceptArchiveName(Path("a.zip"));
    w->multiextractClick();
    EXPECT_EQ(ui.Texts(), (QStringList{"No archive or directory selected !", "No archive or directory selected !"}));
    EXPECT_EQ(w->result(), 0);
}

TEST_F(MultiExtractTest, ListAndFolderControls) {
    auto w = Window();
    EXPECT_EQ(w->freeonseldrive->text(), "??? Bytes");
    // The folder button does nothing while the list is empty.
    w->BitBtn1Click();
    EXPECT_TRUE(folderDialogs.isEmpty());
    c->SourceFolder = Path("start");
    // Repeats of the same spelling and names the rule refuses (b.tgz here) are dropped, so two of
    // the four picks remain.
    picked = {Path("p/a.zip"), Path("p/b.tgz"), Path("p/a.zip"), Path("p/c.RAR")};
    w->multiaddClick();
    // The picker opens in the controller's source folder with a filter of archive patterns.
    EXPECT_EQ(pickerFolders, QStringList{Path("start")});
    EXPECT_EQ(pickerFilter,
              "All archives|*.j;*.ace;*.zip;*.rkv;*.exe;*.rar;*.lzh;*.arj;*.cab;*.gz;*.tgz;*.uue;|All files (*.*)|*.*");
    EXPECT_EQ(w->Archives(), (QStringList{Path("p/a.zip"), Path("p/c.RAR")}));
    chosenFolder = Path("target");
    // With no folder typed, the folder dialog opens at the first archive's folder; the next time
    // it opens at the folder text.
    w->BitBtn1Click();
    EXPECT_EQ(folderDialogs, QStringList{Path("p")});
    EXPECT_EQ(w->dirtoextract->text(), Path("target"));
    EXPECT_TRUE(w->freeonseldrive->text().endsWith("B") || w->freeonseldrive->text().endsWith("Bytes"));
    EXPECT_FALSE(w->freeonseldrive->text().startsWith("-1"));
    w->BitBtn1Click();
    EXPECT_EQ(folderDialogs.last(), Path("target"));
    w->dirtoextract->clear();
    EXPECT_EQ(w->freeonseldrive->text(), "-1 Bytes");
    w->filestoextract->item(0)->setSelected(true);
    // Deleting removes the selected item, here the first one.
    w->multideleteClick();
    EXPECT_EQ(w->Archives(), QStringList{Path("p/c.RAR")});
    // Cancel with no run going closes the window.
    w->show();
    w->multicancelClick();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), int(QDialog::Rejected));
    EXPECT_TRUE(ui.boxes.empty());
}

// Start mode reads the shell list file, whose lines end in CRLF. Folders, names the rule refuses
// and repeats are dropped, and the target is the folder of the first archive kept, with a slash;
// the argument after -multiarchive has no effect on the result.
TEST_F(MultiExtractTest, StartModeFillsTheListAndTheTargetIsTheFirstArchivesFolder) {
    const QStringList zips = MakeZips(2);
    QDir().mkpath(Path("afolder.zip"));
    Write("x.7z", "7z");
    {
        QFile f(ShellListFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QString& l : {zips[0], Path("afolder.zip"), Path("x.7z"), zips[1], zips[0]})
            f.write(l.toUtf8() + "\r\n");
    }
    QStringList listed;
    QString target;
    // The hook replaces opening the window and reads what the window was filled with.
    c->operations.multiArchiveExtract = [&] {
        auto w = Window();
        listed = w->Archives();
        target = w->dirtoextract->text();
    };
    c->RunCommandLine({"-multiarchive", "ignored"});
    EXPECT_EQ(listed, zips);
    EXPECT_EQ(target, dir.path() + "/");
}

}  // namespace

namespace {

TEST_F(MultiExtractTest, DetectionOfSplitArchivesCanBeSwitchedOff) {
    Write("zsrc/p.txt", "part");
    // part1.zip and part2.zip have names like the parts of one split archive.
    ASSERT_TRUE(Tool("zip", {"-q", Path("part1.zip"), "p.txt"}, Path("zsrc")));
    ASSERT_TRUE(Tool("zip", {"-q", Path("part2.zip"), "p.txt"}, Path("zsrc")));
    // Switched off first: the second run asks again, so the option does not outlast its run.
    for (bool off : {true, false}) {
        SCOPED_TRACE(off);
        auto w = Window();
        w->AcceptArchiveName(Path("part1.zip"));
        w->disabledetection->setChecked(off);
        w->dirtoextract->setText(Path(off ? "off" : "on"));
        ui.boxes.clear();
        // The second button answers whatever is asked, so a run only asks and then continues.
        ui.answers = {1};
        w->multiextractClick();
        // The split question appears only when detection is left on, and ticking the box in the
        // first window did not carry into the second.
        EXPECT_EQ(ui.Texts().filter("Manual split archives detected").size(), off ? 0 : 1);
    }
}

}  // namespace
