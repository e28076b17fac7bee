// The ACE lister against a recording stand-in for the main window.
#include <gtest/gtest.h>

#include "support/Corpus.h"

#include <QStringList>

#include "AceLister.h"
#include "AceTestSupport.h"
#include "support/RecordingListerHost.h"

using namespace acetest;

namespace {

// Each test lists one archive through ListAce into a RecordingListerHost, then checks what the
// host was given: rows, contents lines, caption, totals and calls.
class AceListerTest : public ::testing::Test {
protected:
    // ResetSession carries AceLibraryReady over, so the flag is cleared here afterwards. Every
    // test starts with it false, whatever the previous test left.
    void SetUp() override {
        ResetSession();
        pellora::AceState().AceLibraryReady = false;
        ASSERT_TRUE(temp.isValid());
    }
    // The archive to list reaches the lister through the host's session, not as an argument. The
    // built library folder and this test's temporary folder go in the call.
    void List(const QString& corpusFile) {
        host.session.ArchivePath = Corpus(corpusFile);
        pellora::ListAce(host, LibraryFolder(), temp.path());
    }
    pellora::test::RecordingListerHost host;
    QTemporaryDir temp;
};

TEST_F(AceListerTest, Ace2ArchiveShowsEntriesAvLineAndComment) {
    PELLORA_REQUIRE_CORPUS();
    List(QStringLiteral("ace/unace/passwd2.ace"));
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.rows[0].name, QStringLiteral("passwd2.m4"));
    EXPECT_EQ(host.rows[0].dir, QString());
    EXPECT_EQ(host.rows[0].size, QStringLiteral("15859"));
    EXPECT_EQ(host.rows[0].ratio, QStringLiteral("0%"));
    EXPECT_FALSE(host.rows[0].dateText.isEmpty());
    EXPECT_EQ(host.rows[0].attr, pellora::AttributeLetters(0x20));
    // Three contents lines, in this order: the AV signature line, the flags line and the main
    // comment text.
    ASSERT_EQ(host.contents.size(), 3);
    EXPECT_EQ(host.contents[0], QStringLiteral("Archive AV signature : *UNREGISTERED VERSION*"));
    EXPECT_TRUE(host.contents[1].startsWith(QLatin1String("Archive flags : ")));  // password protected
    EXPECT_EQ(host.contents[2], QStringLiteral("main comm xx"));
    EXPECT_TRUE(host.session.Flags.PasswordProtected);
    EXPECT_EQ(host.caption, QStringLiteral("Pellora v1.94  ") + host.session.ArchivePath);
    EXPECT_EQ(host.totalsSize, QStringLiteral("15859"));
    EXPECT_EQ(host.totalsRatio, QStringLiteral("0"));
    // Of the recorded SetBusy and StandardEnd calls, exactly SetBusy(false) followed by
    // StandardEnd are expected.
    EXPECT_EQ(host.CallsOf({QStringLiteral("SetBusy"), QStringLiteral("StandardEnd")}),
              (QStringList{QStringLiteral("SetBusy(false)"), QStringLiteral("StandardEnd")}));
    EXPECT_TRUE(host.ui.boxes.empty());
}

TEST_F(AceListerTest, FoldersGetNoRowsAndTotalsAddUp) {
    PELLORA_REQUIRE_CORPUS();
    List(QStringLiteral("ace/sharpcompress/Ace.method2.ace"));
    ASSERT_EQ(host.rows.size(), 3u);
    EXPECT_EQ(host.rows[0].name, QStringLiteral("test.exe"));
    EXPECT_EQ(host.rows[0].dir, QStringLiteral("exe/"));  // stored with a backslash, shown in the one form
    // The totals sum every file row. Unpacked: 45056 + 40372 + 15498 = 100926 bytes. Packed: 18268
    // + 38964 + 2736 = 59968 bytes.
    EXPECT_EQ(host.session.TotalSize, 45056 + 40372 + 15498);
    EXPECT_EQ(host.session.TotalPacked, 18268 + 38964 + 2736);
    EXPECT_EQ(host.totalsSize, QString::number(45056 + 40372 + 15498));
    EXPECT_EQ(host.contents.size(), 1);  // AV line only: no flags, no comment
}

TEST_F(AceListerTest, MultiVolumeFlagLineIsTheSecondLine) {
    PELLORA_REQUIRE_CORPUS();
    List(QStringLiteral("ace/unace/multivolume.ace"));
    EXPECT_EQ(host.rows.size(), 77u);
    EXPECT_TRUE(host.session.Flags.MultiVolume);
    // Checked before contents[1] is read, so a short list fails here instead of indexing past the
    // end.
    ASSERT_GE(host.contents.size(), 2);
    EXPECT_EQ(host.contents[1], QStringLiteral("Archive flags : ") + pellora::ArchiveFlagsText(host.session.Flags));
    EXPECT_TRUE(host.dropAccepted);
}

TEST_F(AceListerTest, MissingLibraryListsNothing) {
    host.session.ArchivePath = Corpus(QStringLiteral("ace/unace/onefile.ace"));
    // The library folder is a path under the temporary folder that was never created. The lister
    // shows one not-found message, adds no row and never reaches StandardEnd.
    pellora::ListAce(host, temp.path() + QStringLiteral("/nowhere"), temp.path());
    EXPECT_TRUE(host.rows.empty());
    EXPECT_EQ(host.ui.Texts(), QStringList{QStringLiteral("Unace.dll not found")});
    EXPECT_FALSE(host.calls.contains(QStringLiteral("StandardEnd")));
}

}  // namespace
