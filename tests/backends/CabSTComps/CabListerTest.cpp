// The cabinet lister against a recording host: rows, cabinet lines, totals and the end state.
#include <gtest/gtest.h>

#include "support/Corpus.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <algorithm>

#include "CabLister.h"
#include "CabTestSupport.h"
#include "STCabWriter.h"
#include "support/RecordingListerHost.h"

using namespace pellora;
using namespace cabtest;
using pellora::test::RecordingListerHost;
using Row = RecordingListerHost::Row;

TEST(CabLister, ListsCorpusSetWithDatesAndCabinetLines) {
    PELLORA_REQUIRE_CORPUS();
    RecordingListerHost host;
    host.session.ArchivePath = CorpusPath("cab/cabextract/split-1.cab");
    TSTCabReader reader;
    ListCab(host, reader);

    EXPECT_EQ(host.caption, "Pellora v1.94  " + host.session.ArchivePath);
    ASSERT_EQ(host.rows.size(), 6u);
    EXPECT_EQ(host.rows[0].name, "small1.bin");
    EXPECT_EQ(host.rows[0].dir, "");
    EXPECT_EQ(host.rows[0].size, "2000");
    EXPECT_EQ(host.rows[0].attr, AttributeLetters(0x20));
    // Each file shows the ratio of its folder (the set is stored); a file that began in the
    // cabinet before has no folder of its own to measure.
    for (const Row& r : host.rows) {
        SCOPED_TRACE(r.name.toStdString());
        EXPECT_TRUE(r.ratio.isEmpty() || r.ratio == "100%") << r.ratio.toStdString();
    }
    EXPECT_EQ(host.rows[0].ratio, "100%");
    // makecab wrote these on 17.07.2018: the list's one date form, with the value to sort by.
    const auto dos = uint32_t(host.rows[0].date);
    ASSERT_NE(dos, 0u);
    EXPECT_EQ(QDate(1980 + int(dos >> 25), int(dos >> 21 & 15), int(dos >> 16 & 31)), QDate(2018, 7, 17));
    EXPECT_EQ(host.rows[0].dateText, DosDateTimeText(dos));
    // The lines of the last cabinet of the set stay.
    EXPECT_EQ(host.contents,
              (QStringList{"Cabinet ID : 5988", "Cabinet Number : 4", "Internal Cabinet Name (next Cabinet file) : "}));
    EXPECT_EQ(NextCabinetName(), "");
    EXPECT_EQ(host.session.TotalSize, 2000 + 8000 + 40000 + 50000 + 128 + 40000);
    EXPECT_EQ(host.session.TotalPacked, 30000);  // the first cabinet's file size
    EXPECT_EQ(host.totalsSize, "140128");
    EXPECT_EQ(host.totalsRatio, TotalRatioText(host.session));
    EXPECT_FALSE(host.dropAccepted);
    ASSERT_FALSE(host.calls.isEmpty());
    EXPECT_EQ(host.calls.first(), "SetBusy(false)");
    EXPECT_EQ(host.calls.last(), "StandardEnd");
    EXPECT_TRUE(host.ui.boxes.empty());
    EXPECT_GE(host.processed, 1);
    // The reader's own handlers are given back.
    EXPECT_FALSE(reader.OnCopyFile);
}

TEST(CabLister, FoldersRatiosAndDatesInTheListsForm) {
    QTemporaryDir dir;
    WriteFile(dir.path() + "/a.txt", QByteArray(100000, 'a'));
    QByteArray noise;
    quint32 x = 12345;
    for (int i = 0; i < 20000; ++i) noise += char((x = x * 1103515245u + 12345u) >> 24);
    WriteFile(dir.path() + "/b.bin", noise);
    TSTCabWriter writer;
    writer.SetID = 77;
    writer.SetCompressionType(cctMsZip);
    writer.Open(dir.path() + "/x.cab");
    writer.AddFile(dir.path() + "/a.txt", "docs\\sub\\a.txt");
    writer.FlushFolder();
    writer.SetCompressionType(cctNone);
    writer.AddFile(dir.path() + "/b.bin", "b.bin");
    writer.Close(true);

    RecordingListerHost host;
    host.session.ArchivePath = dir.path() + "/x.cab";
    TSTCabReader reader;
    ListCab(host, reader);
    ASSERT_EQ(host.rows.size(), 2u);
    EXPECT_EQ(host.rows[0].name, "a.txt");
    EXPECT_EQ(host.rows[0].dir, "docs/sub/") << "one folder form for every kind";
    EXPECT_EQ(host.rows[1].dir, "");
    // The folders' own ratios: 100,000 equal bytes pack to almost nothing, stored noise is 100%.
    ASSERT_TRUE(host.rows[0].ratio.endsWith('%')) << host.rows[0].ratio.toStdString();
    EXPECT_LT(host.rows[0].ratio.chopped(1).toInt(), 5);
    EXPECT_EQ(host.rows[1].ratio, "100%");
    EXPECT_EQ(CabFolderRatios(host.session.ArchivePath), (std::vector<QString>{host.rows[0].ratio, "100%"}));
    // The file's time as the cabinet keeps it (DOS: even seconds), in the list's one form.
    const QDateTime written = QFileInfo(dir.path() + "/a.txt").lastModified();
    const QTime t = written.time();
    const uint32_t dos = uint32_t(written.date().year() - 1980) << 25 | uint32_t(written.date().month()) << 21 |
                         uint32_t(written.date().day()) << 16 | uint32_t(t.hour()) << 11 | uint32_t(t.minute()) << 5 |
                         uint32_t(t.second() / 2);
    EXPECT_EQ(uint32_t(host.rows[0].date), dos);
    EXPECT_EQ(host.rows[0].dateText, DosDateTimeText(dos));
    EXPECT_EQ(host.contents.first(), "Cabinet ID : 77");
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/a.txt"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/docs"));  // nothing extracted
    EXPECT_EQ(CabDateText((44 << 9) | (3 << 5) | 9, (7 << 11) | (5 << 5)),
              DosDateTimeText(uint32_t((44 << 9) | (3 << 5) | 9) << 16 | ((7 << 11) | (5 << 5))));
    EXPECT_EQ(CabDateText(0, 0), "?");
}

TEST(CabLister, FolderRatiosOfDamagedOrForeignFilesStayBounded) {
    QTemporaryDir dir;
    WriteFile(dir.path() + "/not.cab", "no cabinet at all");
    EXPECT_TRUE(CabFolderRatios(dir.path() + "/not.cab").empty());
    EXPECT_TRUE(CabFolderRatios(dir.path() + "/missing.cab").empty());
    // A header that promises many folders and blocks beyond the end of the file.
    QByteArray cab("MSCF", 4);
    cab += QByteArray(22, '\0');
    cab += char(0xFF);
    cab += char(0xFF);  // 65535 folders
    cab += QByteArray(8, '\0');
    for (int i = 0; i < 3; ++i) cab += QByteArray::fromHex("00010000ffff0000");  // data far away, 65535 blocks
    WriteFile(dir.path() + "/hostile.cab", cab);
    EXPECT_LE(CabFolderRatios(dir.path() + "/hostile.cab").size(), 3u);
}

TEST(CabLister, BrokenCabinetIsReportedAndTheListEnds) {
    PELLORA_REQUIRE_CORPUS();
    RecordingListerHost host;
    host.session.ArchivePath = CorpusPath("cab/libmspack/bad_signature.cab");
    TSTCabReader reader;
    ListCab(host, reader);
    EXPECT_TRUE(host.rows.empty());
    EXPECT_EQ(host.ui.Texts(), QStringList{"Cabinet file does not have the correct format [0x0002]"});
    EXPECT_EQ(host.calls.last(), "StandardEnd");
    EXPECT_EQ(host.totalsSize, "0");
}

namespace {

// The five cabinets of the corpus set, copied into `folder`, without the numbers in `missing`.
void CopySet(const QString& folder, std::initializer_list<int> missing) {
    for (int n = 1; n <= 5; ++n) {
        if (std::find(missing.begin(), missing.end(), n) != missing.end()) continue;
        ASSERT_TRUE(QFile::copy(CorpusPath(QString("cab/cabextract/split-%1.cab").arg(n)),
                                folder + QString("/split-%1.cab").arg(n)));
    }
}

// Lists split-1.cab of `folder` with the window's next-cabinet handler attached.
void ListWithHandler(RecordingListerHost& host, const QString& folder, bool unattended) {
    host.session.ArchivePath = folder + "/split-1.cab";
    TSTCabReader reader;
    reader.OnNextCabinet = [&host, unattended](TSTCabReader*, const QString& name, const QString&, QString& path,
                                               TFDIERROR, bool& abort) {
        cabreaderNextCabinet(host.ui, unattended, name, path, abort);
    };
    ListCab(host, reader);
}

QString Question(const QString& file) { return "Next Volume file not found: " + file + "\r\nPlease change Disk"; }

}  // namespace

// A set whose third cabinet is missing: the question names the file the set asks for, and
// Cancel stops the listing quietly with what was read.
TEST(CabLister, MissingNextCabinetAsksAndCancelStopsCleanly) {
    PELLORA_REQUIRE_CORPUS("cab/cabextract/split-1.cab");
    QTemporaryDir dir;
    CopySet(dir.path(), {3});
    RecordingListerHost host;
    host.ui.answers = {1};  // Cancel
    ListWithHandler(host, dir.path(), false);
    ASSERT_EQ(host.ui.boxes.size(), 1u) << host.ui.Texts().join("|").toStdString();
    EXPECT_EQ(host.ui.boxes[0].text, Question(dir.path() + "/Split-3.CAB"));
    EXPECT_EQ(host.ui.boxes[0].kind, mkWarning);
    EXPECT_EQ(host.ui.boxes[0].buttons, unsigned(mbOKCancel));
    EXPECT_TRUE(host.ui.openFolders.empty());
    EXPECT_FALSE(host.rows.empty());
    EXPECT_LT(host.rows.size(), 6u);
    EXPECT_EQ(host.calls.last(), "StandardEnd");
}

// OK, and the user names the cabinet where it really is (under another name): the listing
// goes on with that file and shows the whole set.
TEST(CabLister, MissingNextCabinetGoesOnWithTheFileTheUserGives) {
    PELLORA_REQUIRE_CORPUS("cab/cabextract/split-1.cab");
    QTemporaryDir dir;
    CopySet(dir.path(), {3, 4, 5});
    // The rest of the set is in another folder, its first file renamed.
    QDir(dir.path()).mkdir("elsewhere");
    CopySet(dir.path() + "/elsewhere", {1, 2, 3});
    const QString moved = dir.path() + "/elsewhere/third part.cab";
    ASSERT_TRUE(QFile::copy(CorpusPath("cab/cabextract/split-3.cab"), moved));
    RecordingListerHost host;
    host.ui.answers = {0};  // OK
    host.ui.openAnswers = {moved};
    ListWithHandler(host, dir.path(), false);
    EXPECT_EQ(host.ui.Texts(), QStringList{Question(dir.path() + "/Split-3.CAB")});
    ASSERT_EQ(host.ui.openFolders.size(), 1u);
    EXPECT_EQ(host.ui.openFolders[0], dir.path() + "/");
    EXPECT_EQ(host.rows.size(), 6u);
    EXPECT_EQ(host.session.TotalSize, 140128);
}

// OK after the file was put in place (the disk was changed): no Open dialog, the listing goes
// on. A run without a user asks once and never again: the same answer would change nothing.
TEST(CabLister, MissingNextCabinetIsLookedForOnceMoreThenUnattendedStops) {
    PELLORA_REQUIRE_CORPUS("cab/cabextract/split-1.cab");
    QTemporaryDir dir;
    CopySet(dir.path(), {3});
    const QString third = dir.path() + "/split-3.cab";
    RecordingListerHost changed;
    changed.ui.onBox = [&](const pellora::test::ShownBox&) {
        QFile::copy(CorpusPath("cab/cabextract/split-3.cab"), third);
    };
    ListWithHandler(changed, dir.path(), false);
    EXPECT_EQ(changed.ui.boxes.size(), 1u);
    EXPECT_TRUE(changed.ui.openFolders.empty());
    EXPECT_EQ(changed.rows.size(), 6u);
    ASSERT_TRUE(QFile::remove(third));

    RecordingListerHost unattended;
    ListWithHandler(unattended, dir.path(), true);
    EXPECT_EQ(unattended.ui.Texts(), QStringList{Question(dir.path() + "/Split-3.CAB")});
    EXPECT_TRUE(unattended.ui.openFolders.empty());
    EXPECT_LT(unattended.rows.size(), 6u);
    EXPECT_EQ(unattended.calls.last(), "StandardEnd");

    // A user who answers OK and then names no file: one question, one dialog, the end.
    RecordingListerHost gaveNothing;
    ListWithHandler(gaveNothing, dir.path(), false);
    EXPECT_EQ(gaveNothing.ui.boxes.size(), 1u);
    EXPECT_EQ(gaveNothing.ui.openFolders.size(), 1u);
    EXPECT_EQ(gaveNothing.calls.last(), "StandardEnd");
}
