// ZIP repair against archives made by zip and damaged the ways real archives are: cut short,
// garbage in front, central directory lost or overwritten, a block zeroed, descriptors with
// and without their signature, more than 65,535 entries. The repaired archive is judged by
// unzip and 7za.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "FormatsTestSupport.h"
#include "formats/ZipRepair/ZipRepair.h"
#include "formats/ZipRepair/ZipRepairCheck.h"

using namespace pellora;
using namespace formats_test;

namespace {

// ZIP stores integers little-endian. These helpers read 32-bit and 16-bit values at a byte offset,
// casting each byte to unsigned first so high bits do not sign-extend.
quint32 Le32(const QByteArray& b, qsizetype at) {
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
           quint32(quint8(b[at + 3])) << 24;
}
quint16 Le16(const QByteArray& b, qsizetype at) { return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8); }

// What the central directory of an intact archive says about each entry.
struct Layout {
    struct Entry {
        QString name;
        qsizetype local = 0;  // local header
        qsizetype data = 0;   // first byte of the data
        qsizetype compressed = 0;
        qsizetype uncompressed = 0;
        quint32 crc = 0;
        int method = 0;
    };
    QList<Entry> entries;
    qsizetype centralStart = 0;
};

// Walks the central directory starting from the last end-of-central-directory record
// ("PK\x05\x06"), whose offset 10 gives the entry count and offset 16 the directory start. Each
// 46-byte central header gives the CRC (16), sizes (20, 24), method (10), name, extra and comment
// lengths (28, 30, 32) and local header offset (42). Only 16-bit and 32-bit fields are read. With
// no end record the layout is empty and centralStart is 0.
Layout ReadLayout(const QByteArray& zip) {
    Layout l;
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0) return l;
    l.centralStart = Le32(zip, end + 16);
    const int count = Le16(zip, end + 10);
    qsizetype p = l.centralStart;
    for (int i = 0; i < count; ++i) {
        Layout::Entry e;
        const int n = Le16(zip, p + 28), x = Le16(zip, p + 30), c = Le16(zip, p + 32);
        e.name = QString::fromUtf8(zip.mid(p + 46, n));
        e.compressed = Le32(zip, p + 20);
        e.uncompressed = Le32(zip, p + 24);
        e.crc = Le32(zip, p + 16);
        e.method = Le16(zip, p + 10);
        e.local = Le32(zip, p + 42);
        // The data start comes from the local header's own name and extra lengths (26, 28), since
        // the local extra field can differ from the central one: local + 30 + name + extra.
        e.data = e.local + 30 + Le16(zip, e.local + 26) + Le16(zip, e.local + 28);
        l.entries << e;
        p += 46 + n + x + c;
    }
    return l;
}

// unzip's verdict per entry: name -> "OK" or what it said instead.
QMap<QString, QString> UnzipTest(const QString& zip) {
    const ToolResult r = RunTool("unzip", {"-t", zip});
    QMap<QString, QString> verdict;
    // unzip -t prints lines such as "testing: name   OK". The name is matched lazily up to a run
    // of two or more blanks, and the rest of the line is the verdict. A name never printed reads
    // as empty through value(), which is not "OK".
    static const QRegularExpression line(R"(^\s*testing: (.+?)\s{2,}(\S.*)$)");
    for (const QByteArray& raw : r.out.split('\n')) {
        const auto m = line.match(QString::fromUtf8(raw));
        if (m.hasMatch()) verdict[m.captured(1)] = m.captured(2).trimmed();
    }
    return verdict;
}

QStringList UnzipNames(const QString& zip) {
    // -Z1 is unzip's zipinfo mode, which prints one bare name per line in archive order.
    const ToolResult r = RunTool("unzip", {"-Z1", zip});
    QStringList names;
    for (const QByteArray& raw : r.out.split('\n'))
        if (!raw.isEmpty()) names << QString::fromUtf8(raw);
    return names;
}

class ZipRepairTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }

    // Five files of mixed data; the third is large enough that a zeroed block lies inside it.
    void MakeSource() {
        QDir().mkpath(Path("src/sub"));
        // Each file gets its own seed, i + 1, so no two files are alike. The last name contains a
        // blank.
        const int sizes[] = {1200, 30000, 300000, 5, 70000};
        const char* names[] = {"a.txt", "sub/b.bin", "sub/big.dat", "tiny", "z last.txt"};
        for (int i = 0; i < 5; ++i) {
            WriteAll(Path(QStringLiteral("src/") + names[i]), SampleData(sizes[i], quint32(i + 1)));
            sourceNames << names[i];
        }
    }
    QByteArray Source(const QString& name) const { return ReadAll(dir.filePath("src/" + name)); }

    QByteArray ZipOf(const QStringList& options = {}) {
        const QString out = Path("made.zip");
        // Any old made.zip is removed first, because zip would add to it instead of starting
        // afresh. zip runs inside src, so stored names are relative and follow sourceNames order.
        QFile::remove(out);
        const ToolResult r =
            RunTool("zip", QStringList{"-q", "-X"} + options + QStringList{out} + sourceNames, {}, Path("src"));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return ReadAll(out);
    }

    // zip writing to a pipe: every entry has a data descriptor.
    QByteArray StreamedZip() {
        // With "-" as the archive, zip writes to stdout, which it cannot seek back in. Each
        // entry's sizes and CRC therefore follow its data in a descriptor.
        const ToolResult r = RunTool("zip", QStringList{"-q", "-X", "-"} + sourceNames, {}, Path("src"));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r.out;
    }

    // Many entries of mixed sizes, some of them stored, so that both threads of a repair get
    // a share of the checks.
    void MakeManySources(int count) {
        QDir().mkpath(Path("src/many"));
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("many/e%1.%2").arg(i).arg(i % 5 == 0 ? "bin" : "txt");
            // Sizes are 500 + (i * 7919) % 90000, for example 500 for i = 0 and 8419 for i = 1.
            // Every fifth name ends in .bin.
            WriteAll(Path("src/" + name), SampleData(500 + (i * 7919) % 90000, quint32(1000 + i)));
            sourceNames << name;
        }
    }

    ZipRepairReport Repair(const QByteArray& damaged) {
        WriteAll(Path("damaged.zip"), damaged);
        ZipRepairReport report;
        // The repair always reads damaged.zip and writes Repaired-damaged.zip, overwriting earlier
        // results. EXPECT rather than ASSERT lets the checks that follow still report a failed
        // repair.
        EXPECT_TRUE(RepairZip(Path("damaged.zip").toStdString(), Path("Repaired-damaged.zip").toStdString(), &report));
        return report;
    }
    QString Repaired() const { return Path("Repaired-damaged.zip"); }

    // The repaired archive lists `expected` in order; every one of them passes unzip's test
    // and gives the source's bytes, except those in `broken`.
    void ExpectRepaired(const QStringList& expected, const QStringList& broken = {}) {
        EXPECT_EQ(UnzipNames(Repaired()), expected);
        const auto verdict = UnzipTest(Repaired());
        for (const QString& name : expected) {
            if (broken.contains(name)) {
                EXPECT_NE(verdict.value(name), "OK") << name.toStdString();
                continue;
            }
            EXPECT_EQ(verdict.value(name), "OK") << name.toStdString();
            const ToolResult r = RunTool("unzip", {"-p", Repaired(), name});
            EXPECT_TRUE(r.out == Source(name)) << name.toStdString();
        }
        // 7za's test runs only when no entry is expected to be broken, since broken entries would
        // fail it too.
        if (broken.isEmpty()) {
            const ToolResult seven = RunTool("7za", {"t", Repaired()});
            EXPECT_EQ(seven.exitCode, 0) << seven.out.toStdString();
        }
    }

    QTemporaryDir dir;
    QStringList sourceNames;
};

TEST_F(ZipRepairTest, DamageOfTheKindsRealArchivesSuffer) {
    MakeSource();
    const QByteArray zip = ZipOf();
    const Layout l = ReadLayout(zip);
    ASSERT_EQ(l.entries.size(), 5);
    // The third entry, sub/big.dat, is the one damaged in the middle. Its compressed size must
    // leave room for a 4096-byte block.
    const auto& big = l.entries[2];
    ASSERT_GT(big.compressed, 20000);
    QStringList all = sourceNames;
    QStringList allButLast = all.mid(0, 4);
    QStringList allButFirst = all.mid(1);

    // Each case gives a kind of damage, the names expected in order, and the names expected to
    // fail their CRC. Cutting halfway through the last entry loses that entry. Garbage of 5000
    // bytes in front shifts every offset the directory gives, and only 20 bytes of the directory
    // are kept.
    const struct {
        const char* what;
        std::function<QByteArray()> damage;
        QStringList expected;
        QStringList broken;
    } cases[] = {
        {"central directory cut off", [&] { return zip.left(l.centralStart); }, all, {}},
        {"cut inside the last entry's data",
         [&] { return zip.left(l.entries[4].data + l.entries[4].compressed / 2); },
         allButLast,
         {}},
        {"garbage in front, end cut off",
         [&] { return SampleData(5000, 99) + zip.left(l.centralStart + 20); },
         all,
         {}},
        {"central directory overwritten",
         [&] {
             QByteArray b = zip;
             // The junk runs from the directory start to 22 bytes before the end. The 22-byte end
             // record survives but points at garbage.
             const QByteArray junk = SampleData(b.size() - l.centralStart - 22, 5);
             b.replace(l.centralStart, junk.size(), junk);
             return b;
         },
         all,
         {}},
        {"block zeroed inside an entry",
         [&] {
             QByteArray b = zip;
             // 4096 zero bytes go into the middle of big.dat's compressed data, and the directory
             // is cut off. The entry is still copied but reported as a CRC failure.
             b.replace(big.data + big.compressed / 2, 4096, QByteArray(4096, '\0'));
             return b.left(l.centralStart);
         },
         all,
         {"sub/big.dat"}},
        {"first local header zeroed",
         [&] {
             QByteArray b = zip;
             // Only the 30 fixed bytes of the first local header are zeroed. The central directory
             // stays intact, yet the first entry is expected to be left out.
             b.replace(0, 30, QByteArray(30, '\0'));
             return b;
         },
         allButFirst,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ZipRepairReport report = Repair(c.damage());
        // report.entries counts the entries written, and crcFailures names the failing ones in
        // archive order.
        EXPECT_EQ(report.entries, quint64(c.expected.size()));
        QStringList failures;
        for (const auto& n : report.crcFailures) failures << QString::fromStdString(n);
        EXPECT_EQ(failures, c.broken);
        ExpectRepaired(c.expected, c.broken);
    }
}

TEST_F(ZipRepairTest, ChecksBesideTheCopyingGiveTheSameArchiveAndReportAsChecksAfterIt) {
    MakeManySources(40);
    // Stored and deflated entries both: zip stores what does not shrink, and ".bin" is kept as it is.
    const QByteArray zip = ZipOf({"-n", ".bin"});
    const Layout l = ReadLayout(zip);
    ASSERT_EQ(l.entries.size(), 40);
    // A block zeroed in three entries (one of them stored), the end cut inside the last one.
    QByteArray damaged = zip.left(l.entries[39].data + l.entries[39].compressed / 2);
    QStringList broken;
    // Entries 3 and 22 are .txt and deflated. Entry 10 is .bin (10 % 5 == 0) and stored, as the
    // assert below confirms. 256 zero bytes go into the middle of each.
    for (int i : {3, 10, 22}) {
        const auto& e = l.entries[i];
        ASSERT_GT(e.compressed, 600) << e.name.toStdString();
        damaged.replace(e.data + e.compressed / 2, 256, QByteArray(256, '\0'));
        broken << e.name;
    }
    ASSERT_EQ(l.entries[10].method, 0);
    WriteAll(Path("damaged.zip"), damaged);

    // Overlapped checks entries beside the copying, and SameThread checks them after it. Both must
    // give byte-identical archives and the same report.
    ZipRepairReport overlapped, single;
    ASSERT_TRUE(RepairZip(Path("damaged.zip").toStdString(), Path("overlapped.zip").toStdString(), &overlapped, {},
                          ZipRepairChecking::Overlapped));
    ASSERT_TRUE(RepairZip(Path("damaged.zip").toStdString(), Path("single.zip").toStdString(), &single, {},
                          ZipRepairChecking::SameThread));
    EXPECT_TRUE(ReadAll(Path("overlapped.zip")) == ReadAll(Path("single.zip")));
    // There are 39 entries because the 40th was cut. unchecked at 0 means no entry went without a
    // check.
    EXPECT_EQ(overlapped.entries, 39u);
    EXPECT_EQ(single.entries, 39u);
    QStringList failuresOverlapped, failuresSingle;
    for (const auto& n : overlapped.crcFailures) failuresOverlapped << QString::fromStdString(n);
    for (const auto& n : single.crcFailures) failuresSingle << QString::fromStdString(n);
    EXPECT_EQ(failuresOverlapped, broken);
    EXPECT_EQ(failuresSingle, broken);
    EXPECT_EQ(overlapped.unchecked, 0u);
    EXPECT_EQ(single.unchecked, 0u);

    // And the archive itself is sound: every intact entry passes unzip's test.
    QFile::copy(Path("overlapped.zip"), Repaired());
    ExpectRepaired(sourceNames.mid(0, 39), broken);
}

TEST_F(ZipRepairTest, AStopWhileCopyingOrCheckingWritesNothing) {
    MakeManySources(40);
    const QByteArray zip = ZipOf();
    // The directory is cut off, so the repair has to scan. A target already holding "keep me"
    // shows whether a stopped repair touched it.
    WriteAll(Path("d.zip"), zip.left(ReadLayout(zip).centralStart));
    WriteAll(Path("Repaired-d.zip"), "keep me");
    // The scan asks once, the copying once per entry, the checks after it once per entry.
    const struct {
        ZipRepairChecking checking;
        int stopAtCall;
    } cases[] = {
        {ZipRepairChecking::Overlapped, 3},
        {ZipRepairChecking::SameThread, 3},
        {ZipRepairChecking::SameThread, 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stopAtCall);
        int calls = 0;
        // The callback returns true until its stopAtCall-th call, which returns false and ends the
        // repair with ZipRepairError.
        EXPECT_THROW(RepairZip(
                         Path("d.zip").toStdString(), Path("Repaired-d.zip").toStdString(), nullptr,
                         [&](std::uint64_t, std::uint64_t) { return ++calls < c.stopAtCall; }, c.checking),
                     ZipRepairError);
        EXPECT_EQ(calls, c.stopAtCall);
        EXPECT_EQ(ReadAll(Path("Repaired-d.zip")), QByteArray("keep me"));
        // No file with ".part" in its name may remain, hidden ones included.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".part").size(), 0);
    }
}

TEST_F(ZipRepairTest, WholeAndStreamedChecksGiveTheSameVerdicts) {
    MakeSource();
    const QByteArray zip = ZipOf();
    const Layout l = ReadLayout(zip);
    ASSERT_EQ(l.entries.size(), 5);
    // The checks read the whole archive from memory; each job's offsets point into it.
    const auto* data = reinterpret_cast<const std::uint8_t*>(zip.constData());
    using ziprepair::CheckJob;
    using ziprepair::EntryChecker;
    const auto big = l.entries[2];
    ASSERT_EQ(big.method, 8);
    QByteArray zeroed = zip;
    zeroed.replace(big.data + big.compressed / 2, 512, QByteArray(512, '\0'));

    // Every change must fail both checkers: the CRC's low bit flipped, the uncompressed size one
    // less or one more, or 10 bytes cut from the compressed data.
    const struct {
        const char* what;
        const QByteArray* bytes;
        std::function<CheckJob(CheckJob)> change;
        EntryChecker::Verdict verdict;
    } cases[] = {
        {"intact", &zip, [](CheckJob j) { return j; }, EntryChecker::Verdict::Passed},
        {"block zeroed", &zeroed, [](CheckJob j) { return j; }, EntryChecker::Verdict::Failed},
        {"other CRC", &zip,
         [](CheckJob j) {
             j.crc ^= 1;
             return j;
         },
         EntryChecker::Verdict::Failed},
        {"size one short", &zip,
         [](CheckJob j) {
             --j.uncompressedSize;
             return j;
         },
         EntryChecker::Verdict::Failed},
        {"size one more", &zip,
         [](CheckJob j) {
             ++j.uncompressedSize;
             return j;
         },
         EntryChecker::Verdict::Failed},
        {"data cut short", &zip,
         [](CheckJob j) {
             j.compressedSize -= 10;
             return j;
         },
         EntryChecker::Verdict::Failed},
    };
    EntryChecker whole;
    EntryChecker streamed(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.bytes->constData());
        // Fields in aggregate order: data offset, compressed size, uncompressed size, CRC, method.
        const CheckJob job = c.change({std::uint64_t(big.data), std::uint64_t(big.compressed),
                                       std::uint64_t(big.uncompressed), big.crc, std::uint16_t(big.method)});
        EXPECT_EQ(whole.Check(bytes, job, {}), c.verdict);
        EXPECT_EQ(streamed.Check(bytes, job, {}), c.verdict);
    }
    // Every entry of the intact archive passes both ways, one checker after another entry.
    for (const auto& e : l.entries) {
        const CheckJob job{std::uint64_t(e.data), std::uint64_t(e.compressed), std::uint64_t(e.uncompressed), e.crc,
                           std::uint16_t(e.method)};
        EXPECT_EQ(whole.Check(data, job, {}), EntryChecker::Verdict::Passed) << e.name.toStdString();
        EXPECT_EQ(streamed.Check(data, job, {}), EntryChecker::Verdict::Passed) << e.name.toStdString();
    }
}

TEST_F(ZipRepairTest, ALongStreamedCheckStopsWhenAsked) {
    // Large enough that its compressed data take several pieces of input.
    QDir().mkpath(Path("src"));
    // 8 MiB of sample data, which the assert below requires to compress to more than 3 MiB.
    WriteAll(Path("src/large"), SampleData(8 << 20, 11));
    sourceNames = {"large"};
    const QByteArray zip = ZipOf();
    const Layout l = ReadLayout(zip);
    ASSERT_EQ(l.entries.size(), 1);
    const auto& e = l.entries[0];
    ASSERT_EQ(e.method, 8);
    ASSERT_GT(e.compressed, 3 << 20);
    const ziprepair::CheckJob job{std::uint64_t(e.data), std::uint64_t(e.compressed), std::uint64_t(e.uncompressed),
                                  e.crc, 8};
    const auto* data = reinterpret_cast<const std::uint8_t*>(zip.constData());
    ziprepair::EntryChecker streamed(0);
    int asked = 0;
    // The callback answers true on its first call and false on its second, so the check ends as
    // Stopped after exactly two questions.
    EXPECT_EQ(streamed.Check(data, job, [&] { return ++asked < 2; }), ziprepair::EntryChecker::Verdict::Stopped);
    EXPECT_EQ(asked, 2);
    // The same checker goes on with the next entry from the start.
    EXPECT_EQ(streamed.Check(data, job, {}), ziprepair::EntryChecker::Verdict::Passed);
}

TEST_F(ZipRepairTest, EntriesLargerThanOneReadAreCheckedPieceByPieceFromTheFile) {
    // Small entries read together, and entries of several mebibytes, stored and deflated,
    // read from the file piece by piece; a block zeroed in one large entry of each kind.
    MakeManySources(12);
    QDir().mkpath(Path("src/large"));
    // Four files of 3 MiB plus i * 4099 bytes go in at positions 4, 6, 8 and 10 of sourceNames,
    // between the small ones, and zip adds them in that order. l1 and l3 end in .bin and are
    // stored; l0 and l2 are deflated.
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("large/l%1.%2").arg(i).arg(i % 2 ? "bin" : "txt");
        WriteAll(Path("src/" + name), SampleData((3 << 20) + i * 4099, quint32(50 + i)));
        sourceNames.insert(4 + 2 * i, name);
    }
    const QByteArray zip = ZipOf({"-n", ".bin"});
    const Layout l = ReadLayout(zip);
    ASSERT_EQ(l.entries.size(), 16);
    QByteArray damaged = zip.left(l.centralStart);
    QStringList broken;
    for (const auto& e : l.entries) {
        if (!e.name.startsWith("large/l2") && !e.name.startsWith("large/l3")) continue;
        ASSERT_GT(e.compressed, 1 << 20) << e.name.toStdString();
        ASSERT_EQ(e.method, e.name.endsWith(".bin") ? 0 : 8) << e.name.toStdString();
        // 300 zero bytes start one eighth of the compressed size before the end of l2 (deflated)
        // and of l3 (stored).
        damaged.replace(e.data + e.compressed - (e.compressed >> 3), 300, QByteArray(300, '\0'));
        broken << e.name;
    }
    WriteAll(Path("damaged.zip"), damaged);
    for (const ZipRepairChecking checking : {ZipRepairChecking::Overlapped, ZipRepairChecking::SameThread}) {
        SCOPED_TRACE(checking == ZipRepairChecking::Overlapped ? "overlapped" : "same thread");
        ZipRepairReport report;
        // Both modes repair into the same target, so ExpectRepaired below sees the SameThread
        // result.
        ASSERT_TRUE(RepairZip(Path("damaged.zip").toStdString(), Repaired().toStdString(), &report, {}, checking));
        EXPECT_EQ(report.entries, 16u);
        EXPECT_EQ(report.unchecked, 0u);
        QStringList failures;
        for (const auto& n : report.crcFailures) failures << QString::fromStdString(n);
        EXPECT_EQ(failures, broken);
    }
    ExpectRepaired(sourceNames, broken);
}

TEST_F(ZipRepairTest, ChecksFromTheFileGiveTheVerdictsOfChecksFromMemory) {
    MakeSource();
    const QByteArray zip = ZipOf();
    const Layout l = ReadLayout(zip);
    const auto big = l.entries[2];
    ASSERT_EQ(big.method, 8);
    QByteArray zeroed = zip;
    zeroed.replace(big.data + big.compressed / 2, 512, QByteArray(512, '\0'));
    WriteAll(Path("intact.zip"), zip);
    WriteAll(Path("zeroed.zip"), zeroed);
    using ziprepair::CheckJob;
    using ziprepair::EntryChecker;
    const CheckJob job{std::uint64_t(big.data), std::uint64_t(big.compressed), std::uint64_t(big.uncompressed), big.crc,
                       8};
    CheckJob otherCrc = job;
    otherCrc.crc ^= 1;
    CheckJob cut = job;
    cut.compressedSize -= 10;
    const struct {
        const char* what;
        const char* file;
        CheckJob job;
        EntryChecker::Verdict verdict;
    } cases[] = {
        {"intact", "intact.zip", job, EntryChecker::Verdict::Passed},
        {"block zeroed", "zeroed.zip", job, EntryChecker::Verdict::Failed},
        {"other CRC", "intact.zip", otherCrc, EntryChecker::Verdict::Failed},
        {"data cut short", "intact.zip", cut, EntryChecker::Verdict::Failed},
    };
    EntryChecker whole;
    EntryChecker streamed(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile f(Path(c.file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // CheckInFile reads the entry through the open file's handle instead of from a buffer in
        // memory.
        EXPECT_EQ(whole.CheckInFile(f.handle(), c.job, {}), c.verdict);
        EXPECT_EQ(streamed.CheckInFile(f.handle(), c.job, {}), c.verdict);
    }
    // A file cut inside the entry's data cannot be read where the entry was found.
    WriteAll(Path("cut.zip"), zip.left(big.data + big.compressed / 2));
    QFile f(Path("cut.zip"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A file that ends before the entry's data does makes the check raise ZipRepairError instead
    // of returning Failed.
    EXPECT_THROW(whole.CheckInFile(f.handle(), job, {}), ZipRepairError);
    EXPECT_THROW(streamed.CheckInFile(f.handle(), job, {}), ZipRepairError);
}

TEST_F(ZipRepairTest, StoredEntriesAndARepairedArchiveRepairedAgain) {
    MakeSource();
    // -0 stores every entry without compression.
    const QByteArray zip = ZipOf({"-0"});
    Repair(zip.left(ReadLayout(zip).centralStart));
    ExpectRepaired(sourceNames);
    // An intact archive comes out with the same entries.
    Repair(ReadAll(Repaired()));
    ExpectRepaired(sourceNames);
}

TEST_F(ZipRepairTest, DescriptorsAreReadAndNotCarriedOver) {
    MakeSource();
    const QByteArray streamed = StreamedZip();
    // PK\x07\x08 is the data descriptor signature; the streamed output must contain it.
    ASSERT_TRUE(streamed.contains(QByteArray("PK\x07\x08", 4)));
    Repair(streamed.left(ReadLayout(streamed).centralStart));
    ExpectRepaired(sourceNames);
    const QByteArray repaired = ReadAll(Repaired());
    EXPECT_FALSE(repaired.contains(QByteArray("PK\x07\x08", 4)));
    // Flag bit 3 is gone from every local header: the sizes are in it now.
    for (const auto& e : ReadLayout(repaired).entries) {
        EXPECT_EQ(Le16(repaired, e.local + 6) & 8, 0) << e.name.toStdString();
        // The local header's compressed size at offset 18 now matches the central directory's.
        EXPECT_EQ(qsizetype(Le32(repaired, e.local + 18)), e.compressed) << e.name.toStdString();
    }
}

TEST_F(ZipRepairTest, DescriptorsWithoutSignatureAreFoundByTheEndOfTheDeflateData) {
    MakeSource();
    const QByteArray streamed = StreamedZip();
    const Layout l = ReadLayout(streamed);
    ASSERT_EQ(l.entries.size(), 5);
    // The same archive as writers that leave the descriptor's signature out make it.
    QByteArray bare;
    qsizetype from = 0;
    for (const auto& e : l.entries) {
        // Each descriptor starts right after the entry's compressed data. Only its 4-byte
        // signature is skipped, so its CRC and sizes stay in place, and everything from the
        // directory on is dropped.
        const qsizetype descriptor = e.data + e.compressed;
        ASSERT_EQ(streamed.mid(descriptor, 4), QByteArray("PK\x07\x08", 4)) << e.name.toStdString();
        bare += streamed.mid(from, descriptor - from);
        from = descriptor + 4;
    }
    bare += streamed.mid(from, l.centralStart - from);
    ASSERT_FALSE(bare.contains(QByteArray("PK\x07\x08", 4)));
    const ZipRepairReport report = Repair(bare);
    EXPECT_EQ(report.entries, 5u);
    EXPECT_TRUE(report.crcFailures.empty());
    ExpectRepaired(sourceNames);
}

TEST_F(ZipRepairTest, MoreThan65535EntriesGetZip64EndRecords) {
    QDir().mkpath(Path("many"));
    QStringList names;
    for (int i = 0; i < 70000; ++i) {
        const QString name = QStringLiteral("f%1").arg(i);
        QFile f(Path("many/" + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(i));
        names << name;
    }
    // -r with "." stores the files relative to the many folder.
    const ToolResult made = RunTool("zip", {"-q", "-X", "-r", Path("many.zip"), "."}, {}, Path("many"));
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    QByteArray zip = ReadAll(Path("many.zip"));
    // This is the last central header's signature. Cutting there drops that header and every end
    // record after it.
    const qsizetype endOfData = zip.lastIndexOf(QByteArray("PK\x01\x02", 4));  // within the directory
    ASSERT_GT(endOfData, 0);
    // Cut off the end records and the last part of the central directory.
    const ZipRepairReport report = Repair(zip.left(endOfData));
    EXPECT_EQ(report.entries, 70000u);
    const QByteArray repaired = ReadAll(Repaired());
    // PK\x06\x06 is the Zip64 end-of-central-directory record. It is needed because 70000 does not
    // fit the 16-bit entry count of the plain end record.
    EXPECT_TRUE(repaired.contains(QByteArray("PK\x06\x06", 4)));
    QStringList listed = UnzipNames(Repaired());
    ASSERT_EQ(listed.size(), 70000);
    // Both lists are sorted, so only the set of names is compared and not their order.
    listed.sort();
    names.sort();
    EXPECT_EQ(listed, names);
    const ToolResult t = RunTool("unzip", {"-tq", Repaired()});
    EXPECT_EQ(t.exitCode, 0) << t.out.right(500).toStdString();
    const ToolResult seven = RunTool("7za", {"t", Repaired()});
    EXPECT_EQ(seven.exitCode, 0) << seven.out.right(500).toStdString();
}

TEST_F(ZipRepairTest, UnusableNamesLeaveTheirEntryOutAndTheScanGoesOn) {
    // A path of 261 characters (two steps) and a name with a control character.
    const QString longName = QString(130, 'd') + "/" + QString(130, 'n');
    ASSERT_EQ(longName.size(), 261);
    const QString control = QStringLiteral("ctl\x01name");
    QDir().mkpath(Path("src/" + QString(130, 'd')));
    sourceNames = {"first.txt", longName, control, "last.txt"};
    // Each file's seed is the length of its name.
    for (const QString& n : sourceNames) WriteAll(Path("src/" + n), SampleData(3000, quint32(n.size())));
    const QByteArray zip = ZipOf();
    ASSERT_EQ(ReadLayout(zip).entries.size(), 4);
    const ZipRepairReport report = Repair(zip.left(ReadLayout(zip).centralStart));
    // Only first.txt and last.txt remain: the scan went on past the two dropped entries.
    EXPECT_EQ(report.entries, 2u);
    ExpectRepaired({"first.txt", "last.txt"});
}

TEST_F(ZipRepairTest, AZipStoredInsideAnotherIsNotTakenApart) {
    MakeSource();
    const QByteArray inner = ZipOf();
    WriteAll(Path("src/inner.zip"), inner);
    sourceNames = QStringList{"a.txt", "inner.zip", "tiny"};
    // -0 stores inner.zip byte for byte, so its local headers appear inside the outer archive's
    // data and must not be taken for outer entries.
    const QByteArray outer = ZipOf({"-0"});
    const ZipRepairReport report = Repair(outer.left(ReadLayout(outer).centralStart));
    EXPECT_EQ(report.entries, 3u);
    ExpectRepaired(sourceNames);
}

TEST_F(ZipRepairTest, NothingUsableGivesAnEmptyArchive) {
    // The inputs are an empty file, random bytes, and a lone local-header signature with nothing
    // after it.
    for (const QByteArray& source : {QByteArray(), SampleData(100000, 3), QByteArray("PK\x03\x04", 4)}) {
        Repair(source);
        // Each result is a bare end-of-central-directory record: its 4-byte signature and 18 zero
        // bytes, 22 bytes in all.
        EXPECT_EQ(ReadAll(Repaired()), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    }
}

TEST_F(ZipRepairTest, FailuresRaiseAndLeaveTheTargetAlone) {
    WriteAll(Path("Repaired-x.zip"), "keep me");
    // A missing source throws before the target is touched.
    EXPECT_THROW(RepairZip(Path("missing.zip").toStdString(), Path("Repaired-x.zip").toStdString()), ZipRepairError);
    EXPECT_EQ(ReadAll(Path("Repaired-x.zip")), QByteArray("keep me"));
    // A target folder that does not exist.
    MakeSource();
    WriteAll(Path("d.zip"), ZipOf());
    EXPECT_THROW(RepairZip(Path("d.zip").toStdString(), Path("no/such/Repaired-d.zip").toStdString()), ZipRepairError);
    // The damaged archive itself is never the target.
    EXPECT_THROW(RepairZip(Path("d.zip").toStdString(), Path("d.zip").toStdString()), ZipRepairError);
    // d.zip still holds all five entries after the refused call.
    EXPECT_EQ(ReadLayout(ReadAll(Path("d.zip"))).entries.size(), 5);
    // Stopped by the caller: nothing written.
    EXPECT_THROW(RepairZip(Path("d.zip").toStdString(), Path("Repaired-x.zip").toStdString(), nullptr,
                           [](std::uint64_t, std::uint64_t) { return false; }),
                 ZipRepairError);
    EXPECT_EQ(ReadAll(Path("Repaired-x.zip")), QByteArray("keep me"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".part").size(), 0);
}

}  // namespace
