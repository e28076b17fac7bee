// "Searching in Ace's, Cab's": the volumes of a real ACE set searched one after the other, the
// volume holding the file opened, the messages when nothing is found or nothing can be searched.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "CabLister.h"
#include "VolumeSearch.h"
#include "session/ListerRegistry.h"
#include "session/MainController.h"
#include "settings/SettingsStore.h"
#include "support/Corpus.h"
#include "support/QStringPrinter.h"
#include "support/ScriptedUi.h"

using namespace pellora;

namespace {

const char* const kVolumes[] = {"ace/unace/multivolume.ace", "ace/unace/multivolume.c00", "ace/unace/multivolume.c01"};

TEST(VolumeNames, NumbersAndFollowers) {
    const struct {
        const char* volume;
        int number;
    } numbers[] = {
        {"/a/arch.ace", -1}, {"/a/arch.ACE", -1}, {"/a/arch.c07", 7}, {"/a/arch.c12", 12}, {"/a/arch.c00", 0}};
    for (const auto& k : numbers) EXPECT_EQ(VolumeSearch::VolumeNumber(k.volume), k.number) << k.volume;
    const struct {
        const char* volume;
        int m;
        const char* next;
    } next[] = {
        {"/a/arch.ace", 0, "/a/arch.c00"},  {"/a/ARCH.ACE", 0, "/a/ARCH.C00"},   {"/a/arch.c00", 1, "/a/arch.c01"},
        {"/a/arch.c09", 10, "/a/arch.c10"}, {"/a/arch.c99", 100, "/a/arch.100"},
    };
    for (const auto& k : next) EXPECT_EQ(VolumeSearch::NextVolumeName(k.volume, k.m), k.next) << k.volume;
}

// Fixture for the volume search: a controller with all listers registered and a VolumeSearch whose
// file-name window is replaced by a lambda. The lambda answers with `typed` and counts each call
// in `windows`.
class VolumeSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These are static because QCoreApplication keeps references to argc and argv for as long
        // as it lives, and the instance made here outlives every test in the process.
        static int argc = 1;
        static char arg0[] = PELLORA_BINARY_DIR "/tests/SearchTests";
        static char* argv[] = {arg0, nullptr};
        // Only the first test of the process creates the application object; later tests reuse it.
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        ASSERT_TRUE(dir.isValid());
        // Both settings files live in the test's temporary folder, so each test starts from empty
        // settings.
        store = std::make_unique<SettingsStore>(dir.filePath("machine"), dir.filePath("user"));
        c = std::make_unique<MainController>(ui, *store);
        RegisterListers(*c);
        search = std::make_unique<VolumeSearch>(*c);
        // An empty `typed` makes the window report a cancel (false). The cancelled-window test
        // relies on this, while the window is still counted.
        search->askFileName = [this](QString& name) {
            ++windows;
            name = typed;
            return !typed.isEmpty();
        };
    }
    // The corpus set as arch.ace, arch.c00, arch.c01 in `folder`.
    void CopySet(const QString& folder, int count = 3) {
        // `count` lets a test copy only the first volumes. kVolumes and `names` share the same
        // order, so index i pairs a corpus volume with its set name.
        QDir().mkpath(dir.filePath(folder));
        const char* names[] = {"arch.ace", "arch.c00", "arch.c01"};
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(QFile::copy(test::CorpusPath(kVolumes[i]), dir.filePath(folder + "/" + names[i])));
    }
    // The path goes through the session because Open acts on whatever ArchivePath holds.
    // OperationConfirmed is set here, and the first search test expects it to be false again after
    // the search has opened another volume.
    void Open(const QString& path) {
        c->Session().ArchivePath = path;
        c->OperationConfirmed = true;
        c->Open();
    }
    // Entry names of the current listing in row order. The tests compare them between one volume
    // and the whole set.
    QStringList Names() {
        QStringList names;
        for (int r = 0; r < c->Model().Count(); ++r) names << c->Model().Row(r).EntryName;
        return names;
    }
    // The boxes are cleared first so that ui.Texts() afterwards holds only what the search said.
    // The search is reached through the controller's operations table, the same route the menu
    // takes.
    void Search(const QString& name) {
        typed = name;
        ui.boxes.clear();
        c->operations.search = [this] { search->menusearchClick(); };
        c->operations.search();
    }

    // Members are destroyed in reverse order, so the search, the controller and the store go
    // before the scripted UI and the folder they use.
    QTemporaryDir dir;
    test::ScriptedUi ui;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainController> c;
    std::unique_ptr<VolumeSearch> search;
    QString typed;
    int windows = 0;
};

// The third volume is listed alone to learn a name that lives in it. Then the whole set is opened
// from arch.ace and that last name is searched for.
TEST_F(VolumeSearchTest, AFileOfTheThirdVolumeIsFoundThereAndThatVolumeIsOpened) {
    PELLORA_REQUIRE_CORPUS(kVolumes[0], kVolumes[1], kVolumes[2]);
    // What the third volume holds, listed on its own.
    CopySet("set");
    QDir().mkpath(dir.filePath("solo"));
    ASSERT_TRUE(QFile::copy(test::CorpusPath(kVolumes[2]), dir.filePath("solo/arch.c01")));
    c->Session().ArchiveKind = akAce;  // a ".c01" keeps the kind of the archive open before
    Open(dir.filePath("solo/arch.c01"));
    const QStringList third = Names();
    // On failure the message dumps the boxes and the controller's output to show why the lone
    // volume listed nothing.
    ASSERT_FALSE(third.isEmpty()) << ui.Texts().join('|').toStdString() << c->LastOutput().join('|').toStdString();
    Open(dir.filePath("set/arch.ace"));
    const QStringList all = Names();
    ASSERT_GT(all.size(), third.size());
    // The whole-set listing must be larger and must include the name, otherwise the search below
    // would prove nothing.
    ASSERT_TRUE(all.contains(third.last()));

    Search(third.last().toUpper());  // the name is compared without case
    // Exactly one file-name window is asked for. The box names the volume where the name was
    // found, and the session and listing now show that volume.
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(ui.Texts(), QStringList{"File found in archive " + dir.filePath("set/arch.c01")});
    EXPECT_EQ(c->Session().ArchivePath, dir.filePath("set/arch.c01"));
    EXPECT_TRUE(Names().contains(third.last()));
    EXPECT_FALSE(c->OperationConfirmed);
}

TEST_F(VolumeSearchTest, NothingFoundNamesTheVolumesSearchedAndReopensTheArchive) {
    PELLORA_REQUIRE_CORPUS(kVolumes[0], kVolumes[1], kVolumes[2]);
    CopySet("set");
    Open(dir.filePath("set/arch.ace"));
    const QStringList all = Names();
    const QString first = all.first();  // its header is in the first volume
    Search("not-there.txt");
    // arch.ace, arch.c00 and arch.c01 were searched: volumes -1 to 1.
    EXPECT_EQ(ui.Texts(), QStringList{"File not found in archives\r\n-1   -\r\n1"});
    EXPECT_EQ(c->Session().ArchivePath, dir.filePath("set/arch.ace"));
    EXPECT_EQ(Names(), all);

    // Started from the third volume the first is never visited.
    Open(dir.filePath("set/arch.c01"));
    // `first` has its header in arch.ace, so a search that starts at arch.c01 and only moves
    // forward misses it and reports "1 - 1".
    Search(first);
    EXPECT_EQ(ui.Texts(), QStringList{"File not found in archives\r\n1   -\r\n1"});
    EXPECT_EQ(c->Session().ArchivePath, dir.filePath("set/arch.c01"));
}

// An empty typed name makes askFileName return false. The window is counted once, no box is shown,
// and the open archive stays as it was.
TEST_F(VolumeSearchTest, CancelledWindowSearchesNothing) {
    PELLORA_REQUIRE_CORPUS(kVolumes[0], kVolumes[1], kVolumes[2]);
    CopySet("set");
    Open(dir.filePath("set/arch.ace"));
    Search(QString());
    EXPECT_EQ(windows, 1);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(c->Session().ArchivePath, dir.filePath("set/arch.ace"));
}

// A cabinet with no next cabinet, or one that names itself, is refused with a box before any
// window is asked for.
TEST_F(VolumeSearchTest, ACabinetWithoutANextCabinetCannotBeSearched) {
    c->Session().ArchiveKind = akCab;
    c->Session().ArchivePath = dir.filePath("one.cab");
    for (const QString& next : {QString(), QStringLiteral("one.cab")}) {
        // NextCabinetName() is assigned through the reference it returns, so its value persists
        // past this test. It is cleared at the end so later tests start without a next cabinet.
        NextCabinetName() = next;
        Search("x.txt");
        EXPECT_EQ(ui.Texts(), QStringList{"Can not search in Cabinet file ! No multi-Volume archive !"});
        EXPECT_EQ(windows, 0);
    }
    NextCabinetName().clear();
}

// A real one-file cabinet is built with gcab from a file in "cab". The cabinet is then made to
// announce a "two.cab" follower.
TEST_F(VolumeSearchTest, ACabinetSetIsNotSearchedButReopened) {
    QDir().mkpath(dir.filePath("cab"));
    QFile f(dir.filePath("cab/a.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("cabinet text");
    f.close();
    QProcess p;
    p.setWorkingDirectory(dir.filePath("cab"));
    p.start("gcab", {"-c", dir.filePath("one.cab"), "a.txt"});
    // The test waits up to 60 seconds for gcab and requires exit code 0 before opening the result.
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0);
    Open(dir.filePath("one.cab"));
    ASSERT_EQ(Names(), QStringList{"a.txt"});
    NextCabinetName() = "two.cab";  // as a cabinet of a set announces it
    Search("a.txt");
    EXPECT_EQ(windows, 1);
    // Even a.txt, which the cabinet holds, is reported not found. The box carries no volume
    // numbers around the dash, and one.cab is open again with its listing unchanged.
    EXPECT_EQ(ui.Texts(), QStringList{"File not found in archives\r\n   -\r\n"});
    EXPECT_EQ(c->Session().ArchivePath, dir.filePath("one.cab"));
    EXPECT_EQ(Names(), QStringList{"a.txt"});
    NextCabinetName().clear();
}

}  // namespace
