/*
 * Tests TBZip2's compress and decompress on in-memory QBuffers and on files, checks both against
 * the system bzip2 tool run through RunTool, and checks how it reports errors. The helpers wrap a
 * byte array in a QBuffer opened for reading, collect the output in a second buffer, and call a
 * fresh TBZip2 each time. DecompressError turns an EBZip2Error into its message text, so the
 * damage cases can be compared as plain strings.
 */
#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

#include "FormatsTestSupport.h"
#include "formats/bzip2/TBZip2.h"

using namespace pellora;
using namespace formats_test;

namespace {

QByteArray CompressToBytes(const QByteArray& data) {
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TBZip2().Compress(in, out);
    return out.data();
}

QByteArray DecompressBytes(const QByteArray& data) {
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TBZip2().Decompress(in, out);
    return out.data();
}

// Only EBZip2Error is caught; any other exception still ends the test. A clean run returns the
// text "no error", so a missing failure shows up as a mismatch.
std::string DecompressError(const QByteArray& data) {
    try {
        DecompressBytes(data);
    } catch (const EBZip2Error& e) {
        return e.what();
    }
    return "no error";
}

TEST(FormatsBzip2, EmptySourceGivesEmptyResultBothWays) {
    EXPECT_EQ(CompressToBytes(QByteArray()), QByteArray());
    EXPECT_EQ(DecompressBytes(QByteArray()), QByteArray());
}

// Every size must give a stream whose header names block size 1, and bzip2 -dc must give the input
// back. The 250000 and 700000 byte inputs are larger than one 100k block, so the writer has to
// emit several blocks.
TEST(FormatsBzip2, OutputUsesBlockSizeOneAndIsReadByBzip2) {
    QTemporaryDir dir;
    for (qsizetype size : {1, 1000, 250000, 700000}) {
        SCOPED_TRACE(size);
        const QByteArray data = SampleData(size, quint32(size));
        const QByteArray bz = CompressToBytes(data);
        EXPECT_TRUE(bz.startsWith("BZh1"));
        WriteAll(dir.filePath("x.bz2"), bz);
        const ToolResult r = RunTool("bzip2", {"-dc", dir.filePath("x.bz2")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, data);
    }
}

// Here 1.5 MB goes the other way: the tool compresses with -9 and TBZip2 reads the result.
TEST(FormatsBzip2, ReadsBzip2OutputFromFiles) {
    QTemporaryDir dir;
    const QByteArray data = SampleData(1500000, 77);
    WriteAll(dir.filePath("d.bin"), data);
    ASSERT_EQ(RunToolToFile("bzip2", {"-c", "-9", dir.filePath("d.bin")}, dir.filePath("d.bz2")), 0);
    QFile in(dir.filePath("d.bz2"));
    QFile out(dir.filePath("d.out"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The source is left at offset 100 to show that Decompress rewinds it; reading from there
    // would lose the header.
    in.seek(100);  // both directions start from the beginning of the source
    TBZip2().Decompress(in, out);
    out.close();
    EXPECT_EQ(ReadAll(dir.filePath("d.out")), data);
}

TEST(FormatsBzip2, DamagedInputsFailWithTheLibraryCodeName) {
    const QByteArray good = CompressToBytes(SampleData(200000, 5));
    QByteArray corrupt = good;
    // Flipping the bits of the 40 bytes at offsets 100 to 139 keeps the header intact but damages
    // the first block, so the error must be BZ_DATA_ERROR rather than a magic or end-of-file
    // error.
    for (qsizetype i = 100; i < 140; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0xA5);
    struct Case {
        const char* what;
        QByteArray bytes;
        std::string message;
    };
    const Case cases[] = {
        {"truncated", good.left(good.size() / 2), "BZ_UNEXPECTED_EOF"},
        {"header only", good.left(4), "BZ_UNEXPECTED_EOF"},
        {"not bzip2", QByteArray("This is plain text, not a bzip2 stream."), "BZ_DATA_ERROR_MAGIC"},
        {"gzip data", QByteArray("\x1F\x8B\x08\x00\x00\x00\x00\x00", 8), "BZ_DATA_ERROR_MAGIC"},
        {"damaged block", corrupt, "BZ_DATA_ERROR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecompressError(c.bytes), c.message);
    }
}

TEST(FormatsBzip2, ErrorNamesFollowTheLibraryCodes) {
    // Codes -1 to -9 each have their own name. -10 and any other code, for example -99, fall back
    // to BZ_UNKNOWN_ERROR.
    const std::pair<int, const char*> names[] = {
        {-1, "BZ_SEQUENCE_ERROR"},   {-2, "BZ_PARAM_ERROR"},    {-3, "BZ_MEM_ERROR"},      {-4, "BZ_DATA_ERROR"},
        {-5, "BZ_DATA_ERROR_MAGIC"}, {-6, "BZ_IO_ERROR"},       {-7, "BZ_UNEXPECTED_EOF"}, {-8, "BZ_OUTBUFF_FULL"},
        {-9, "BZ_CONFIG_ERROR"},     {-10, "BZ_UNKNOWN_ERROR"}, {-99, "BZ_UNKNOWN_ERROR"},
    };
    for (const auto& [code, name] : names) EXPECT_STREQ(TBZip2::ErrorName(code), name) << code;
}

TEST(FormatsBzip2, ShortWritesFailWithIoError) {
    QBuffer in;
    in.setData(SampleData(10000));
    in.open(QIODevice::ReadOnly);
    QBuffer readOnly;
    // A buffer opened read-only accepts no writes, so Compress sees a short write and must raise
    // "bzip2: I/O error" instead of returning.
    readOnly.open(QIODevice::ReadOnly);  // takes no bytes
    try {
        TBZip2().Compress(in, readOnly);
        FAIL() << "no exception";
    } catch (const EBZip2Error& e) {
        EXPECT_STREQ(e.what(), "bzip2: I/O error");
    }
}

}  // namespace
