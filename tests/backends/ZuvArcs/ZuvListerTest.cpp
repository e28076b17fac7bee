// The LHA, ARJ, TAR and UUE listers against a recording host: rows, totals, caption, drop
// state and the messages for files that are not archives of the kind.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include "UUCode.h"
#include "ZuvListers.h"
#include "ZuvTestUtil.h"
#include "support/RecordingListerHost.h"

using namespace zuvtest;
using namespace pellora;

namespace {

using pellora::test::RecordingListerHost;

QString Totals(const RecordingListerHost& host) { return host.totalsSize + "|" + host.totalsRatio; }

}  // namespace

TEST(ZuvLister, LhaRowsTotalsAndCaption)
{
    PELLORA_REQUIRE_CORPUS("lha/lhasa/lha213/subdir.lzh");
    TZuvLha lha(false, true, LibraryDir());
    RecordingListerHost host;
    host.dropAccepted = false;
    host.session.ArchivePath = QString::fromStdString(CorpusDir() + "/lha/lhasa/lha213/subdir.lzh");
    ListLha(host, lha);
    ASSERT_EQ(host.rows.size(), 1u);  // the folder entries are not rows
    EXPECT_EQ(host.rows[0].name, "HELLO.TXT");
    EXPECT_EQ(host.rows[0].dir, "SUBDIR/SUBDIR2/");
    EXPECT_EQ(host.rows[0].size, "12");
    EXPECT_EQ(host.rows[0].ratio, "100%");
    EXPECT_EQ(host.rows[0].dateText, "?");
    EXPECT_EQ(Totals(host), "12|100");
    EXPECT_EQ(host.caption, "Pellora v1.94  " + host.session.ArchivePath);
    EXPECT_TRUE(host.dropAccepted);
    EXPECT_EQ(host.standardEnds, 1);
    EXPECT_TRUE(host.ui.boxes.empty());
}

TEST(ZuvLister, EmptyLhaArchiveListsNothingWithZeroTotals)
{
    TempDir dir;
    WriteFile(dir / "empty.lzh", std::string(1, '\0'));
    TZuvLha lha(false, true, LibraryDir());
    RecordingListerHost host;
    host.session.ArchivePath = QString::fromStdString(dir / "empty.lzh");
    ListLha(host, lha);
    EXPECT_TRUE(host.rows.empty());
    EXPECT_EQ(Totals(host), "0|0");
    EXPECT_TRUE(host.ui.boxes.empty());
}

TEST(ZuvLister, ArjAndTarRows)
{
    PELLORA_REQUIRE_CORPUS("arj/unarc/method4.arj");
    TZuvArj arj(false, true, LibraryDir());
    RecordingListerHost host;
    host.session.ArchivePath = QString::fromStdString(CorpusDir() + "/arj/unarc/method4.arj");
    ListArj(host, arj);
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.rows[0].name, "LICENSE");
    EXPECT_EQ(host.rows[0].size, "11357");
    EXPECT_EQ(host.rows[0].dateText, "?");
    EXPECT_FALSE(host.dropAccepted);

    TempDir dir;
    WriteFile(dir / "src/sub/f.txt", "12345");
    ASSERT_EQ(RunTool({"bsdtar", "-cf", dir / "t.tar", "src"}, nullptr, dir.Path()), 0);
    TZuvTar tar(false, true, LibraryDir());
    RecordingListerHost th;
    th.session.ArchivePath = QString::fromStdString(dir / "t.tar");
    ListTar(th, tar);
    ASSERT_EQ(th.rows.size(), 1u);
    EXPECT_EQ(th.rows[0].name, "f.txt");
    EXPECT_EQ(th.rows[0].dir, "src/sub/");
    EXPECT_NE(th.rows[0].dateText, "?");  // TAR shows the entry's date
    EXPECT_EQ(th.rows[0].ratio, "100%");
    EXPECT_FALSE(th.dropAccepted);
}

TEST(ZuvLister, NotSupportedArchiveIsReportedAndPathDropped)
{
    TempDir dir;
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

TEST(ZuvLister, MissingLibraryRaisesTheAdapterError)
{
    TempDir empty;
    TZuvLha lha(false, true, empty.Path());
    RecordingListerHost host;
    host.session.ArchivePath = "x.lzh";
    EXPECT_THROW(ListLha(host, lha), EZuvArcNotLoad);
}

TEST(ZuvLister, UueShowsTheStoredNameOrTheMessage)
{
    PELLORA_REQUIRE_CORPUS("uue/libarchive/lha_lh0.lzh.uue");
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
    WriteFile(dir / "bad.uue", "hello\n");
    RecordingListerHost bad;
    bad.session.ArchivePath = QString::fromStdString(dir / "bad.uue");
    ListUue(bad);
    EXPECT_TRUE(bad.rows.empty());
    EXPECT_EQ(bad.ui.Texts(), QStringList{"This is not a vaild UUE file ! "});
    ASSERT_FALSE(bad.commands.empty());
    EXPECT_FALSE(bad.commands.back());
}
