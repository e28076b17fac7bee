/*
 * Exercises TGzip against the real gzip program: files TGzip writes must be accepted and restored
 * by gzip -d, and files gzip writes must be read back, including concatenated members and
 * hand-edited headers. It also pins down the header flag byte and optional fields, ReadHeader's
 * return codes, and how damaged input stops while the output so far is kept. Progress events,
 * DeleteSource and overwrite rules, and error messages are covered as well. Each test keeps its
 * files in its own QTemporaryDir. Decompress's return value reports refusals to start (1 for a
 * missing source, 2 for source equal to destination), while LastRunCode reports how the data
 * itself went.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "FormatsTestSupport.h"
#include "formats/gzip/TGzip.h"

using namespace pellora;
using namespace formats_test;

namespace {

class FormatsGzip : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }

    // Compresses `data` stored as `name` with the given header fields; returns the .gz bytes.
    QByteArray CompressBytes(const QByteArray& data, const QString& name, THeader header,
                             const QString& comment = QString()) {
        // The source is written under `name` because the name stored in the header comes from the
        // source file, without its folder, as the report.txt case checks.
        WriteAll(Path(name), data);
        TGzip gz;
        gz.FileSource = Path(name);
        gz.FileDestination = Path(name + ".gz");
        gz.GzipHeader = header;
        gz.Comments = comment;
        gz.Compress();
        // EXPECT rather than ASSERT because gtest's ASSERT macros need a void function; after a
        // failure the helper still returns whatever bytes the .gz file holds, possibly none.
        EXPECT_EQ(gz.LastRunCode(), TGzip::rcOk);
        return ReadAll(Path(name + ".gz"));
    }

    // Every call writes to out.bin, so each call replaces the previous result. Decompress is
    // expected to return 0 even for damaged data; only LastRunCode, read from the copy in *out,
    // tells a data error from success.
    QByteArray DecompressFile(const QString& source, TGzip* out = nullptr, QStringList* messages = nullptr) {
        TGzip gz;
        gz.FileSource = source;
        gz.FileDestination = Path("out.bin");
        gz.OnErrorMessage = [messages](const QString& m) {
            if (messages) *messages << m;
        };
        EXPECT_EQ(gz.Decompress(), 0);
        // Copied after the run so the caller can read LastRunCode and header fields.
        if (out) *out = gz;
        return ReadAll(Path("out.bin"));
    }

    QTemporaryDir dir;
};

// Which optional fields to request, the flag byte expected at offset 3, and the exact bytes
// expected right after the 10-byte fixed header: the NUL-terminated name first, then the
// NUL-terminated comment.
struct HeaderCase {
    bool filename;
    bool comment;
    char flag;
    QByteArray fields;
};

TEST_F(FormatsGzip, HeaderFlagByteAndFieldsFollowTheChosenFields) {
    // All four on/off combinations of name and comment; the comment keeps its CRLF unchanged in
    // the file.
    const HeaderCase cases[] = {
        {true, false, 0x08, QByteArray("report.txt\0", 11)},
        {true, true, 0x18, QByteArray("report.txt\0two\r\nlines\0", 22)},
        {false, true, 0x10, QByteArray("two\r\nlines\0", 11)},
        {false, false, 0x00, QByteArray()},
    };
    const QByteArray data = SampleData(50000);
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(int(c.flag));
        // The same comment text is passed every time; it must only reach the file when c.comment
        // is set.
        const QByteArray gz = CompressBytes(data, "report.txt", {c.filename, c.comment}, "two\r\nlines");
        ASSERT_GT(gz.size(), 18);
        // The gzip signature 1F 8B followed by compression method 8 (deflate).
        EXPECT_EQ(gz.left(3), QByteArray("\x1F\x8B\x08"));
        EXPECT_EQ(gz[3], c.flag);
        EXPECT_EQ(gz.mid(4, 6), QByteArray(6, '\0'));  // time 0, extra flags 0, OS 0
        EXPECT_EQ(gz.mid(10, c.fields.size()), c.fields);
        // gzip itself accepts the file and restores the data.
        const ToolResult r = RunTool("gzip", {"-dc", Path("report.txt.gz")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, data);
    }
}

TEST_F(FormatsGzip, EmptySourceGivesAValidGzipFile) {
    const QByteArray gz = CompressBytes(QByteArray(), "empty.txt", {true, false});
    // header + "empty.txt\0" + empty deflate stream (03 00) + CRC 0 + size 0
    EXPECT_EQ(gz.size(), 10 + 10 + 2 + 8);
    // The trailer is the CRC-32 and then the input size, both zero for empty input.
    EXPECT_EQ(gz.right(8), QByteArray(8, '\0'));
    const ToolResult r = RunTool("gzip", {"-t", Path("empty.txt.gz")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(DecompressFile(Path("empty.txt.gz")), QByteArray());
}

TEST_F(FormatsGzip, EveryLevelAndStrategyIsReadByGzip) {
    const QByteArray data = SampleData(300000, 11);
    const TCompressionType types[] = {TCompressionType::Standard, TCompressionType::Filtered,
                                      TCompressionType::HuffmanOnly};
    // Three levels times three strategies give nine runs, each overwriting d.bin and d.bin.gz.
    for (int level : {1, 6, 9}) {
        for (TCompressionType type : types) {
            SCOPED_TRACE(level);
            WriteAll(Path("d.bin"), data);
            TGzip gz;
            gz.FileSource = Path("d.bin");
            gz.FileDestination = Path("d.bin.gz");
            gz.CompressionLevel = level;
            gz.CompressionType = type;
            gz.Compress();
            ASSERT_EQ(gz.LastRunCode(), TGzip::rcOk);
            const ToolResult r = RunTool("gzip", {"-dc", Path("d.bin.gz")});
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.out, data);
            const std::uint32_t size = data.size();
            const QByteArray gzBytes = ReadAll(Path("d.bin.gz"));
            // The last four bytes of a gzip member hold the input size modulo 2^32, little-endian;
            // here 300000.
            EXPECT_EQ(gzBytes.right(4), QByteArray(reinterpret_cast<const char*>(&size), 4));
        }
    }
}

TEST_F(FormatsGzip, HuffmanOnlyCompressesLessThanStandard) {
    // 120000 bytes of one 3-byte pattern: Standard's matches shrink it to almost nothing, while
    // HuffmanOnly codes every byte alone, so it must stay over ten times larger.
    const QByteArray data = QByteArray("abcabcabcabc").repeated(10000);
    WriteAll(Path("r.txt"), data);
    auto sizeFor = [&](TCompressionType type) {
        TGzip gz;
        gz.FileSource = Path("r.txt");
        gz.FileDestination = Path("r.gz");
        gz.CompressionType = type;
        gz.Compress();
        return QFile(Path("r.gz")).size();
    };
    EXPECT_LT(sizeFor(TCompressionType::Standard) * 10, sizeFor(TCompressionType::HuffmanOnly));
}

TEST_F(FormatsGzip, ReadsGzipOutputWithNameAndComment) {
    const QByteArray data = SampleData(200000, 3);
    WriteAll(Path("orig name.txt"), data);
    // -N makes gzip store the original file name, space included.
    ASSERT_EQ(RunToolToFile("gzip", {"-c", "-N", Path("orig name.txt")}, Path("g.gz")), 0);
    // gzip writes no comments: add one to its header (flag 0x10, field after the name).
    QByteArray gz = ReadAll(Path("g.gz"));
    // Guards the edit below: gzip must have set the name flag.
    ASSERT_EQ(gz[3] & 0x08, 0x08);
    // Searching from offset 10 relies on no extra field standing before the name.
    const qsizetype nameEnd = gz.indexOf('\0', 10);
    gz[3] = static_cast<char>(gz[3] | 0x10);
    // The 26 bytes include the terminating NUL; ReadHeader must return the comment with its CRLF
    // intact.
    gz.insert(nameEnd + 1, QByteArray("made by gzip\r\nsecond line\0", 26));
    WriteAll(Path("g.gz"), gz);

    TGzip reader;
    reader.FileSource = Path("g.gz");
    // ReadHeader needs only FileSource; no destination is set.
    EXPECT_EQ(reader.ReadHeader(), 0);
    EXPECT_EQ(reader.HeaderFileName, QStringLiteral("orig name.txt"));
    EXPECT_EQ(reader.HeaderComment, QStringLiteral("made by gzip\r\nsecond line"));

    TGzip result;
    EXPECT_EQ(DecompressFile(Path("g.gz"), &result), data);
    EXPECT_EQ(result.LastRunCode(), TGzip::rcOk);
}

TEST_F(FormatsGzip, PlainFilesAreCopiedUnchanged) {
    // Non-gzip inputs: empty, a lone 1F, and 1F followed by a wrong second signature byte, plus
    // sample data; each must come out byte for byte with rcOk.
    const QByteArray cases[] = {QByteArray(), QByteArray("\x1F"), QByteArray("\x1F\x8A rest"), SampleData(70000, 5)};
    for (const QByteArray& plain : cases) {
        SCOPED_TRACE(plain.size());
        WriteAll(Path("plain.txt"), plain);
        TGzip result;
        EXPECT_EQ(DecompressFile(Path("plain.txt"), &result), plain);
        EXPECT_EQ(result.LastRunCode(), TGzip::rcOk);
    }
}

TEST_F(FormatsGzip, ConcatenatedMembersDecompressToBothContents) {
    const QByteArray first = SampleData(40000, 1);
    const QByteArray second = SampleData(90000, 2);
    WriteAll(Path("a"), first);
    WriteAll(Path("b"), second);
    ASSERT_EQ(RunToolToFile("gzip", {"-c", Path("a")}, Path("a.gz")), 0);
    ASSERT_EQ(RunToolToFile("gzip", {"-c", Path("b")}, Path("b.gz")), 0);
    // Two complete gzip members back to back must decode as one stream holding both contents.
    WriteAll(Path("ab.gz"), ReadAll(Path("a.gz")) + ReadAll(Path("b.gz")));
    TGzip result;
    EXPECT_EQ(DecompressFile(Path("ab.gz"), &result), first + second);
    EXPECT_EQ(result.LastRunCode(), TGzip::rcOk);

    // Trailing bytes that are no member header are ignored.
    WriteAll(Path("ab.gz"), ReadAll(Path("a.gz")) + QByteArray(100, '\0'));
    // The zero bytes form no member header, so decoding ends after the first member and still
    // counts as success.
    EXPECT_EQ(DecompressFile(Path("ab.gz"), &result), first);
    EXPECT_EQ(result.LastRunCode(), TGzip::rcOk);
}

TEST_F(FormatsGzip, DamagedMembersStopWithTheDataSoFarKept) {
    const QByteArray first = SampleData(40000, 1);
    const QByteArray second = SampleData(40000, 2);
    // Both members come from TGzip itself with only a name field.
    const QByteArray a = CompressBytes(first, "a", {true, false});
    const QByteArray b = CompressBytes(second, "b", {true, false});

    struct DamageCase {
        const char* what;
        QByteArray file;
        QByteArray expectedPrefix;
    };
    QByteArray badCrc = b;
    // The trailer begins 8 bytes from the end with the CRC-32; flipping bits in its first byte
    // makes the check fail.
    badCrc[badCrc.size() - 8] = static_cast<char>(badCrc[badCrc.size() - 8] ^ 0x55);
    QByteArray badSize = b;
    // The last byte is the top byte of the stored size, so 0x40 claims far more than 40000 bytes.
    badSize[badSize.size() - 1] = 0x40;
    // The first two cases damage only the second member, so all of `first` must be written. The
    // truncations and the bad method fail inside the first member, so only the empty prefix is
    // required.
    const DamageCase cases[] = {
        {"wrong CRC in the second member", a + badCrc, first},
        {"wrong size in the second member", a + badSize, first},
        {"truncated inside the deflate data", a.left(a.size() / 2), QByteArray()},
        {"truncated inside the trailer", a.left(a.size() - 3), QByteArray()},
        {"truncated inside the header", a.left(12), QByteArray()},
        {"method byte not 8", QByteArray("\x1F\x8B\x07\x00", 4) + a.mid(4), QByteArray()},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(Path("bad.gz"), c.file);
        TGzip result;
        QStringList messages;
        const QByteArray out = DecompressFile(Path("bad.gz"), &result, &messages);
        EXPECT_EQ(result.LastRunCode(), TGzip::rcDataError);
        EXPECT_TRUE(out.startsWith(c.expectedPrefix));
        // Whatever was written must be a prefix of the true content, never altered bytes.
        EXPECT_TRUE((first + second).startsWith(out) || first.startsWith(out));
        // The empty message list also relies on OnErrorMessage receiving nothing for data errors.
        EXPECT_TRUE(messages.isEmpty());  // data errors show no box
    }
}

TEST_F(FormatsGzip, ReadHeaderCodes) {
    struct Case {
        const char* what;
        QByteArray bytes;
        int code;
        QString name;
    };
    // Flags 0x0C set the extra and name fields. The extra length bytes 2C 01 read little-endian as
    // 300, followed by 300 bytes, then the name and 20 bytes of padding.
    QByteArray extra300("\x1F\x8B\x08\x0C\0\0\0\0\0\0\x2C\x01", 12);
    extra300 += QByteArray(300, 'x') + QByteArray("inner.txt\0", 10) + QByteArray(20, '\0');
    // Announces 300 extra bytes but supplies only 100, so the skip runs past the end of the file.
    QByteArray extraTooLong("\x1F\x8B\x08\x04\0\0\0\0\0\0\x2C\x01", 12);
    extraTooLong += QByteArray(100, 'x');
    // Code 3 marks a method other than 8 or a reserved flag bit (0x20, 0x80). Code 2 marks a
    // header that can't be read: nine bytes are short of the 10-byte fixed part, or the signature
    // is wrong.
    const Case cases[] = {
        {"flag byte 20", QByteArray("\x1F\x8B\x08\x20\0\0\0\0\0\0\0\0", 12), 3, {}},
        {"flag byte 80", QByteArray("\x1F\x8B\x08\x80\0\0\0\0\0\0\0\0", 12), 3, {}},
        {"method 7", QByteArray("\x1F\x8B\x07\x00\0\0\0\0\0\0\0\0", 12), 3, {}},
        {"nine bytes", QByteArray("\x1F\x8B\x08\x00\0\0\0\0\0", 9), 2, {}},
        {"bad signature", QByteArray("PK\x03\x04\0\0\0\0\0\0\0\0", 12), 2, {}},
        {"extra field of 300 bytes skipped", extra300, 0, "inner.txt"},
        {"extra field past the end", extraTooLong, 2, {}},
        {"no optional fields", QByteArray("\x1F\x8B\x08\x00\0\0\0\0\0\0\x03\x00", 12), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(Path("h.gz"), c.bytes);
        TGzip gz;
        gz.FileSource = Path("h.gz");
        // Stale values must be cleared by every call, including failing calls and headers with no
        // name.
        gz.HeaderFileName = "stale";
        gz.HeaderComment = "stale";
        EXPECT_EQ(gz.ReadHeader(), c.code);
        EXPECT_EQ(gz.HeaderFileName, c.name);
        EXPECT_EQ(gz.HeaderComment, QString());
    }
    TGzip missing;
    missing.FileSource = Path("does-not-exist.gz");
    // A file that cannot be opened also gives code 2.
    EXPECT_EQ(missing.ReadHeader(), 2);
}

TEST_F(FormatsGzip, ExtraFieldIsSkippedWhenDecompressing) {
    const QByteArray data = SampleData(30000, 9);
    QByteArray gz = CompressBytes(data, "x", {false, false});
    // The flag byte is replaced by the extra-field flag alone.
    gz[3] = 0x04;
    // The extra data is made of 1F bytes, which a reader scanning for a signature would trip on;
    // it has to be skipped by its 300-byte length.
    gz.insert(10, QByteArray("\x2C\x01", 2) + QByteArray(300, '\x1F'));
    WriteAll(Path("x.gz"), gz);
    EXPECT_EQ(RunTool("gzip", {"-t", Path("x.gz")}).exitCode, 0);
    TGzip result;
    EXPECT_EQ(DecompressFile(Path("x.gz"), &result), data);
    EXPECT_EQ(result.LastRunCode(), TGzip::rcOk);
}

TEST_F(FormatsGzip, EveryOptionalHeaderFieldIsSkipped) {
    const QByteArray data = SampleData(20000, 12);
    const QByteArray plain = CompressBytes(data, "y", {false, false});
    // Everything after the fixed header, which is the deflate data and trailer, since no optional
    // fields were written.
    const QByteArray body = plain.mid(10);
    struct Field {
        char flag;
        QByteArray bytes;
    };
    // An extra field is a little-endian length (3) followed by that many bytes.
    const Field fields[] = {{0x04, QByteArray("\x03\x00"
                                              "abc",
                                              5)},
                            {0x08, QByteArray("name.txt\0", 9)},
                            {0x10, QByteArray("a comment\0", 10)}};
    // Bits 0 to 2 add the extra, name and comment fields in that order, and bit 3 adds the header
    // CRC. For example, mask 6 adds the name then the comment, giving flags 0x18.
    for (int mask = 0; mask < 16; ++mask) {
        SCOPED_TRACE(mask);
        QByteArray header = plain.left(10);
        for (int i = 0; i < 3; ++i) {
            if (mask & (1 << i)) {
                header[3] = static_cast<char>(header[3] | fields[i].flag);
                header += fields[i].bytes;
            }
        }
        if (mask & 8) {  // header CRC: the low 16 bits of the CRC-32 of the header so far
            header[3] = static_cast<char>(header[3] | 0x02);
            WriteAll(Path("hdr"), header);
            // gzip's trailer holds the CRC-32 of what it compressed.
            const std::uint32_t crc = [&] {
                // -n keeps name and time out of gzip's output. The trailer starts with the CRC-32
                // in little-endian order, so its first two bytes are the low 16 bits.
                const ToolResult r = RunTool("gzip", {"-c", "-n", Path("hdr")});
                const QByteArray t = r.out.right(8);
                return std::uint32_t(static_cast<unsigned char>(t[0])) | std::uint32_t(static_cast<unsigned char>(t[1]))
                                                                             << 8;
            }();
            // The header CRC is stored low byte first.
            header += static_cast<char>(crc & 0xFF);
            header += static_cast<char>((crc >> 8) & 0xFF);
        }
        WriteAll(Path("y.gz"), header + body);
        // gzip -t confirms each hand-built header before TGzip reads it.
        EXPECT_EQ(RunTool("gzip", {"-t", Path("y.gz")}).exitCode, 0);
        TGzip result;
        EXPECT_EQ(DecompressFile(Path("y.gz"), &result), data);
        EXPECT_EQ(result.LastRunCode(), TGzip::rcOk);
    }
}

TEST_F(FormatsGzip, UnterminatedNameInADamagedHeaderIsReadNoFurtherThanALimit) {
    QByteArray bytes("\x1F\x8B\x08\x08\0\0\0\0\0\0", 10);
    // The name flag is set, but 200000 'a' bytes follow with no terminating NUL.
    bytes += QByteArray(200000, 'a');
    WriteAll(Path("long.gz"), bytes);
    TGzip gz;
    gz.FileSource = Path("long.gz");
    EXPECT_EQ(gz.ReadHeader(), 0);
    // ReadHeader still returns 0 but keeps only the first 65536 characters.
    EXPECT_EQ(gz.HeaderFileName.size(), 64 * 1024);
    TGzip result;
    DecompressFile(Path("long.gz"), &result);
    // Decompressing the same file is a data error rather than an unbounded read of the name.
    EXPECT_EQ(result.LastRunCode(), TGzip::rcDataError);
}

TEST_F(FormatsGzip, ProgressFiresBeforeTheFirstBlockAndAtEachStep) {
    // 20 blocks of 16384 bytes, so each block is 5 % of the input.
    WriteAll(Path("p.bin"), SampleData(20 * 16384, 4));
    for (int step : {0, 5, 10, 50}) {
        SCOPED_TRACE(step);
        TGzip gz;
        gz.FileSource = Path("p.bin");
        gz.FileDestination = Path("p.gz");
        gz.ProgressStep = step;
        QList<int> seen;
        gz.OnProgress = [&seen](TGzip& g) { seen << g.LastPercent; };
        gz.Compress();
        // A ProgressStep of 0 turns events off entirely, including the initial event at 0.
        if (step == 0) {
            EXPECT_TRUE(seen.isEmpty());
            continue;
        }
        // One event before the first block (at 0), then every `step` percent; 20 blocks of 5 %.
        QList<int> expected{0};
        // For step 50 this gives 0, 50, 100; for step 5 it gives all 21 values from 0 to 100.
        for (int p = step; p <= 100; p += step) expected << p;
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(FormatsGzip, DeleteSourceOnlyAfterACompleteRun) {
    const QByteArray data = SampleData(10 * 16384, 8);
    WriteAll(Path("s.bin"), data);
    WriteAll(Path("s.gz"), "older file");
    TGzip gz;
    gz.FileSource = Path("s.bin");
    gz.FileDestination = Path("s.gz");
    gz.DeleteSource = true;
    gz.ProgressStep = 10;
    gz.OnProgress = [](TGzip& g) {
        // With ProgressStep 10 the abort is requested at the 30 % event.
        if (g.LastPercent >= 30) g.Abort = true;
    };
    gz.Compress();
    EXPECT_EQ(gz.LastRunCode(), TGzip::rcAborted);
    EXPECT_TRUE(QFile::exists(Path("s.bin")));                   // a cancelled run never deletes the source
    EXPECT_EQ(ReadAll(Path("s.gz")), QByteArray("older file"));  // nor replaces the destination

    // The second run on the same object must succeed even though the callback left Abort true, so
    // a new run does not keep the earlier abort.
    gz.OnProgress = nullptr;
    gz.Compress();
    EXPECT_EQ(gz.LastRunCode(), TGzip::rcOk);
    EXPECT_FALSE(QFile::exists(Path("s.bin")));
    EXPECT_EQ(RunTool("gzip", {"-dc", Path("s.gz")}).out, data);

    // Decompressing with DeleteSource removes the .gz after success only.
    TGzip back;
    back.FileSource = Path("s.gz");
    back.FileDestination = Path("s.bin");
    back.DeleteSource = true;
    // Decompress returns 0 and recreates s.bin, which the successful compression deleted.
    EXPECT_EQ(back.Decompress(), 0);
    EXPECT_EQ(ReadAll(Path("s.bin")), data);
    EXPECT_FALSE(QFile::exists(Path("s.gz")));
}

TEST_F(FormatsGzip, OpenFailuresShowTheirMessageOnlyWithWindowOnError) {
    // Each failure is run once with WindowOnError on and once with it off.
    for (bool window : {true, false}) {
        SCOPED_TRACE(window);
        QStringList messages;
        TGzip gz;
        gz.WindowOnError = window;
        gz.OnErrorMessage = [&messages](const QString& m) { messages << m; };
        gz.FileSource = Path("missing.bin");
        gz.FileDestination = Path("out.gz");
        // A missing source makes Decompress return 1.
        EXPECT_EQ(gz.Decompress(), 1);
        // Compressing a missing source must not create the destination.
        gz.Compress();
        EXPECT_FALSE(QFile::exists(Path("out.gz")));

        WriteAll(Path("in.bin"), "data");
        gz.FileSource = Path("in.bin");
        // The destination's folder does not exist, so it cannot be created.
        gz.FileDestination = Path("no-such-folder/out.gz");
        gz.Compress();
        EXPECT_EQ(gz.LastRunCode(), TGzip::rcDestinationNotCreated);
        if (window) {
            // Expected in call order: Decompress and Compress each report the missing source, then
            // Compress reports the destination. With WindowOnError off, the same failures show
            // nothing.
            EXPECT_EQ(messages, (QStringList{"Can't open: " + Path("missing.bin"), "Can't open: " + Path("missing.bin"),
                                             "Can't open: " + Path("no-such-folder/out.gz")}));
        } else {
            EXPECT_TRUE(messages.isEmpty());
        }
    }
}

TEST_F(FormatsGzip, SourceAndDestinationTheSameFileIsRefused) {
    const QByteArray data = SampleData(5000);
    WriteAll(Path("same.gz"), data);
    QStringList messages;
    TGzip gz;
    gz.OnErrorMessage = [&messages](const QString& m) { messages << m; };
    gz.FileSource = Path("same.gz");
    // "./same.gz" is another spelling of the source path. Both calls must refuse it, so
    // DeleteSource removes nothing and the contents stay intact.
    gz.FileDestination = Path("./same.gz");
    gz.DeleteSource = true;
    // This refusal makes Decompress return 2.
    EXPECT_EQ(gz.Decompress(), 2);
    gz.Compress();
    EXPECT_EQ(gz.LastRunCode(), TGzip::rcDestinationNotCreated);
    EXPECT_EQ(ReadAll(Path("same.gz")), data);
    // One message per refused call.
    EXPECT_EQ(messages.size(), 2);
}

TEST_F(FormatsGzip, LargeMultiBlockRoundTripBothWays) {
    // The extra 17 bytes leave the last block partial.
    const QByteArray data = SampleData(3 * 1024 * 1024 + 17, 21);
    WriteAll(Path("big.bin"), data);
    TGzip gz;
    gz.FileSource = Path("big.bin");
    gz.FileDestination = Path("big.bin.gz");
    gz.Compress();
    ASSERT_EQ(gz.LastRunCode(), TGzip::rcOk);
    EXPECT_EQ(RunTool("gzip", {"-dc", Path("big.bin.gz")}).out, data);

    // gzip's highest level, read back by TGzip.
    ASSERT_EQ(RunToolToFile("gzip", {"-c", "-9", Path("big.bin")}, Path("tool.gz")), 0);
    TGzip result;
    EXPECT_EQ(DecompressFile(Path("tool.gz"), &result), data);
    EXPECT_EQ(result.LastRunCode(), TGzip::rcOk);
}

}  // namespace

// Decompressing goes through the safe writer: a link at the destination is replaced, never
// written through, and a cancelled run leaves the old destination and no temporary file.
TEST_F(FormatsGzip, DecompressingNeverWritesThroughALinkAndACancelKeepsTheOldFile) {
    const QByteArray data = SampleData(20 * 16384, 3);
    WriteAll(Path("d.bin"), data);
    TGzip pack;
    pack.FileSource = Path("d.bin");
    pack.FileDestination = Path("d.gz");
    pack.Compress();
    ASSERT_EQ(pack.LastRunCode(), TGzip::rcOk);

    QDir().mkpath(Path("elsewhere"));
    WriteAll(Path("elsewhere/victim.txt"), "precious");
    // linked.bin is a symbolic link to a file in another folder.
    ASSERT_TRUE(QFile::link(Path("elsewhere/victim.txt"), Path("linked.bin")));
    TGzip gz;
    gz.FileSource = Path("d.gz");
    gz.FileDestination = Path("linked.bin");
    EXPECT_EQ(gz.Decompress(), 0);
    EXPECT_EQ(gz.LastRunCode(), TGzip::rcOk);
    // The link itself is replaced by a regular file holding the output.
    EXPECT_FALSE(QFileInfo(Path("linked.bin")).isSymLink());
    EXPECT_EQ(ReadAll(Path("linked.bin")), data);
    EXPECT_EQ(ReadAll(Path("elsewhere/victim.txt")), QByteArray("precious"));

    WriteAll(Path("old.bin"), "old content");
    TGzip cancelled;
    cancelled.FileSource = Path("d.gz");
    cancelled.FileDestination = Path("old.bin");
    // The abort is requested at the first event at or above 5 %.
    cancelled.ProgressStep = 5;
    cancelled.OnProgress = [](TGzip& g) {
        if (g.LastPercent >= 5) g.Abort = true;
    };
    // A cancelled decompression still returns 0; the outcome is only in LastRunCode.
    EXPECT_EQ(cancelled.Decompress(), 0);
    EXPECT_EQ(cancelled.LastRunCode(), TGzip::rcAborted);
    EXPECT_EQ(ReadAll(Path("old.bin")), QByteArray("old content"));
    // No hidden file whose name starts with .plr may be left in the directory.
    EXPECT_TRUE(QDir(dir.path()).entryList({".plr*"}, QDir::Files | QDir::Hidden).isEmpty());
}
