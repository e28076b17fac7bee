// The LHA, ARJ, TAR and UUE listers against a recording host: rows, totals, caption, drop
// state and the messages for files that are not archives of the kind.
#include <gtest/gtest.h>

#include "support/Corpus.h"

#include <QCoreApplication>
#include <QFile>

#include "UUCode.h"
#include "ZuvListers.h"
#include "ZuvTestUtil.h"
#include "support/RecordingListerHost.h"

using namespace zuvtest;
using namespace pellora;
using pellora::test::RecordingListerHost;
using Row = RecordingListerHost::Row;

// Lists a corpus LHA archive whose one file sits two folders deep and checks what the lister hands
// the host: one row, the totals, the caption and the drop state.
TEST(ZuvLister, LhaRowsTotalsAndCaption) {
    PELLORA_REQUIRE_CORPUS();
    TZuvLha lha(false, true, LibraryDir());
    RecordingListerHost host;
    host.session.ArchivePath = QString::fromStdString(CorpusDir() + "/lha/lhasa/lha213/subdir.lzh");
    ListLha(host, lha);
    ASSERT_EQ(host.rows.size(), 1u);  // the folder entries are not rows
    EXPECT_EQ(host.rows[0].name, "HELLO.TXT");
    // The folder part is kept apart from the name and ends with a slash.
    EXPECT_EQ(host.rows[0].dir, "SUBDIR/SUBDIR2/");
    EXPECT_EQ(host.rows[0].size, "12");
    EXPECT_EQ(host.rows[0].ratio, "100%");
    // The entry's own date in the list's one form, with its value to sort by.
    ASSERT_NE(host.rows[0].date, 0.0);
    // The row's date is a number holding the packed DOS date and time, used for sorting. Its text
    // must be that same value formatted by DosDateTimeText, so the shown and sorted dates cannot
    // disagree.
    EXPECT_EQ(host.rows[0].dateText, DosDateTimeText(quint32(host.rows[0].date)));
    EXPECT_EQ(host.totalsSize, "12");
    EXPECT_EQ(host.totalsRatio, "100");
    // The caption is the program's title, two spaces, then the archive path; the not-supported
    // test below expects the title with an empty path.
    EXPECT_EQ(host.caption, "Pellora v1.94  " + host.session.ArchivePath);
    ASSERT_FALSE(host.drops.empty());
    // The last drop state reported is true for LHA, whereas the ARJ, TAR and UUE tests expect
    // dropAccepted to stay false.
    EXPECT_TRUE(host.drops.back());
    // The listing must finish through the standard end exactly once and raise no message box.
    EXPECT_EQ(host.standardEnds, 1);
    EXPECT_TRUE(host.ui.boxes.empty());
}

// A file of one zero byte is what LHA reads as its end marker. It therefore counts as a valid
// archive with no entries: totals are "0" and no not-supported message appears.
TEST(ZuvLister, EmptyLhaArchiveListsNothingWithZeroTotals) {
    TempDir dir;
    WriteFile(dir / "empty.lzh", std::string(1, '\0'));
    TZuvLha lha(false, true, LibraryDir());
    RecordingListerHost host;
    host.session.ArchivePath = QString::fromStdString(dir / "empty.lzh");
    ListLha(host, lha);
    EXPECT_TRUE(host.rows.empty());
    EXPECT_EQ(host.totalsSize, "0");
    EXPECT_EQ(host.totalsRatio, "0");
    EXPECT_TRUE(host.ui.boxes.empty());
}

TEST(ZuvLister, ArjAndTarRows) {
    PELLORA_REQUIRE_CORPUS();
    TZuvArj arj(false, true, LibraryDir());
    RecordingListerHost host;
    host.session.ArchivePath = QString::fromStdString(CorpusDir() + "/arj/unarc/method4.arj");
    ListArj(host, arj);
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.rows[0].name, "LICENSE");
    EXPECT_EQ(host.rows[0].size, "11357");
    ASSERT_NE(host.rows[0].date, 0.0);
    EXPECT_EQ(host.rows[0].dateText, DosDateTimeText(quint32(host.rows[0].date)));
    EXPECT_FALSE(host.dropAccepted);

    TempDir dir;
    WriteFile(dir / "src/sub/f.txt", "12345");
    // bsdtar runs inside the temp folder, so the stored path starts with src/ rather than being
    // absolute.
    ASSERT_EQ(RunTool({"bsdtar", "-cf", dir / "t.tar", "src"}, nullptr, dir.Path()), 0);
    TZuvTar tar(false, true, LibraryDir());
    RecordingListerHost th;
    th.session.ArchivePath = QString::fromStdString(dir / "t.tar");
    ListTar(th, tar);
    ASSERT_EQ(th.rows.size(), 1u);
    EXPECT_EQ(th.rows[0].name, "f.txt");
    // A TAR row splits the stored path the same way as LHA, with the folder and its trailing slash
    // kept apart from the name.
    EXPECT_EQ(th.rows[0].dir, "src/sub/");
    EXPECT_EQ(th.rows[0].dateText, DosDateTimeText(quint32(th.rows[0].date)));
    EXPECT_EQ(th.rows[0].ratio, "100%");
    EXPECT_FALSE(th.dropAccepted);
}

// Archives made by Debian's lha, arj and bsdtar from one tree: every kind shows the folder as
// "img/" (a TAR made of "./" included) and the file's time in the list's one date form, and
// the names and sizes are what the tools themselves list.
TEST(ZuvLister, EveryKindShowsOneFolderAndDateForm) {
    TempDir dir;
    // Two files, one in a subfolder, so each kind must show both a folder and a top-level name.
    WriteFile(dir / "src/img/a.png", "picture bytes");
    WriteFile(dir / "src/readme.txt", "read me, read me, read me");
    for (const char* f : {"src/img/a.png", "src/readme.txt"})
        ASSERT_EQ(RunTool({"touch", "-d", "2021-03-04 05:06:08", dir / f}), 0);
    // Packs that time in DOS form: years since 1980 from bit 25, month from bit 21, day from bit
    // 16, hour from bit 11 and minute from bit 5. Seconds are halved in the low five bits, so the
    // 8 seconds become 4; an even second keeps the halving exact.
    const quint32 dos = quint32(2021 - 1980) << 25 | 3u << 21 | 4u << 16 | 5u << 11 | 6u << 5 | 4u;
    const std::string src = dir / "src";
    // Each tool runs inside src, so the archives store relative names such as img/a.png.
    ASSERT_EQ(RunTool({"lha", "a", dir / "t.lzh", "img/a.png", "readme.txt"}, nullptr, src), 0);
    ASSERT_EQ(RunTool({"arj", "a", "-y", dir / "t.arj", "img/a.png", "readme.txt"}, nullptr, src), 0);
    ASSERT_EQ(RunTool({"bsdtar", "-cf", dir / "t.tar", "./img", "./readme.txt"}, nullptr, src), 0);
    std::string tarNames;
    ASSERT_EQ(RunTool({"bsdtar", "-tf", dir / "t.tar"}, &tarNames), 0);
    // Proves the TAR really holds ./img/a.png, so the expected "img/a.png" row shows the lister
    // dropping the leading "./".
    EXPECT_NE(tarNames.find("./img/a.png"), std::string::npos) << "the tool stores the \"./\" form";

    // Pairs each archive with its list function and an owning library object, so one loop runs all
    // three kinds through the same checks.
    struct Case {
        const char* archive;
        void (*list)(ListerHost&, TZuvArchive&);
        std::unique_ptr<TZuvArchive> lib;
    } cases[] = {
        {"t.lzh", &ListLha, std::make_unique<TZuvLha>(false, true, LibraryDir())},
        {"t.arj", &ListArj, std::make_unique<TZuvArj>(false, true, LibraryDir())},
        {"t.tar", &ListTar, std::make_unique<TZuvTar>(false, true, LibraryDir())},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.archive);
        RecordingListerHost host;
        host.session.ArchivePath = QString::fromStdString(dir / c.archive);
        c.list(host, *c.lib);
        ASSERT_EQ(host.rows.size(), 2u);
        QStringList got;
        for (const Row& r : host.rows) {
            // Folder, name and size are joined into one string per row, so after sorting the rows
            // compare as a set.
            got << r.dir + r.name + "|" + r.size;
            EXPECT_EQ(r.dateText, DosDateTimeText(dos)) << r.name.toStdString();
            // Casting the sort value back to quint32 must give the packed value exactly.
            EXPECT_EQ(quint32(r.date), dos);
            EXPECT_TRUE(r.ratio.endsWith('%'));
        }
        got.sort();
        // Sizes 13 and 25 are the byte counts of the two file contents written above.
        EXPECT_EQ(got, (QStringList{"img/a.png|13", "readme.txt|25"}));
    }
}

// Each lister given a file that is not its kind shows one fixed message and clears the archive
// path. It also resets the caption to the bare title and still ends once, with no rows.
TEST(ZuvLister, NotSupportedArchiveIsReportedAndPathDropped) {
    TempDir dir;
    // One non-archive file serves all three kinds, whatever its .arj extension.
    WriteFile(dir / "fake.arj", "no archive here");
    struct Case {
        void (*list)(ListerHost&, TZuvArchive&);
        std::unique_ptr<TZuvArchive> lib;
        const char* message;
    } cases[] = {
        {&ListLha, std::make_unique<TZuvLha>(false, true, LibraryDir()), "LHA : No supported archive ! "},
        {&ListArj, std::make_unique<TZuvArj>(false, true, LibraryDir()), "ARJ : No supported archive ! "},
        {&ListTar, std::make_unique<TZuvTar>(false, true, LibraryDir()), "Tar : No supported archive ! "},
    };
    for (Case& c : cases) {
        RecordingListerHost host;
        host.session.ArchivePath = QString::fromStdString(dir / "fake.arj");
        c.list(host, *c.lib);
        EXPECT_EQ(host.ui.Texts(), QStringList{c.message});
        EXPECT_TRUE(host.session.ArchivePath.isEmpty());
        EXPECT_EQ(host.caption, "Pellora v1.94  ");
        EXPECT_TRUE(host.rows.empty());
        EXPECT_EQ(host.standardEnds, 1);
    }
}

// A library that cannot be found is not turned into a message: ListLha lets EZuvArcNotLoad out to
// the caller.
TEST(ZuvLister, MissingLibraryRaisesTheAdapterError) {
    TempDir empty;
    TZuvLha lha(false, true, empty.Path());
    RecordingListerHost host;
    host.session.ArchivePath = "x.lzh";
    EXPECT_THROW(ListLha(host, lha), EZuvArcNotLoad);
}

// ListUue needs no library object. It reports only the name stored in the encoded file, with "?"
// for folder and size. Its last command state is true for a readable file and false for one that
// is not.
TEST(ZuvLister, UueShowsTheStoredNameOrTheMessage) {
    PELLORA_REQUIRE_CORPUS();
    RecordingListerHost host;
    host.session.ArchivePath = QString::fromStdString(CorpusDir() + "/uue/libarchive/lha_lh0.lzh.uue");
    ListUue(host);
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.rows[0].name, "test_read_format_lha_lh0.lzh");
    EXPECT_EQ(host.rows[0].dir, "?");
    EXPECT_EQ(host.rows[0].size, "?");
    ASSERT_FALSE(host.commands.empty());
    EXPECT_TRUE(host.commands.back());
    EXPECT_FALSE(host.dropAccepted);

    TempDir dir;
    // Plain text with nothing encoded in it.
    WriteFile(dir / "bad.uue", "hello\n");
    RecordingListerHost bad;
    bad.session.ArchivePath = QString::fromStdString(dir / "bad.uue");
    ListUue(bad);
    EXPECT_TRUE(bad.rows.empty());
    EXPECT_EQ(bad.ui.Texts(), QStringList{"This is not a vaild UUE file ! "});
    ASSERT_FALSE(bad.commands.empty());
    EXPECT_FALSE(bad.commands.back());
}

// On Linux ":" is an ordinary character of a name: TAR and ARJ names keep it, folder and all
// (a drive letter exists nowhere here).
TEST(ZuvLister, ColonIsAnOrdinaryCharacterInTarAndArjNames) {
    TempDir dir;
    WriteFile(dir / "src/at 10:30/notes:v2.txt", "colon in the name");
    WriteFile(dir / "src/plain:name.txt", "and at the top");
    const std::string src = dir / "src";
    // The names hold a space and colons, both in a folder and at the top level, and both tools
    // store them from inside src.
    ASSERT_EQ(RunTool({"bsdtar", "-cf", dir / "t.tar", "at 10:30/notes:v2.txt", "plain:name.txt"}, nullptr, src), 0);
    ASSERT_EQ(RunTool({"arj", "a", "-y", dir / "t.arj", "at 10:30/notes:v2.txt", "plain:name.txt"}, nullptr, src), 0);
    struct Case {
        const char* archive;
        void (*list)(ListerHost&, TZuvArchive&);
        std::unique_ptr<TZuvArchive> lib;
    } cases[] = {
        {"t.tar", &ListTar, std::make_unique<TZuvTar>(false, true, LibraryDir())},
        {"t.arj", &ListArj, std::make_unique<TZuvArj>(false, true, LibraryDir())},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.archive);
        RecordingListerHost host;
        host.session.ArchivePath = QString::fromStdString(dir / c.archive);
        c.list(host, *c.lib);
        QStringList got;
        // An empty folder part before the bar marks the top-level file.
        for (const Row& r : host.rows) got << r.dir + "|" + r.name;
        got.sort();
        EXPECT_EQ(got, (QStringList{"at 10:30/|notes:v2.txt", "|plain:name.txt"}));
    }
    // Extracted under the same names, inside the target.
    TZuvTar tar(false, true, LibraryDir());
    TempDir out;
    std::string output;
    // Extracts every entry into out. The contents read back show the names, colons and space
    // included, were used unchanged as paths under the target.
    EXPECT_EQ(RunCommand(tar, "x \"" + dir / "t.tar" + "\" " + out.Path() + "/ *.*\r\n", &output), 0) << output;
    EXPECT_EQ(ReadFile(out / "at 10:30/notes:v2.txt"), "colon in the name");
    EXPECT_EQ(ReadFile(out / "plain:name.txt"), "and at the top");
}
