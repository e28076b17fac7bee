// The cabinet lister against a recording host: rows, cabinet lines, totals and the end state.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "CabLister.h"
#include "CabTestSupport.h"
#include "STCabWriter.h"
#include "support/RecordingListerHost.h"

using namespace pellora;
using namespace cabtest;

using pellora::test::RecordingListerHost;

TEST(CabLister, ListsCorpusSetWithDatesAndCabinetLines) {
    PELLORA_REQUIRE_CORPUS("cab/cabextract/split-1.cab", "cab/cabextract/split-2.cab",
                           "cab/cabextract/split-3.cab", "cab/cabextract/split-4.cab",
                           "cab/cabextract/split-5.cab");
    RecordingListerHost host;
    host.session.ArchivePath = CorpusPath("cab/cabextract/split-1.cab");
    TSTCabReader reader;
    ListCab(host, reader);

    EXPECT_EQ(host.caption, "Pellora v1.94  " + host.session.ArchivePath);
    ASSERT_EQ(host.rows.size(), 6u);
    EXPECT_EQ(host.rows[0].name, "small1.bin");
    EXPECT_EQ(host.rows[0].dir, "");
    EXPECT_EQ(host.rows[0].size, "2000");
    EXPECT_EQ(host.rows[0].ratio, "");
    EXPECT_EQ(host.rows[0].date, 0.0);
    EXPECT_EQ(host.rows[0].attr, AttributeLetters(0x20));
    // makecab wrote these on 17.07.2018 (two-digit day and month, four-digit year).
    EXPECT_TRUE(host.rows[0].dateText.startsWith("17.07.2018   ")) << host.rows[0].dateText.toStdString();
    EXPECT_EQ(host.rows[0].dateText.size(), 18);
    // The lines of the last cabinet of the set stay.
    EXPECT_EQ(host.contents,
              (QStringList{"Cabinet ID : 5988", "Cabinet Number : 4", "Internal Cabinet Name (next Cabinet file) : "}));
    EXPECT_EQ(NextCabinetName(), "");
    EXPECT_EQ(host.session.TotalSize, 2000 + 8000 + 40000 + 50000 + 128 + 40000);
    EXPECT_EQ(host.session.TotalPacked, 30000);  // the first cabinet's file size
    EXPECT_EQ(host.totalsSize, "140128");
    EXPECT_EQ(host.totalsRatio, TotalRatioText(host.session));
    EXPECT_FALSE(host.dropAccepted);
    EXPECT_EQ(host.calls.first(), "SetBusy(false)");
    EXPECT_EQ(host.calls.last(), "StandardEnd");
    EXPECT_TRUE(host.ui.boxes.empty());
    EXPECT_GE(host.processed, 1);
    // The reader's own handlers are given back.
    EXPECT_FALSE(reader.OnCopyFile);
}

TEST(CabLister, FoldersAndDateFormatFromOurOwnCabinet) {
    QTemporaryDir dir;
    WriteFile(dir.path() + "/a.txt", "abc");
    TSTCabWriter writer;
    writer.SetID = 77;
    writer.SetCompressionType(cctMsZip);
    writer.Open(dir.path() + "/x.cab");
    writer.AddFile(dir.path() + "/a.txt", "docs\\sub\\a.txt");
    writer.Close(true);

    RecordingListerHost host;
    host.session.ArchivePath = dir.path() + "/x.cab";
    TSTCabReader reader;
    ListCab(host, reader);
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.rows[0].name, "a.txt");
    EXPECT_EQ(host.rows[0].dir, "docs\\sub\\");
    EXPECT_EQ(host.contents.first(), "Cabinet ID : 77");
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/a.txt"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/docs"));  // nothing extracted
    EXPECT_EQ(CabDateText((44 << 9) | (3 << 5) | 9, (7 << 11) | (5 << 5)), "09.03.2024   07:05");
}

TEST(CabLister, BrokenCabinetIsReportedAndTheListEnds) {
    PELLORA_REQUIRE_CORPUS("cab/libmspack/bad_signature.cab");
    RecordingListerHost host;
    host.session.ArchivePath = CorpusPath("cab/libmspack/bad_signature.cab");
    TSTCabReader reader;
    ListCab(host, reader);
    EXPECT_TRUE(host.rows.empty());
    ASSERT_EQ(host.ui.boxes.size(), 1u);
    EXPECT_EQ(host.ui.boxes[0].text, "Cabinet file does not have the correct format [0x0002]");
    EXPECT_EQ(host.calls.last(), "StandardEnd");
    EXPECT_EQ(host.totalsSize, "0");
}
