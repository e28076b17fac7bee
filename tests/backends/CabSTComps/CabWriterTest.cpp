// The writer against real readers: cabextract and gcab read what it writes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "CabIntf.h"
#include "CabTestSupport.h"
#include "STCabReader.h"
#include "STCabWriter.h"

using namespace pellora;
using namespace cabtest;

namespace {

// One writer setting under test: the label names the case in messages and test names, and value is
// the compression value the writer must derive from type and level.
struct CompressionCase {
    const char* label;
    TSTCabCompressionType type;
    int level;
    TCOMP value;
};

// The LZX rows equal level*256+3 (21*256+3 = 5379, 15*256+3 = 3843), while none and MSZIP give 0
// and 1 whatever level is set.
const CompressionCase kCompressionCases[] = {
    {"none", cctNone, 21, 0},    {"mszip", cctMsZip, 21, 1},  {"lzx15", cctLzx, 15, 3843},
    {"lzx18", cctLzx, 18, 4611}, {"lzx21", cctLzx, 21, 5379},
};

// Stored names as the reader reports them, in order, for a cabinet or set.
QStringList ListNames(const QString& cab) {
    // Runs the reader over the cabinet and keeps only the names it reports; the handler clears the
    // destination it is given, and ExtractFiles gets an empty output folder.
    TSTCabReader reader;
    QStringList names;
    reader.OnCopyFile = [&](TSTCabReader*, const QString& name, int32_t, uint16_t, uint16_t, uint16_t, uint16_t,
                            QString& dest, bool&) {
        names << name;
        dest.clear();
    };
    reader.ExtractFiles(cab, QString());
    return names;
}

}  // namespace

// The level is set before the type in each case, so the LZX values show that the level set earlier
// is taken into account when LZX is chosen.
TEST(CabWriterCompressionValue, FollowsTypeAndLevel) {
    for (const CompressionCase& c : kCompressionCases) {
        TSTCabWriter writer;
        writer.SetCompressionLzxLevel(c.level);
        writer.SetCompressionType(c.type);
        EXPECT_EQ(writer.CompressionValue(), c.value) << c.label;
    }
    TSTCabWriter defaults;
    EXPECT_EQ(defaults.CompressionType(), cctLzx);
    EXPECT_EQ(defaults.CompressionLzxLevel(), 21);
    EXPECT_EQ(defaults.CompressionValue(), 5379);
    // Changing the level while LZX is chosen recomputes the value at once.
    defaults.SetCompressionLzxLevel(15);
    EXPECT_EQ(defaults.CompressionValue(), 3843);
}

class CabWriterRoundTrip : public ::testing::TestWithParam<CompressionCase> {};

// One cabinet per compression case is written from the sample tree, then checked by cabextract's
// test mode, listed by gcab, and extracted by cabextract, by gcab where it can decode, and by
// TSTCabReader; every extraction must match the written map byte for byte.
TEST_P(CabWriterRoundTrip, ExternalToolsReadTheCabinet) {
    const CompressionCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString source = dir.path() + "/src";
    QMap<QString, QByteArray> files = MakeSampleTree(source);
    QString cab = dir.path() + "/out/test.cab";

    TSTCabWriter writer;
    writer.SetCompressionLzxLevel(c.level);
    writer.SetCompressionType(c.type);
    writer.Open(cab);
    // Every sample name contains a dot, so "*.*" matches them all, and the true flag must bring in
    // sub and sub/deeper, because the map compared below holds those entries.
    writer.AddFiles(source + "/*.*", QString(), true);
    writer.Close(true);
    ASSERT_TRUE(QFileInfo::exists(cab));

    ToolResult test = RunTool("cabextract", {"-t", cab});
    EXPECT_EQ(test.exitCode, 0) << test.output.toStdString();
    EXPECT_TRUE(test.output.contains("All done, no errors.")) << test.output.toStdString();

    ToolResult list = RunTool("gcab", {"-l", cab});
    EXPECT_EQ(list.exitCode, 0) << list.output.toStdString();
    for (auto it = files.begin(); it != files.end(); ++it) {
        QString stored = it.key();
        // Stored names use backslashes; either spelling in gcab's listing is accepted.
        stored.replace('/', '\\');
        EXPECT_TRUE(list.output.contains(stored) || list.output.contains(it.key()))
            << "gcab misses " << it.key().toStdString() << "\n"
            << list.output.toStdString();
    }

    QString unpacked = dir.path() + "/cabextract";
    ToolResult extract = RunTool("cabextract", {"-q", "-d", unpacked, cab});
    ASSERT_EQ(extract.exitCode, 0) << extract.output.toStdString();
    // The comparison includes empty.dat, so a zero-byte file must come back as a zero-byte file
    // and not be dropped.
    EXPECT_EQ(FilesBelow(unpacked), files);

    if (c.type != cctLzx) {  // gcab decodes MSZIP and stored folders
        QString gcabOut = dir.path() + "/gcab";
        QDir().mkpath(gcabOut);
        ToolResult gx = RunTool("gcab", {"-x", "-C", gcabOut, cab});
        EXPECT_EQ(gx.exitCode, 0) << gx.output.toStdString();
        EXPECT_EQ(FilesBelow(gcabOut), files);
    }

    QString ours = dir.path() + "/ours";
    TSTCabReader reader;
    reader.ExtractFiles(cab, ours);
    EXPECT_EQ(FilesBelow(ours), files);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, CabWriterRoundTrip, ::testing::ValuesIn(kCompressionCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Six files of 46000 to 60000 bytes each, 324000 in all, with a 50000-byte threshold force files
// to continue across cabinets; the run repeats for every compression type.
TEST(CabWriterSplit, SizeThresholdMakesANamedSetThatToolsFollow) {
    for (const CompressionCase& c : kCompressionCases) {
        QTemporaryDir dir;
        QString source = dir.path() + "/src";
        QMap<QString, QByteArray> files;
        for (int i = 0; i < 6; ++i) {
            QString name = QString("part%1.bin").arg(i);
            files[name] = i % 2 ? RandomBytes(45000 + i * 1000, 10 + i) : TextBytes(60000, i);
            WriteFile(source + "/" + name, files[name]);
        }
        QString cab = dir.path() + "/set/data.cab";
        TSTCabWriter writer;
        writer.SetCompressionType(c.type);
        // The threshold is a target for each cabinet's size; the check below lets a cabinet exceed
        // it by 32768 + 64 bytes.
        writer.CabinetSizeThreshold = 50000;
        writer.SetID = 4242;
        QStringList placedNames;
        writer.OnFilePlaced = [&](TSTCabWriter*, const TCCAB& ccab, const QString&, int32_t, bool, bool&) {
            placedNames << QString::fromUtf8(ccab.szCab);
        };
        writer.Open(cab);
        writer.AddFiles(source + "/*", QString(), false);
        writer.Close(true);

        QStringList cabinets = QDir(dir.path() + "/set").entryList({"*.cab"}, QDir::Files, QDir::Name);
        ASSERT_GE(cabinets.size(), 3) << c.label;
        // data.cab, then the library's cabinet numbers before the extension.
        QStringList expectedNames{"data.cab"};
        // For three cabinets this expects data.cab, data1.cab and data2.cab.
        for (int i = 1; i < cabinets.size(); ++i) expectedNames << QString("data%1.cab").arg(i);
        QStringList sorted = expectedNames;
        // Sorting puts the expected names in the same name order as the folder listing, so the two
        // lists can be compared element by element.
        sorted.sort();
        EXPECT_EQ(cabinets, sorted) << c.label;
        for (const QString& name : cabinets) {
            EXPECT_LE(QFileInfo(dir.path() + "/set/" + name).size(), 50000 + 32768 + 64) << name.toStdString();
        }

        QStringList disks, setIds;
        TSTCabReader reader;
        reader.OnCabinetInfo = [&](TSTCabReader*, const QString&, const QString& disk, const QString&, uint16_t setID,
                                   uint16_t, bool&) {
            disks << disk;
            setIds << QString::number(setID);
        };
        QString ours = dir.path() + "/ours";
        // Only the first cabinet is named; the reader must follow the set to the others, and
        // OnCabinetInfo fires once per cabinet.
        reader.ExtractFiles(cab, ours);
        EXPECT_EQ(FilesBelow(ours), files) << c.label;
        ASSERT_EQ(disks.size(), cabinets.size());
        // With three cabinets the reported disks are Disk2, Disk3 and then empty for the last, so
        // every cabinet except the last names a following disk.
        for (int i = 0; i + 1 < disks.size(); ++i) EXPECT_EQ(disks[i], QString("Disk%1").arg(i + 2));
        EXPECT_EQ(disks.last(), QString());
        // Each cabinet in the set must carry the set ID 4242.
        EXPECT_EQ(setIds.count("4242"), cabinets.size());

        ToolResult test = RunTool("cabextract", {"-t", cab});
        EXPECT_EQ(test.exitCode, 0) << c.label << test.output.toStdString();
        QString unpacked = dir.path() + "/cabextract";
        ToolResult extract = RunTool("cabextract", {"-q", "-d", unpacked, cab});
        EXPECT_EQ(extract.exitCode, 0) << extract.output.toStdString();
        EXPECT_EQ(FilesBelow(unpacked), files) << c.label;
        // gcab rejects every cabinet holding a continued file (Microsoft's own sets too), so it is
        // asked only about cabinets split at file boundaries (below).
    }
}

// Two files per cabinet over five files gives first.cab with f0 and f1, vol1.cab with f2 and f3,
// and vol2.cab with f4; the star in the template becomes the cabinet number.
TEST(CabWriterSplit, FileCountThresholdStartsNewCabinets) {
    QTemporaryDir dir;
    QMap<QString, QByteArray> files;
    for (int i = 0; i < 5; ++i) {
        QString name = QString("f%1.txt").arg(i);
        files[name] = TextBytes(1000 + i, i);
        WriteFile(dir.path() + "/src/" + name, files[name]);
    }
    TSTCabWriter writer;
    writer.SetCompressionType(cctMsZip);
    writer.CabinetFileCountThreshold = 2;
    writer.CabinetNameTemplate = "vol*.cab";
    writer.Open(dir.path() + "/out/first.cab");
    writer.AddFiles(dir.path() + "/src/*.txt", "docs", false);
    writer.Close(true);
    QStringList cabinets = QDir(dir.path() + "/out").entryList({"*.cab"}, QDir::Files, QDir::Name);
    EXPECT_EQ(cabinets, (QStringList{"first.cab", "vol1.cab", "vol2.cab"}));
    // Reading from the first cabinet alone must yield all five names, each under the docs prefix
    // with a backslash.
    EXPECT_EQ(ListNames(dir.path() + "/out/first.cab"),
              (QStringList{"docs\\f0.txt", "docs\\f1.txt", "docs\\f2.txt", "docs\\f3.txt", "docs\\f4.txt"}));
    ToolResult test = RunTool("cabextract", {"-t", dir.path() + "/out/first.cab"});
    EXPECT_EQ(test.exitCode, 0) << test.output.toStdString();
    for (const QString& name : cabinets) {
        // Because these cabinets split only at file boundaries, gcab must accept each one on its
        // own.
        ToolResult list = RunTool("gcab", {"-l", dir.path() + "/out/" + name});
        EXPECT_EQ(list.exitCode, 0) << name.toStdString() << list.output.toStdString();
        EXPECT_TRUE(list.output.contains("docs\\f")) << list.output.toStdString();
    }
}

// A name starting with a backslash is stored without it, and a prefix that already ends in a
// backslash is joined to the file name without adding a second one.
TEST(CabWriterNames, LeadingBackslashIsDroppedAndPathsJoinOnce) {
    QTemporaryDir dir;
    WriteFile(dir.path() + "/a.txt", "a");
    WriteFile(dir.path() + "/tree/b.txt", "b");
    TSTCabWriter writer;
    writer.SetCompressionType(cctNone);
    writer.Open(dir.path() + "/names.cab");
    writer.AddFile(dir.path() + "/a.txt", "\\top\\a.txt");
    writer.AddFiles(dir.path() + "/tree/*.txt", "base\\", false);
    writer.Close(true);
    EXPECT_EQ(ListNames(dir.path() + "/names.cab"), (QStringList{"top\\a.txt", "base\\b.txt"}));
}

// One 200000-byte MSZIP file must produce one pre-add event with the full size, block statuses
// whose uncompressed sizes add up to 200000, and one placement that is not a continuation.
TEST(CabWriterEvents, ReportsBlocksPlacementAndAbort) {
    QTemporaryDir dir;
    WriteFile(dir.path() + "/big.txt", TextBytes(200000, 9));
    TSTCabWriter writer;
    writer.SetCompressionType(cctMsZip);
    uint64_t uncompressed = 0;
    int progress = 0, placed = 0, before = 0;
    writer.OnBeforeFileAdd = [&](TSTCabWriter*, const QString&, uint32_t size) {
        ++before;
        EXPECT_EQ(size, 200000u);
    };
    writer.OnFileStatus = [&](TSTCabWriter*, uint32_t, uint32_t u, bool&) { uncompressed += u; };
    writer.OnProgress = [&](TSTCabWriter*, bool&) { ++progress; };
    writer.OnFilePlaced = [&](TSTCabWriter*, const TCCAB&, const QString& name, int32_t size, bool cont, bool&) {
        ++placed;
        EXPECT_EQ(name, "big.txt");
        EXPECT_EQ(size, 200000);
        EXPECT_FALSE(cont);
    };
    writer.Open(dir.path() + "/e.cab");
    writer.AddFile(dir.path() + "/big.txt", "big.txt");
    writer.Close(true);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(uncompressed, 200000u);
    EXPECT_EQ(placed, 1);
    EXPECT_EQ(progress, 1);  // 7 blocks: on the second only (then every ninth)

    // Aborting from a block status stops the run with the library's abort text.
    TSTCabWriter aborting;
    aborting.SetCompressionType(cctMsZip);
    // The abort is set on the first block status, so the AddFile call itself must throw.
    aborting.OnFileStatus = [](TSTCabWriter*, uint32_t, uint32_t, bool& abort) { abort = true; };
    aborting.Open(dir.path() + "/a.cab");
    try {
        aborting.AddFile(dir.path() + "/big.txt", "big.txt");
        FAIL() << "no exception";
    } catch (const ESTCabinet& e) {
        // Code 7 is the library's abort code, reported as a compression error with the code
        // appended in hex.
        EXPECT_EQ(e.ErrorCode(), 7);
        EXPECT_TRUE(e.IsCompressionError());
        EXPECT_EQ(e.Message(), "Client requested abort [0x0007]");
    }
}

// Opening a missing source fails with code 1, and the message joins the library's text and the
// system error text after a CRLF, each ending in its own bracketed code.
TEST(CabWriterErrors, MissingSourceRaisesWithSystemText) {
    QTemporaryDir dir;
    TSTCabWriter writer;
    writer.Open(dir.path() + "/x.cab");
    try {
        writer.AddFile(dir.path() + "/missing.txt", "missing.txt");
        FAIL() << "no exception";
    } catch (const ESTCabinet& e) {
        EXPECT_EQ(e.ErrorCode(), 1);
        EXPECT_TRUE(e.Message().startsWith("Failure opening file to be stored in cabinet [0x0001].\r\n"))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().endsWith(" [0x0002].")) << e.Message().toStdString();
    }
    // A mask in a folder that does not exist raises a system error and not a cabinet error.
    EXPECT_THROW(writer.AddFiles(dir.path() + "/nofolder/*.*", QString(), false), ECabSystemError);
    // A mask that simply matches nothing is not an error.
    EXPECT_NO_THROW(writer.AddFiles(dir.path() + "/*.none", QString(), false));
}

// The writer's first cabinet event arrives with no previous cabinet and disk 1 named Disk1;
// aborting there must leave the writer closed and create no file.
TEST(CabWriterOpen, AbortFromFirstCabinetEventCreatesNothing) {
    QTemporaryDir dir;
    TSTCabWriter writer;
    writer.OnGetNextCabinet = [](TSTCabWriter*, TCCAB& ccab, uint32_t prev, bool& abort) {
        EXPECT_EQ(prev, 0u);
        EXPECT_EQ(ccab.iDisk, 1);
        EXPECT_STREQ(ccab.szDisk, "Disk1");
        abort = true;
    };
    writer.Open(dir.path() + "/never.cab");
    EXPECT_FALSE(writer.IsOpen());
}

// The header fields are read at fixed offsets of the cabinet header: flags at 30 with the reserve
// bit, set ID at 32, per-cabinet reserve size as a 16-bit value at 36, then one-byte folder and
// data reserve sizes at 38 and 39.
TEST(CabWriterReserve, ReserveSizesAndSetIdReachTheHeader) {
    QTemporaryDir dir;
    WriteFile(dir.path() + "/r.txt", TextBytes(70000, 5));
    TSTCabWriter writer;
    writer.SetCompressionType(cctMsZip);
    writer.ReservePerCabinetSize = 100;
    writer.ReservePerFolderSize = 50;
    writer.ReservePerDataSize = 10;
    writer.SetID = 777;
    writer.Open(dir.path() + "/r.cab");
    writer.AddFile(dir.path() + "/r.txt", "r.txt");
    writer.Close(true);
    QByteArray cab = ReadFile(dir.path() + "/r.cab");
    ASSERT_GT(cab.size(), 40);
    // The reserve fields follow the set ID and cabinet index only when this flag is present, so
    // later offsets depend on it.
    EXPECT_EQ(uint8_t(cab[30]) & 0x04, 0x04);  // reserve present
    EXPECT_EQ(uint8_t(cab[32]) | (uint8_t(cab[33]) << 8), 777);
    EXPECT_EQ(uint8_t(cab[36]) | (uint8_t(cab[37]) << 8), 100);
    EXPECT_EQ(uint8_t(cab[38]), 50);
    EXPECT_EQ(uint8_t(cab[39]), 10);
    ToolResult test = RunTool("cabextract", {"-t", dir.path() + "/r.cab"});
    EXPECT_EQ(test.exitCode, 0) << test.output.toStdString();
    QString ours = dir.path() + "/ours";
    TSTCabReader reader;
    reader.ExtractFiles(dir.path() + "/r.cab", ours);
    EXPECT_EQ(ReadFile(ours + "/r.txt"), TextBytes(70000, 5));
}

// No compression type is set, so each writer uses the default LZX at levels 15, 16 and 21.
TEST(CabWriterLzx, WindowLimitsAndExtremeDataSurviveCabextract) {
    QTemporaryDir dir;
    QMap<QString, QByteArray> files;
    files["zeros.bin"] = QByteArray(300000, '\0');
    files["text.txt"] = TextBytes(150000, 11);  // far longer than the smallest window
    files["noise.bin"] = RandomBytes(70000, 12);
    QByteArray repeats;
    // Only five distinct 37-byte chunks repeat, 148000 bytes in all.
    for (int i = 0; i < 4000; ++i) repeats += RandomBytes(37, unsigned(i % 5));  // repeat offsets at work
    files["repeats.bin"] = repeats;
    files["tiny.txt"] = "ab";
    for (auto it = files.begin(); it != files.end(); ++it) WriteFile(dir.path() + "/src/" + it.key(), it.value());
    for (int level : {15, 16, 21}) {
        QString cab = dir.path() + QString("/w%1.cab").arg(level);
        TSTCabWriter writer;
        writer.SetCompressionLzxLevel(level);
        writer.Open(cab);
        writer.AddFiles(dir.path() + "/src/*.*", QString(), false);
        writer.Close(true);
        QString out = dir.path() + QString("/out%1").arg(level);
        ToolResult extract = RunTool("cabextract", {"-q", "-d", out, cab});
        EXPECT_EQ(extract.exitCode, 0) << level << extract.output.toStdString();
        EXPECT_EQ(FilesBelow(out), files) << level;
        // Zeros and repeats must actually shrink: the output is real LZX, not stored blocks.
        EXPECT_LT(QFileInfo(cab).size(), 150000 + 70000 + 60000) << level;
    }
}

// Data shaped to reach every corner of the LZX parse: copies at exactly the largest
// offset the window allows and just beyond it, strings that sort next to each other
// in the match finder's trees, many blocks (trees coded against the previous ones),
// short periods that live on the repeat offsets, and frames of noise between text.
QMap<QString, QByteArray> LzxStressFiles(int windowBits) {
    // The data layout depends on the window size, so each window level gets its own files.
    const int window = 1 << windowBits;
    QMap<QString, QByteArray> files;
    QByteArray edge = RandomBytes(window - 3, unsigned(windowBits));
    // With 15 bits, edge is 32765 bytes: its second copy starts 32765 bytes after the first, and
    // the 4000-byte tail at 65533 repeats data found 32768 back in the second copy and 65533 back
    // in the first.
    files["edge.bin"] = edge + edge + RandomBytes(3, 1) + edge.left(4000);
    QByteArray text;
    // 720000 bytes of text span many blocks.
    for (unsigned seed = 0; seed < 12; ++seed) text += TextBytes(60000, seed);
    files["text.txt"] = text;
    QByteArray periods;
    for (int i = 0; i < 3000; ++i) periods += RandomBytes(11 + i % 3, unsigned(i % 4)) + QByteArray(i % 7, 'x');
    files["periods.bin"] = periods;
    QByteArray mixed;
    for (int i = 0; i < 6; ++i) mixed += (i % 2 ? RandomBytes(20000, unsigned(40 + i)) : TextBytes(45000, unsigned(i)));
    files["mixed.bin"] = mixed;
    return files;
}

class CabWriterLzxWindow : public ::testing::TestWithParam<int> {};

TEST_P(CabWriterLzxWindow, StressDataExtractsIdenticallyWithCabextract) {
    const int level = GetParam();
    QTemporaryDir dir;
    QMap<QString, QByteArray> files = LzxStressFiles(level);
    for (auto it = files.begin(); it != files.end(); ++it) WriteFile(dir.path() + "/src/" + it.key(), it.value());
    // No compression type is set, so this writes default LZX at the parameter's level.
    auto write = [&](const QString& cab, const QString& pattern) {
        TSTCabWriter writer;
        writer.SetCompressionLzxLevel(level);
        writer.Open(cab);
        writer.AddFiles(dir.path() + "/src/" + pattern, QString(), false);
        writer.Close(true);
    };
    QString cab = dir.path() + "/w.cab";
    write(cab, "*.*");

    ToolResult test = RunTool("cabextract", {"-t", cab});
    EXPECT_EQ(test.exitCode, 0) << test.output.toStdString();
    EXPECT_TRUE(test.output.contains("All done, no errors.")) << test.output.toStdString();
    QString out = dir.path() + "/out";
    ToolResult extract = RunTool("cabextract", {"-q", "-d", out, cab});
    ASSERT_EQ(extract.exitCode, 0) << extract.output.toStdString();
    QMap<QString, QByteArray> unpacked = FilesBelow(out);
    // Comparing file by file keeps a failure message to the file's name instead of printing whole
    // contents.
    for (auto it = files.begin(); it != files.end(); ++it)
        EXPECT_TRUE(unpacked.value(it.key()) == it.value()) << it.key().toStdString() << " differs";
    // The second copy of the edge data lies exactly one largest offset back: it must be found.
    write(dir.path() + "/edge.cab", "edge.bin");
    // edge.bin is about two windows of random data, so it stays below 1.25 windows only if the
    // second copy is coded as a match.
    EXPECT_LT(QFileInfo(dir.path() + "/edge.cab").size(), (1 << level) * 5 / 4)
        << "the copy at the window's edge was missed";
}

// Range excludes its end, so levels 15 through 21 are covered, seven in all.
INSTANTIATE_TEST_SUITE_P(Windows15To21, CabWriterLzxWindow, ::testing::Range(15, 22),
                         [](const auto& info) { return "lzx" + std::to_string(info.param); });

// LZX reaches back a whole window where MSZIP sees 32 KiB: text repeated after 200 KB of
// other text must cost LZX little, and the rest must not cost it more than MSZIP.
TEST(CabWriterLzx, LargeWindowBeatsMszipOnDistantRepeats) {
    QTemporaryDir dir;
    QByteArray first = TextBytes(150000, 21), middle = TextBytes(200000, 22);
    // The file is 500000 bytes, and the second copy of first starts 350000 bytes after the first
    // copy: inside a 21-bit window of 2097152 bytes, far beyond MSZIP's 32 KiB.
    WriteFile(dir.path() + "/src/a.txt", first + middle + first);
    auto sizeWith = [&](TSTCabCompressionType type, const QString& name) {
        TSTCabWriter writer;
        writer.SetCompressionType(type);
        // The level matters only for the LZX run; the MSZIP run ignores it.
        writer.SetCompressionLzxLevel(21);
        writer.Open(dir.path() + "/" + name);
        writer.AddFile(dir.path() + "/src/a.txt", "a.txt");
        writer.Close(true);
        return QFileInfo(dir.path() + "/" + name).size();
    };
    qint64 mszip = sizeWith(cctMsZip, "m.cab");
    qint64 lzx = sizeWith(cctLzx, "l.cab");
    // The repeat is 30% of the input; MSZIP pays for it in full, LZX almost nothing.
    EXPECT_LT(lzx, mszip * 3 / 4) << "lzx " << lzx << " mszip " << mszip;
    ToolResult extract = RunTool("cabextract", {"-q", "-d", dir.path() + "/out", dir.path() + "/l.cab"});
    ASSERT_EQ(extract.exitCode, 0) << extract.output.toStdString();
    EXPECT_TRUE(ReadFile(dir.path() + "/out/a.txt") == first + middle + first);
}

// An exception thrown from a handler must reach the caller as the same type and text, not wrapped
// in ESTCabinet.
TEST(CabWriterEvents, HandlerExceptionSurfacesUnchanged) {
    QTemporaryDir dir;
    WriteFile(dir.path() + "/big.txt", TextBytes(100000, 3));
    TSTCabWriter writer;
    writer.SetCompressionType(cctMsZip);
    writer.OnFileStatus = [](TSTCabWriter*, uint32_t, uint32_t, bool&) { throw std::runtime_error("stop here"); };
    writer.Open(dir.path() + "/t.cab");
    try {
        writer.AddFile(dir.path() + "/big.txt", "big.txt");
        FAIL() << "no exception";
    } catch (const ESTCabinet&) {
        FAIL() << "the handler's own exception was replaced";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "stop here");
    }
    // After the failed add the writer must still close without throwing.
    EXPECT_NO_THROW(writer.Close(false));
}
