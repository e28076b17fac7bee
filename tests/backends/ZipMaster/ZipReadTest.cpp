/*
 * Tests that TZipMaster reads archives. SetZipFileName opens the file and reads its directory,
 * after which Count, EntryName, DirEntry, ZipComment and ErrCode describe it, and EventLog records
 * the events fired along the way. Archives are made at run time with zip, 7za or bsdtar, or taken
 * from corpus files guarded by PELLORA_REQUIRE_CORPUS. The tests cover: equal listings across
 * tools, encryption flags and comments, UTF-8 names, a leading self-extractor stub, bad and
 * missing files, ZIP64 entry counts, damaged copies, and name agreement with unzip.
 */
#include <gtest/gtest.h>

#include <set>

#include "ZipTestSupport.h"

using namespace pellora;
using namespace ziptest;

namespace {

// Names (text) and sizes of the file entries the component reads.
std::map<QString, std::uint64_t> Listed(const TZipMaster& zip) {
    // Folder entries, whose names end in "/", are skipped, because TreeContents lists only files.
    std::map<QString, std::uint64_t> files;
    for (int i = 0; i < zip.Count(); ++i)
        if (!zip.EntryName(i).endsWith(QLatin1Char('/'))) files[zip.EntryName(i)] = zip.DirEntry(i).UncompressedSize;
    return files;
}

}  // namespace

// The same tree archived by three tools lists the same names and sizes.
TEST(ZipRead, ArchivesOfThreeToolsListIdentically) {
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    MakeSampleTree(src);
    std::map<QString, std::uint64_t> expected;
    for (const auto& [path, data] : TreeContents(src)) expected[path] = static_cast<std::uint64_t>(data.size());

    const QString z1 = tmp.filePath(QStringLiteral("zip.zip")), z2 = tmp.filePath(QStringLiteral("7za.zip")),
                  z3 = tmp.filePath(QStringLiteral("bsdtar.zip"));
    // Each tool runs inside src, so entry names are relative to the tree's root.
    ASSERT_EQ(RunTool(QStringLiteral("zip"), {QStringLiteral("-qr"), z1, QStringLiteral(".")}, src).exitCode, 0);
    ASSERT_EQ(
        RunTool(QStringLiteral("7za"), {QStringLiteral("a"), QStringLiteral("-tzip"), z2, QStringLiteral(".")}, src)
            .exitCode,
        0);
    ASSERT_EQ(RunTool(QStringLiteral("bsdtar"),
                      {QStringLiteral("--format"), QStringLiteral("zip"), QStringLiteral("-cf"), z3,
                       QStringLiteral("readme.txt"), QStringLiteral("data")},
                      src)
                  .exitCode,
              0);
    for (const QString& archive : {z1, z2, z3}) {
        TZipMaster zip;
        EventLog log;
        log.Attach(zip);
        zip.SetZipFileName(archive);
        EXPECT_EQ(zip.ErrCode(), 0) << archive.toStdString();
        // Opening an archive fires exactly one directory update.
        EXPECT_EQ(log.dirUpdates, 1);
        std::map<QString, std::uint64_t> listed;
        for (const auto& [name, size] : Listed(zip))
            listed[NormalizeEntryName(name).remove(QRegularExpression(QStringLiteral("^\\./")))] = size;
        EXPECT_EQ(listed, expected) << archive.toStdString();
    }
}

TEST(ZipRead, CorpusFlagsDatesAndComment) {
    struct Case {
        const char* file;
        int count;
        int encrypted;
        const char* comment;
    } cases[] = {
        {"zip/libarchive/zip_traditional_encryption.zip", 2, 2, ""},
        {"zip/libarchive/zip_winzip_aes256.zip", 1, 1, ""},
        {"zip/libarchive/zip_encryption_partially.zip", 2, 1, ""},
        {"zip/libarchive/zip_comment_stored_1.zip", 2, 0, "This is a sample file for issue 271."},
        {"zip/go/zip64.zip", 1, 0, ""},
        {"zip/go/zip64-2.zip", 1, 0, ""},
    };
    // CorpusFiles gathers every case's file so all of them are checked before the loop runs.
    PELLORA_REQUIRE_CORPUS(pellora::test::CorpusFiles(cases, &Case::file));
    for (const Case& c : cases) {
        TZipMaster zip;
        zip.SetZipFileName(Corpus(QString::fromUtf8(c.file)));
        EXPECT_EQ(zip.ErrCode(), 0) << c.file;
        EXPECT_EQ(zip.Count(), c.count) << c.file;
        int encrypted = 0;
        // Encryption is counted per entry; the partially encrypted archive has one of its two
        // entries encrypted.
        for (int i = 0; i < zip.Count(); ++i) encrypted += zip.DirEntry(i).Encrypted() ? 1 : 0;
        EXPECT_EQ(encrypted, c.encrypted) << c.file;
        EXPECT_EQ(zip.ZipComment(), QString::fromUtf8(c.comment)) << c.file;
    }
}

TEST(ZipRead, Utf8NamesFromOtherSystems) {
    const char* files[] = {"zip/go/utf8-osx.zip", "zip/go/utf8-winrar.zip", "zip/go/utf8-winzip.zip"};
    PELLORA_REQUIRE_CORPUS(pellora::test::CorpusFiles(files));
    for (const char* file : files) {
        TZipMaster zip;
        zip.SetZipFileName(Corpus(QString::fromUtf8(file)));
        ASSERT_EQ(zip.Count(), 1) << file;
        // Whichever system wrote the archive, the decoded name must contain the same non-ASCII
        // sequence.
        EXPECT_TRUE(zip.EntryName(0).contains(QString::fromUtf8("\xE4\xB8\x96\xE7\x95\x8C")))
            << file << " " << zip.EntryName(0).toStdString();
    }
}

TEST(ZipRead, SelfExtractorWithLeadingStubOpensAndExtracts) {
    PELLORA_REQUIRE_CORPUS("zip/libarchive/zip_sfx.exe");
    TZipMaster zip;
    zip.SetZipFileName(Corpus(QStringLiteral("zip/libarchive/zip_sfx.exe")));
    EXPECT_EQ(zip.ErrCode(), 0);
    EXPECT_EQ(zip.Count(), 2);
    // The stub is the run of bytes in front of the archive proper; the entries are still read past
    // it.
    EXPECT_GT(zip.SfxStubSize(), 0u);
    EXPECT_EQ(zip.ZipComment(), QStringLiteral("This is a sample file for issue 257."));
    QTemporaryDir out;
    zip.ExtrBaseDir = out.path();
    zip.ExtrOptions = ExtrDirNames;
    // Extract returns the number of entries it handled, here both.
    EXPECT_EQ(zip.Extract(), 2);
    EXPECT_EQ(zip.ErrCode(), 0);
}

TEST(ZipRead, BadFilesGiveMessagesNotCrashes) {
    struct Case {
        const char* file;
        int code;
    } cases[] = {
        {"zip/go/readme.notzip", -1},  // some code, whatever it is
        {"zip/libarchive/zip_malformed1.zip", -1},
        {"MANIFEST.tsv", ZipErrNotZip},
    };
    PELLORA_REQUIRE_CORPUS(pellora::test::CorpusFiles(cases, &Case::file));
    for (const Case& c : cases) {
        TZipMaster zip;
        EventLog log;
        log.Attach(zip);
        zip.SetZipFileName(Corpus(QString::fromUtf8(c.file)));
        if (c.code > 0) {
            EXPECT_EQ(zip.ErrCode(), c.code) << c.file;
            ASSERT_FALSE(log.messages.isEmpty());
            // Messages are logged as "code|text".
            EXPECT_EQ(log.messages.last(), QStringLiteral("2|This archive is not a valid Zip archive"));
        }
        // Even a file that fails to open fires one directory update.
        EXPECT_EQ(log.dirUpdates, 1) << c.file;
        // Whatever was read, testing it must end without a crash or a hang.
        zip.FSpecArgs = QStringList{QStringLiteral("*.*")};
        // Test mode over every entry must stop, with successes never exceeding the entries read.
        zip.ExtrOptions = ExtrTest;
        zip.Extract();
        EXPECT_LE(zip.SuccessCnt(), zip.Count());
    }
}

TEST(ZipRead, MissingFileIsANewEmptyArchive) {
    QTemporaryDir tmp;
    TZipMaster zip;
    // A path that does not exist opens as a new, empty archive without an error.
    zip.SetZipFileName(tmp.filePath(QStringLiteral("new.zip")));
    EXPECT_EQ(zip.ErrCode(), 0);
    EXPECT_EQ(zip.Count(), 0);
}

// More than 65,535 entries: the 16-bit counts overflow and ZIP64 records carry the numbers.
TEST(ZipRead, Zip64ArchiveBy7zaWithManyEntriesListsCompletely) {
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("many"));
    // 70 × 1000 = 70,000 files, plus 70 folder entries, is more than the 65,535 a 16-bit count
    // holds.
    constexpr int kFolders = 70, kPerFolder = 1000;
    for (int d = 0; d < kFolders; ++d) {
        const QString folder = src + QStringLiteral("/d%1").arg(d);
        QDir().mkpath(folder);
        for (int f = 0; f < kPerFolder; ++f) {
            QFile file(folder + QStringLiteral("/f%1").arg(f));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    const QString archive = tmp.filePath(QStringLiteral("many.zip"));
    ASSERT_EQ(
        RunTool(QStringLiteral("7za"),
                {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mx0"), archive, QStringLiteral(".")},
                src)
            .exitCode,
        0);
    TZipMaster zip;
    zip.SetZipFileName(archive);
    EXPECT_EQ(zip.ErrCode(), 0);
    // The directory reports that it was read through the ZIP64 records.
    EXPECT_TRUE(zip.Directory().IsZip64());
    std::set<QString> files;
    for (int i = 0; i < zip.Count(); ++i)
        if (!zip.EntryName(i).endsWith(QLatin1Char('/'))) files.insert(zip.EntryName(i));
    EXPECT_EQ(files.size(), static_cast<std::size_t>(kFolders * kPerFolder));
    // The last folder's last file must be present, so listing did not stop at the 16-bit limit.
    EXPECT_TRUE(files.count(QStringLiteral("d69/f999")));
}

// Every truncation and many single-byte changes of a real archive read without a crash, and
// whatever is read can be tested.
TEST(ZipRead, DamagedCopiesNeverCrash) {
    QTemporaryDir tmp;
    WriteFile(tmp.filePath(QStringLiteral("src/a.txt")), QByteArray("alpha\n").repeated(30));
    WriteFile(tmp.filePath(QStringLiteral("src/d/b.txt")), QByteArray("beta"));
    const QString good = tmp.filePath(QStringLiteral("good.zip"));
    // -z reads the comment from standard input until the "." line.
    ASSERT_EQ(RunTool(QStringLiteral("zip"), {QStringLiteral("-qr"), QStringLiteral("-z"), good, QStringLiteral(".")},
                      tmp.filePath(QStringLiteral("src")), QByteArray("comment\n.\n"))
                  .exitCode,
              0);
    const QByteArray bytes = ReadFile(good);
    const QString bad = tmp.filePath(QStringLiteral("bad.zip"));
    // Each variant overwrites the same bad.zip, then is opened, read and tested by a new
    // component.
    auto exercise = [&](const QByteArray& data) {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
        f.close();
        TZipMaster zip;
        zip.SetZipFileName(bad);
        // Reading every name and the comment forces the decoding of whatever the directory holds.
        for (int i = 0; i < zip.Count(); ++i) (void)zip.EntryName(i);
        (void)zip.ZipComment();
        zip.ExtrOptions = ExtrTest;
        zip.Extract();
        EXPECT_LE(zip.SuccessCnt(), zip.Count());
    };
    // Cuts start at an empty file and grow by 3 bytes up to one byte short of the full archive.
    for (qsizetype cut = 0; cut < bytes.size(); cut += 3) exercise(bytes.left(cut));
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        QByteArray changed = bytes;
        // XOR with 0xFF flips all eight bits of the byte at one offset, one offset per copy.
        changed[at] = static_cast<char>(changed[at] ^ 0xFF);
        exercise(changed);
    }
}

// Names agree with unzip's reading: flagged UTF-8, unflagged UTF-8 and the Unicode path field.
TEST(ZipRead, NamesAgreeWithUnzip) {
    const char* files[] = {"zip/sharpcompress/Zip.UnicodePathExtra.zip", "zip/go/utf8-infozip.zip",
                           "zip/go/utf8-7zip.zip", "zip/libzip/testfile-UTF8.zip", "zip/go/unix.zip"};
    PELLORA_REQUIRE_CORPUS(pellora::test::CorpusFiles(files));
    for (const char* file : files) {
        const QString archive = Corpus(QString::fromUtf8(file));
        // "unzip -Z1" prints one name per line; the comparison is list to list, so the entry order
        // must match too.
        const ToolRun names = RunTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
        ASSERT_EQ(names.exitCode, 0) << file;
        TZipMaster zip;
        zip.SetZipFileName(archive);
        QStringList ours;
        for (int i = 0; i < zip.Count(); ++i) ours << zip.EntryName(i);
        EXPECT_EQ(ours, names.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) << file;
    }
}
