// The properties window shows what the listing left: the archive's name, the status bar's
// totals, the archive file's own size, the ratio bar and the seven flags. It changes nothing.
#include <QCryptographicHash>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "ArchiveProperties.h"
#include "OperationFixture.h"
#include "Tdateiinfo.h"
#include "support/Corpus.h"

using namespace pellora;
using namespace pellora::test;

namespace {

// Each case pairs a status text with the bar value RatioBarValue should give. Only the digits
// after the colon count, or the whole text when it has no colon, and reading stops at the first
// non-digit. A digit that would lift the number past 120 is dropped along with the rest. So "453"
// reads 4, then 45, then 453 is over 120, giving 45. "121" gives 12, the long run of nines gives
// 99, and "0045" gives 45.
TEST(RatioBarValueTest, DigitsAfterTheColonCutToAtMost120) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"Ratio : 45%", 45},
        {"Ratio : 453%", 45},
        {"Ratio : 120%", 120},
        {"Ratio : 121%", 12},
        {"Ratio : 45,7%", 45},
        {"Ratio : 0%", 0},
        {"Ratio : %", 0},
        {"", 0},
        {"77%", 77},
        {"R2 : 30%", 30},
        {"Ratio : 100%", 100},
        {"Ratio : 0045%", 45},
        {"Ratio : 99999999999999999999%", 99},
    };
    // The streamed text names the failing case in the message.
    for (const auto& k : cases) EXPECT_EQ(RatioBarValue(k.text), k.value) << k.text;
}

TEST(ArchiveFileLengthTest, UnreadableOrMissingFilesHaveLengthZero) {
    QTemporaryDir dir;
    const QString file = dir.filePath("a.zip");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1234, 'x'));
    f.close();
    EXPECT_EQ(ArchiveFileLength(file), 1234);
    EXPECT_EQ(ArchiveFileLength(dir.filePath("missing.zip")), 0);
    // An empty path gives zero as well.
    EXPECT_EQ(ArchiveFileLength(QString()), 0);
    // With every permission cleared, opening the file fails for an ordinary user, so the length
    // falls back to zero.
    QFile::setPermissions(file, QFileDevice::Permissions{});
    // A user who can still open the file would make the last check meaningless, so the test skips
    // instead.
    if (QFile(file).open(QIODevice::ReadOnly)) GTEST_SKIP() << "running as a user who reads every file";
    EXPECT_EQ(ArchiveFileLength(file), 0);
}

class PropertiesTest : public OperationTest {
protected:
    // Checks the window against the session after `path` was listed with `rows` entries.
    void ExpectWindowShowsListing(const QString& path, int rows) {
        // The helper runs once per archive kind, so each failure is tagged with the path it
        // concerns.
        SCOPED_TRACE(path.toStdString());
        OpenArchive(path);
        // A failed ASSERT returns only from this helper, so the calling loop goes on to the next
        // kind.
        ASSERT_EQ(c->Model().Count(), rows);
        Tdateiinfo w(*c);
        // Fill copies the controller's session and status panels into the labels; a fresh window
        // is built for each listing.
        w.Fill();
        EXPECT_EQ(w.windowTitle(), "Archive properties");
        EXPECT_EQ(w.name->text(), "Filename : " + path);
        // The status bar's texts, as the kind's lister left them.
        EXPECT_EQ(w.files->text(), c->StatusPanel(2));
        // The files panel may be empty for a kind; only when it holds text is its format tied to
        // the row count, e.g. "File(s) : 2".
        if (!c->StatusPanel(2).isEmpty()) EXPECT_EQ(w.files->text(), QString("File(s) : %1").arg(rows));
        EXPECT_EQ(w.Size->text(), c->StatusPanel(3));
        // This line is the archive file's own size on disk, not a status panel, so it is checked
        // against QFileInfo.
        EXPECT_EQ(w.orgsize->text(), QString("Archive size : %1").arg(QFileInfo(path).size()));
        EXPECT_EQ(w.ratio->text(), c->StatusPanel(4));
        const int value = RatioBarValue(w.ratio->text());
        // The bar's value stops at 100 while its text keeps the parsed number, so a ratio of 115
        // shows a full bar labelled "115%".
        EXPECT_EQ(w.plrbar->value(), qMin(value, 100));
        EXPECT_EQ(w.plrbar->text(), QString::number(value) + "%");
        const ArchiveFlags& f = c->Session().Flags;
        // The order here is the index order FlagShown uses, the same order as the labels in the
        // flags test below.
        const bool flags[7] = {f.PasswordProtected,  f.Locked, f.AutoLocked, f.EncryptedEntries, f.HiddenEntries,
                               f.HasRecoveryRecords, f.Secured};
        for (int i = 0; i < 7; ++i) EXPECT_EQ(w.FlagShown(i), flags[i]) << i;
        // A plain listing is expected to leave the chapter line empty.
        EXPECT_EQ(w.chapter->text(), "");
    }

    // Two sources of different sizes, 3000 bytes and 16 bytes, so the totals are not trivial.
    void MakeSource() {
        Write("src/a.txt", QByteArray(3000, 'a'));
        Write("src/b.txt", "bee bee bee bee\n");
    }
};

TEST_F(PropertiesTest, EachKindMadeByItsRealToolShowsItsListing) {
    MakeSource();
    const QString src = Path("src");
    // Each tool runs inside src, so entries carry bare names while the archives land one folder
    // up.
    ASSERT_TRUE(Tool("zip", {"-q", Path("k.zip"), "a.txt", "b.txt"}, src));
    ASSERT_TRUE(Tool("7za", {"a", "-bd", Path("k.7z"), "a.txt", "b.txt"}, src));
    ASSERT_TRUE(Tool("bsdtar", {"-cf", Path("k.tar"), "a.txt", "b.txt"}, src));
    ASSERT_TRUE(Tool("lha", {"-aq", Path("k.lzh"), "a.txt", "b.txt"}, src));
    ASSERT_TRUE(Tool("arj", {"a", "-y", Path("k.arj"), "a.txt", "b.txt"}, src));
    ASSERT_TRUE(Tool("gcab", {"-c", "-z", Path("k.cab"), "a.txt", "b.txt"}, src));
    // gzip and bzip2 compress single files beside their sources; each result is moved out of src
    // under the k name and lists as one entry.
    ASSERT_TRUE(Tool("gzip", {"-k", "a.txt"}, src));
    ASSERT_TRUE(QFile::rename(Path("src/a.txt.gz"), Path("k.gz")));
    ASSERT_TRUE(Tool("bzip2", {"-k", "b.txt"}, src));
    ASSERT_TRUE(QFile::rename(Path("src/b.txt.bz2"), Path("k.bz2")));
    // Checksum lists name files beside them.
    auto md5 = [this](const char* file) {
        return QCryptographicHash::hash(ReadAll(Path(QString("src/") + file)), QCryptographicHash::Md5).toHex();
    };
    // The MD5 list names only a.txt, so it lists one row; the SFV lines carry arbitrary checksums
    // and still list as two rows.
    Write("src/k.md5", "MD5 (a.txt) = " + md5("a.txt") + "\n");
    Write("src/k.sfv", "a.txt 12345678\nb.txt 9abcdef0\n");
    const struct {
        const char* file;
        int rows;
    } kinds[] = {{"src/k.md5", 1}, {"src/k.sfv", 2}, {"k.zip", 2}, {"k.7z", 2}, {"k.tar", 2},
                 {"k.lzh", 2},     {"k.arj", 2},     {"k.cab", 2}, {"k.gz", 1}, {"k.bz2", 1}};
    for (const auto& k : kinds) ExpectWindowShowsListing(Path(k.file), k.rows);
}

TEST_F(PropertiesTest, RealRarAndAceArchivesFromTheCorpus) {
    PELLORA_REQUIRE_CORPUS("rar/libarchive/rar4_encrypted.rar", "ace/sflock/ace_plain.ace");
    ExpectWindowShowsListing(CorpusPath("ace/sflock/ace_plain.ace"), 1);
    // The RAR's entry count is not fixed by this test, so a first open reads it and the helper
    // then checks the window against that count.
    OpenArchive(CorpusPath("rar/libarchive/rar4_encrypted.rar"));
    const int rows = c->Model().Count();
    ASSERT_GT(rows, 0);
    ExpectWindowShowsListing(CorpusPath("rar/libarchive/rar4_encrypted.rar"), rows);
}

TEST_F(PropertiesTest, FlagsChapterAndBarFollowTheSessionAndChangeNothing) {
    MakeSource();
    ASSERT_TRUE(Tool("zip", {"-q", Path("k.zip"), "a.txt", "b.txt"}, Path("src")));
    OpenArchive(Path("k.zip"));
    Tdateiinfo w(*c);
    // Each flag alone lights its own check mark and no other.
    bool ArchiveFlags::*members[7] = {&ArchiveFlags::PasswordProtected,
                                      &ArchiveFlags::Locked,
                                      &ArchiveFlags::AutoLocked,
                                      &ArchiveFlags::EncryptedEntries,
                                      &ArchiveFlags::HiddenEntries,
                                      &ArchiveFlags::HasRecoveryRecords,
                                      &ArchiveFlags::Secured};
    const char* labels[7] = {"Protected",     "Locked",           "Auto - Locked",    "Encryption",
                             "Hide contents", "Recovery records", "Security envelope"};
    for (int i = 0; i < 7; ++i) {
        // Clearing every flag before setting one proves each check mark answers to its own member
        // alone.
        c->Session().Flags = ArchiveFlags{};
        c->Session().Flags.*members[i] = true;
        w.Fill();
        EXPECT_EQ(w.flagLabels[i]->text(), labels[i]);
        // The same window is filled again each round, so a mark lit in an earlier round must go
        // out.
        for (int j = 0; j < 7; ++j) EXPECT_EQ(w.FlagShown(j), i == j) << i << " " << j;
    }
    c->Session().ChapterText = "Chapters : 1 - 3";
    // "453" reads as 45, since a third digit would pass 120.
    c->SetStatusPanel(4, "Ratio : 453%");
    // Kept to show that Fill leaves the session's path and chapter text as they were.
    const QString before = c->Session().ArchivePath;
    w.Fill();
    EXPECT_EQ(w.chapter->text(), "Chapters : 1 - 3");
    EXPECT_EQ(w.plrbar->value(), 45);
    EXPECT_EQ(w.plrbar->text(), "45%");
    // 115 is under 120, so all three digits are read, and the bar then stops at 100.
    c->SetStatusPanel(4, "Ratio : 115%");
    w.Fill();
    EXPECT_EQ(w.plrbar->value(), 100);  // the bar is full; its text says the number
    EXPECT_EQ(w.plrbar->text(), "115%");
    EXPECT_EQ(c->Session().ArchivePath, before);
    EXPECT_EQ(c->Session().ChapterText, "Chapters : 1 - 3");
}

TEST_F(PropertiesTest, TheWindowIsModalAndOkClosesIt) {
    MakeSource();
    ASSERT_TRUE(Tool("zip", {"-q", Path("k.zip"), "a.txt"}, Path("src")));
    OpenArchive(Path("k.zip"));
    Tdateiinfo w(*c);
    bool shown = false;
    // The zero-delay timer fires once ShowModal's event loop is running, so the window is checked
    // while open; clicking OK there is what lets ShowModal return.
    QTimer::singleShot(0, &w, [&] {
        shown = w.isVisible() && w.isModal();
        EXPECT_EQ(w.files->text(), "File(s) : 1");
        w.okinfo->click();
    });
    w.ShowModal();
    EXPECT_TRUE(shown);
    // After OK the window is hidden again.
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.okinfo->text(), "OK");
}

}  // namespace
