/*
 * Checks TTarWriter byte by byte against the ustar header layout, and against real tar and bsdtar
 * runs. The fixture writes a source file and adds it to an archive inside an inner scope, so the
 * writer's destructor completes the file before it is read back. Other tests build raw header
 * records with TarHeaderRecords or write into a caller-owned QBuffer. Header fields are read at
 * fixed offsets; numbers are octal text padded with blanks.
 */
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "FormatsTestSupport.h"
#include "formats/LibTar/TTarWriter.h"

using namespace pellora;
using namespace formats_test;

namespace {

QByteArray Field(const QByteArray& header, int offset, int size) { return header.mid(offset, size); }

// Recomputes the header checksum the way ustar defines it: the eight checksum bytes at offsets 148
// to 155 count as blanks, and every byte is summed as unsigned. The header is taken by value, so
// the blanking leaves the caller's copy intact.
unsigned HeaderChecksum(QByteArray header) {
    for (int i = 148; i < 156; ++i) header[i] = ' ';
    unsigned sum = 0;
    for (char c : header) sum += static_cast<unsigned char>(c);
    return sum;
}

class FormatsTar : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }

    // The inner scope ends the writer before reading, because the archive file only appears once
    // the writer has completed it (see the failure test).
    QByteArray ArchiveOf(const QByteArray& data, const QString& storedName = "file.txt") {
        WriteAll(Path("src.bin"), data);
        {
            TTarWriter tar(Path("a.tar"));
            tar.AddFile(Path("src.bin"), storedName);
        }
        return ReadAll(Path("a.tar"));
    }

    QTemporaryDir dir;
};

TEST_F(FormatsTar, ThousandByteFileLayout) {
    const QByteArray data = SampleData(1000);
    const QByteArray tar = ArchiveOf(data);
    // 512 header bytes + 1000 data bytes rounded up to two 512-byte blocks (1024) + 1024 bytes of
    // end-of-archive zeros = 2560.
    ASSERT_EQ(tar.size(), 2560);
    const QByteArray header = tar.left(512);
    EXPECT_EQ(Field(header, 0, 9), QByteArray("file.txt\0", 9));
    // Mode is 777 octal, and uid and gid are 0. Each is six octal digits right-justified, then a
    // blank and a NUL.
    EXPECT_EQ(Field(header, 100, 8), QByteArray("   777 \0", 8));
    EXPECT_EQ(Field(header, 108, 8), QByteArray("     0 \0", 8));
    EXPECT_EQ(Field(header, 116, 8), QByteArray("     0 \0", 8));
    // 1000 = 1*512 + 7*64 + 5*8, so the size field holds octal 1750 in eleven places plus a blank.
    EXPECT_EQ(Field(header, 124, 12), QByteArray("       1750 "));
    EXPECT_EQ(header[156], '0');
    // The magic and version fill eight bytes, with blanks after "ustar". The two device numbers
    // follow as zero, and the 167 bytes from offset 345 to the end of the block stay NUL.
    EXPECT_EQ(Field(header, 257, 8), QByteArray("ustar   "));
    EXPECT_EQ(Field(header, 329, 8), QByteArray("     0 \0", 8));
    EXPECT_EQ(Field(header, 337, 8), QByteArray("     0 \0", 8));
    EXPECT_EQ(Field(header, 345, 167), QByteArray(167, '\0'));
    EXPECT_EQ(Field(header, 148, 8),
              QByteArray::number(HeaderChecksum(header), 8).rightJustified(6, ' ') + QByteArray(" \0", 2));
    EXPECT_EQ(tar.mid(512, 1000), data);
    // The data end at 1512, so 24 NUL bytes pad them to 1536.
    EXPECT_EQ(tar.mid(1512, 24), QByteArray(24, '\0'));
    EXPECT_EQ(tar.right(1024), QByteArray(1024, '\0'));
}

TEST_F(FormatsTar, SizeFieldCases) {
    struct Case {
        qsizetype size;
        QByteArray field;
        qsizetype archiveSize;
    };
    // An empty file gets no data block at all. 1234 is octal 2322 and needs three blocks. Exactly
    // 512 bytes fill one block with no padding. 513 bytes spill one byte into a second block.
    const Case cases[] = {
        {0, "          0 ", 512 + 1024},
        {1234, "       2322 ", 512 + 1536 + 1024},
        {512, "       1000 ", 512 + 512 + 1024},
        {513, "       1001 ", 512 + 1024 + 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray tar = ArchiveOf(QByteArray(c.size, 'z'));
        EXPECT_EQ(Field(tar, 124, 12), c.field);
        EXPECT_EQ(tar.size(), c.archiveSize);
    }
}

TEST_F(FormatsTar, SettingsAndTimeGoIntoTheHeader) {
    WriteAll(Path("src.bin"), "abc");
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    QFile f(Path("src.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    f.close();
    {
        TTarWriter tar(Path("a.tar"));
        // Permissions 644 plus the set-group-id bit give mode 2644. UID 1000 is octal 1750, and
        // GID 100 is octal 144.
        tar.Permissions = tpReadByOwner | tpWriteByOwner | tpReadByGroup | tpReadByOther;
        tar.Mode = tmSetGid;
        tar.UID = 1000;
        tar.GID = 100;
        tar.UserName = "alice";
        tar.GroupName = "users";
        tar.AddFile(Path("src.bin"), "x");
    }
    const QByteArray header = ReadAll(Path("a.tar")).left(512);
    EXPECT_EQ(Field(header, 100, 8), QByteArray("  2644 \0", 8));
    EXPECT_EQ(Field(header, 108, 8), QByteArray("  1750 \0", 8));
    EXPECT_EQ(Field(header, 116, 8), QByteArray("   144 \0", 8));
    // The modification time set on the source file goes to offset 136 as eleven octal digits and a
    // blank.
    EXPECT_EQ(Field(header, 136, 12), QByteArray::number(1700000000, 8).rightJustified(11, ' ') + ' ');
    EXPECT_EQ(Field(header, 265, 6), QByteArray("alice\0", 6));
    EXPECT_EQ(Field(header, 297, 6), QByteArray("users\0", 6));
    // The listing is asked for in UTC with full time, so the expected text does not depend on the
    // local zone. The capital S marks set-group-id without group execute.
    const ToolResult r = RunTool("tar", {"-tvf", Path("a.tar"), "--full-time", "--utc"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // With the blank-padded magic, GNU tar reads the ids rather than the names.
    EXPECT_TRUE(r.out.startsWith("-rw-r-Sr-- 1000/100 ")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("2023-11-14 22:13:20")) << r.out.toStdString();
}

TEST_F(FormatsTar, StoredNamesFromFullPaths) {
    const std::pair<QString, QString> cases[] = {
        {"C:\\data\\a.txt", "C_/data/a.txt"},
        {"/home/u/a.txt", "home/u/a.txt"},
        {"//server/share/b", "server/share/b"},
        {"rel/dir/c.txt", "rel/dir/c.txt"},
    };
    // Stored names are relative and use forward slashes. A drive colon becomes an underscore,
    // backslashes become slashes, and leading slashes are dropped.
    for (const auto& [path, stored] : cases) EXPECT_EQ(TTarWriter::StoredName(path), stored) << path.toStdString();
}

TEST_F(FormatsTar, RealToolsListAndExtractOurArchives) {
    // longName is 140 characters and veryLongName is 295, with a last step of 254, so neither fits
    // the 100-byte name field.
    const QString longName = QStringLiteral("deep/") + QString(60, 'd') + "/" + QString(70, 'n') + ".txt";
    const QString veryLongName = QString(40, 'p') + "/" + QString(250, 'q') + ".bin";
    const QByteArray a = SampleData(3000, 1);
    const QByteArray b = SampleData(512, 2);
    const QByteArray c = SampleData(70001, 3);
    WriteAll(Path("a"), a);
    WriteAll(Path("b"), b);
    WriteAll(Path("c"), c);
    {
        TTarWriter tar(Path("t.tar"));
        tar.AddFile(Path("a"), "short.txt");
        tar.AddFile(Path("b"), longName);
        tar.AddFile(Path("c"), veryLongName);
        tar.AddFile(Path("a"));  // full path: stored without the leading "/"
    }
    const QString fullStored = TTarWriter::StoredName(Path("a"));
    ASSERT_FALSE(fullStored.startsWith('/'));
    const QStringList expectedNames{"short.txt", longName, veryLongName, fullStored};

    // Both tools must list the four names in the order they were added, print nothing on stderr,
    // and give back each entry's bytes when extracting to standard output.
    for (const QString& tool : {QStringLiteral("bsdtar"), QStringLiteral("tar")}) {
        SCOPED_TRACE(tool.toStdString());
        const ToolResult list = RunTool(tool, {"-tf", Path("t.tar")});
        EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
        EXPECT_TRUE(list.err.isEmpty()) << list.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(list.out).split('\n', Qt::SkipEmptyParts), expectedNames);
        const ToolResult verbose = RunTool(tool, {"-tvf", Path("t.tar")});
        EXPECT_EQ(verbose.exitCode, 0);
        EXPECT_TRUE(verbose.out.contains(" 70001 ")) << verbose.out.toStdString();

        const std::pair<QString, QByteArray> contents[] = {
            {"short.txt", a}, {longName, b}, {veryLongName, c}, {fullStored, a}};
        for (const auto& [name, data] : contents) {
            const ToolResult x = RunTool(tool, {"-xOf", Path("t.tar"), name});
            EXPECT_EQ(x.exitCode, 0) << name.toStdString();
            EXPECT_EQ(x.out, data) << name.toStdString();
        }
    }
}

TEST_F(FormatsTar, SizesOfEightGibibytesAndMoreAreReadByTools) {
    // Only the header is written: the tools list the entry before noticing the missing data.
    TTarDirRec rec;
    rec.Name = "huge.iso";
    // 8 GiB is 8^11, so 8 GiB + 1 = 8589934593 no longer fits in eleven octal digits. 8 GiB - 1 is
    // 77777777777, the largest value that does.
    rec.Size = 8LL * 1024 * 1024 * 1024 + 1;
    rec.DateTime = 1600000000;
    WriteAll(Path("h.tar"), TarHeaderRecords(rec) + QByteArray(4096, '\0'));
    for (const QString& tool : {QStringLiteral("bsdtar"), QStringLiteral("tar")}) {
        SCOPED_TRACE(tool.toStdString());
        const ToolResult r = RunTool(tool, {"-tvf", Path("h.tar")});
        EXPECT_TRUE(r.out.contains("8589934593")) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("huge.iso"));
    }
    // The largest size of 11 octal digits still uses the plain field.
    rec.Size = 8LL * 1024 * 1024 * 1024 - 1;
    const QByteArray plain = TarHeaderRecords(rec);
    EXPECT_EQ(plain.size(), 512);
    EXPECT_EQ(Field(plain, 124, 12), QByteArray("77777777777 "));
}

TEST_F(FormatsTar, ANameOfExactly100BytesNeedsNoExtendedHeader) {
    TTarDirRec rec;
    rec.Name = QString(100, 'n');
    // A 100-byte name fills the name field exactly with no terminating NUL, so one header is
    // enough. A 101-byte name needs three records: the extended header block, its data block and
    // the entry's own header.
    EXPECT_EQ(TarHeaderRecords(rec).size(), 512);
    rec.Name = QString(101, 'n');
    const QByteArray records = TarHeaderRecords(rec);
    EXPECT_EQ(records.size(), 3 * 512);
    EXPECT_EQ(records[156], 'x');
    EXPECT_EQ(Field(records, 1024, 100), QByteArray(100, 'n'));  // the entry's own field holds the cut name
    // The pax record's length counts itself: 3 digits + blank + "path=" (5) + 101 + newline = 111.
    EXPECT_TRUE(records.mid(512, 512).startsWith("111 path=" + QByteArray(101, 'n') + "\n"));
}

TEST_F(FormatsTar, StreamFormAddsFromTheCurrentPosition) {
    QBuffer archive;
    archive.open(QIODevice::WriteOnly);
    {
        TTarWriter tar(archive);
        QBuffer source;
        source.setData("0123456789");
        source.open(QIODevice::ReadOnly);
        // Seeking to 4 before adding means only "456789", six bytes, is stored.
        source.seek(4);
        tar.AddStream(source, "tail.txt", QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
        tar.Finalize();
        EXPECT_TRUE(tar.Finalized());
    }
    EXPECT_TRUE(archive.isOpen());  // a stream given by the caller stays the caller's
    const QByteArray tar = archive.data();
    EXPECT_EQ(tar.size(), 512 + 512 + 1024);
    EXPECT_EQ(Field(tar, 124, 12), QByteArray("          6 "));
    EXPECT_EQ(tar.mid(512, 6), QByteArray("456789"));
}

TEST_F(FormatsTar, FailuresRaiseAndLeaveNoBrokenArchive) {
    WriteAll(Path("ok.txt"), "fine");
    {
        TTarWriter tar(Path("f.tar"));
        // A failing AddFile throws, but the writer stays usable for the next file.
        EXPECT_THROW(tar.AddFile(Path("missing.txt")), ETarError);
        tar.AddFile(Path("ok.txt"), "ok.txt");
        EXPECT_FALSE(QFile::exists(Path("f.tar")));  // appears only when complete
    }
    const ToolResult r = RunTool("bsdtar", {"-tf", Path("f.tar")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QByteArray("ok.txt\n"));
    // A missing target folder makes the constructor itself throw.
    EXPECT_THROW(TTarWriter(Path("no-folder/x.tar")), ETarError);
}

}  // namespace
