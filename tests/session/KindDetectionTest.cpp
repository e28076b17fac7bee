/*
 * These tests cover archive-kind detection. UpperExtension takes the upper-cased text from the
 * last dot of the file name. KindFromExtension maps an extension to a kind, or keeps the kind
 * passed in when the extension is not in its table. ApplyNameAndContentRules rewrites the
 * extension by name rules and may read the file's content to set the kind. It calls the given
 * callback for the choice made in the unknown-kind window: a position, or -1 for none.
 * ScanSelfExtractorBytes searches bytes for signatures and returns a kind with lines describing
 * the contents. ScanSelfExtractor does the same for a file, reading only its start. The last test
 * needs the external corpus of self-extracting programs.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include "session/KindDetection.h"
#include "support/Corpus.h"

using namespace pellora;

namespace {

// Writes the bytes into the temporary folder and returns the full path, for rules that read the
// file's content.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

}  // namespace

TEST(KindDetection, ExtensionIsUpperCasedTextFromLastDotOfTheFileName) {
    // The dot in the folder "/a.b/" is ignored; a file name without a dot gives "".
    EXPECT_EQ(UpperExtension("/a.b/archive.Zip"), ".ZIP");
    EXPECT_EQ(UpperExtension("/a.b/archive"), "");
    // Only the last suffix counts: "x.tar.gz" gives ".GZ".
    EXPECT_EQ(UpperExtension("x.tar.gz"), ".GZ");
}

TEST(KindDetection, ExtensionTable) {
    struct Case {
        const char* ext;
        TArchiveKind kind;
    } cases[] = {
        {".J", akJar},   {".ACE", akAce}, {".ZIP", akZip},     {".JAR", akZip},      {".WAR", akZip},
        {".PK3", akZip}, {".RAR", akRar}, {".LZH", akLha},     {".LHA", akLha},      {".RKV", akRkive},
        {".ARJ", akArj}, {".CAB", akCab}, {".GZ", akGzip},     {".TGZ", akGzip},     {".UUE", akUue},
        {".SFV", akSfv}, {".TAR", akTar}, {".BZ2", akBzip2},   {".TBZ", akBzip2},    {".TBZ2", akBzip2},
        {".MD5", akMd5}, {".HKI", akHki}, {".7Z", akSevenZip}, {".001", akSevenZip},
    };
    for (const auto& c : cases) EXPECT_EQ(KindFromExtension(c.ext, akNone), c.kind) << c.ext;
    // Other extensions keep the kind detected before.
    EXPECT_EQ(KindFromExtension(".R01", akTar), akTar);
    EXPECT_EQ(KindFromExtension(".???", akNone), akNone);
    EXPECT_EQ(KindFromExtension(".EXE", akAce), akAce);
}

TEST(KindDetection, NameRulesWithAllFilesFilter) {
    QTemporaryDir dir;
    // The content carries no signature and the callback returns -1, so only name rules change e.
    // For example ".CXY" becomes ".ACE", ".JZZ" becomes ".J", ".S99" becomes ".RAR" and ".ZKV"
    // becomes ".RKV", while ".R0A" and ".HQX" stay.
    const QString path = WriteFile(dir, "file.bin", "no signature here");
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {".CAB", ".CAB"}, {".CXY", ".ACE"}, {".C", ".ACE"},   {".HKI", ".HKI"}, {".HQX", ".HQX"},
        {".JAR", ".JAR"}, {".JZZ", ".J"},   {".J", ".J"},     {".RKV", ".RKV"}, {".R01", ".RAR"},
        {".S99", ".RAR"}, {".ZKV", ".RKV"}, {".R0A", ".R0A"}, {".ABC", ".ABC"}, {".QQQ", ".QQQ"},
    };
    for (const auto& c : cases) {
        QString e = c.in;
        TArchiveKind kind = akNone;
        ApplyNameAndContentRules(e, kind, path, [] { return -1; });
        EXPECT_EQ(e, c.out) << c.in;
    }
}

TEST(KindDetection, ContentRuleForDigitExtensions) {
    QTemporaryDir dir;
    const QString rar = WriteFile(dir, "set.001", QByteArray("Rar!\x1a\x07\x00", 7) + QByteArray(20, 'x'));
    QString e = ".001";
    TArchiveKind kind = akNone;
    int asked = 0;
    // The callback counts its calls. asked stays 0, so once content settles the kind the window is
    // never consulted.
    ApplyNameAndContentRules(e, kind, rar, [&] { return ++asked, -1; });
    EXPECT_EQ(kind, akRar);
    EXPECT_EQ(asked, 0);
    // ...and the extension row ".001" then makes it 7-Zip.
    EXPECT_EQ(KindFromExtension(e, kind), akSevenZip);

    QByteArray ace(20, '\0');
    // The text "ACE" sits at offset 9 of 20 zero bytes; that is enough for akAce.
    ace.replace(9, 3, "ACE");
    const QString acePath = WriteFile(dir, "data.123", ace);
    e = ".123";
    kind = akNone;
    ApplyNameAndContentRules(e, kind, acePath, [] { return -1; });
    EXPECT_EQ(kind, akAce);

    // "7z" anywhere in the path decides before the content is read.
    QDir(dir.path()).mkdir("my7zfiles");
    const QString in7z = WriteFile(dir, "my7zfiles/x.002", "plain");
    e = ".002";
    kind = akNone;
    // The folder name "my7zfiles" holds "7z", so the content "plain" is never examined.
    ApplyNameAndContentRules(e, kind, in7z, [] { return -1; });
    EXPECT_EQ(kind, akSevenZip);
}

TEST(KindDetection, UnknownWindowChoiceSetsKindAndExtension) {
    QTemporaryDir dir;
    const QString path = WriteFile(dir, "noext", "plain text");
    struct Case {
        int position;
        TArchiveKind kind;
        const char* ext;
    } cases[] = {
        {-1, akNone, "???"}, {0, akJar, ".J"},   {2, akZip, ".ZIP"},      {7, akCab, ".CAB"},
        {11, akTar, "???"},  {13, akHki, "???"}, {14, akSevenZip, "???"},
    };
    for (const auto& c : cases) {
        QString e;
        TArchiveKind kind = akTar;
        ApplyNameAndContentRules(e, kind, path, [&] { return c.position; });
        EXPECT_EQ(kind, c.kind) << c.position;
        EXPECT_EQ(e, c.ext) << c.position;
    }
}

TEST(KindDetection, SelfExtractorScan) {
    auto at = [](int size, std::initializer_list<std::pair<int, QByteArray>> parts) {
        QByteArray b(size, '\0');
        // Builds a zero-filled buffer of the given size with each byte string placed at its
        // offset.
        for (const auto& [pos, bytes] : parts) b.replace(pos, bytes.size(), bytes);
        return b;
    };
    // The first signature in the file wins.
    EXPECT_EQ(ScanSelfExtractorBytes(at(4096, {{1000, "PK\x03\x04"}, {2000, "Rar!"}})).kind, akZip);
    auto rar = ScanSelfExtractorBytes(at(4096, {{1000, "Rar!"}, {2000, QByteArray("PK\x03\x04", 4)}}));
    EXPECT_EQ(rar.kind, akRar);
    EXPECT_EQ(rar.contentsLines, QStringList{"Rar SFX archive"});
    auto ace = ScanSelfExtractorBytes(at(4096, {{500, "x*ACE*"}}));
    EXPECT_EQ(ace.kind, akAce);
    EXPECT_EQ(ace.contentsLines, QStringList{"Ace SFX archive"});
    // This is the text "7-Zip" with a zero byte after each character but the last.
    auto sz = ScanSelfExtractorBytes(at(4096, {{300, QByteArray("7\0-\0Z\0i\0p", 9)}}));
    EXPECT_EQ(sz.kind, akSevenZip);
    // Byte 29 "J" makes it ARJ whatever the scan found; byte 36 "L" then makes it LHA.
    auto arj = ScanSelfExtractorBytes(at(4096, {{29, "J"}, {1000, QByteArray("PK\x03\x04", 4)}}));
    EXPECT_EQ(arj.kind, akArj);
    EXPECT_EQ(arj.contentsLines, QStringList{"Arj SFX archive"});
    auto lha = ScanSelfExtractorBytes(at(4096, {{29, "J"}, {36, "L"}}));
    EXPECT_EQ(lha.kind, akLha);
    // Both lines are kept, ARJ first, because the LHA check builds on the ARJ one.
    EXPECT_EQ(lha.contentsLines, (QStringList{"Arj SFX archive", "Lha SFX archive"}));
    // A signature cut off by the end of the data does not count.
    EXPECT_EQ(ScanSelfExtractorBytes(QByteArray("xxPK\x03", 5)).kind, akNone);
    EXPECT_EQ(ScanSelfExtractorBytes(QByteArray()).kind, akNone);
    EXPECT_EQ(ScanSelfExtractorBytes(at(4096, {})).kind, akNone);
}

TEST(KindDetection, ScanReadsOnlyTheStartOfAHugeFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.exe");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A sparse 4 GiB file with a signature past the scanned window.
    ASSERT_TRUE(f.resize(qint64(4) << 30));
    f.seek(0x20000 + 10);
    f.write("PK\x03\x04");
    f.close();
    // akNone shows the scan stopped before offset 0x20000 + 10, without reading the 4 GiB file.
    EXPECT_EQ(ScanSelfExtractor(path).kind, akNone);
    // A missing file yields akNone rather than an error.
    EXPECT_EQ(ScanSelfExtractor(dir.filePath("missing.exe")).kind, akNone);
}

TEST(KindDetection, RealSelfExtractorsFromTheCorpus) {
    // Real self-extracting programs (read only, never run).
    PELLORA_REQUIRE_CORPUS();
    QStringList exes;
    QDirIterator it(pellora::test::CorpusDir(), {"*.exe", "*.EXE", "*.sfx"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) exes << it.next();
    ASSERT_FALSE(exes.isEmpty()) << "no self-extractors in the corpus";
    int recognised = 0;
    for (const QString& exe : exes)
        if (ScanSelfExtractor(exe).kind != akNone) ++recognised;
    // The test passes if at least one of the found files is recognised; it does not require all.
    EXPECT_GT(recognised, 0) << exes.join(", ").toStdString();
}
