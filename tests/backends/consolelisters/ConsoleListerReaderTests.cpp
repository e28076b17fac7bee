// The readers of the console archivers' list output, on captured listings.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include "ConsoleListings.h"
#include "ConsolePrograms.h"
#include "ListingText.h"

using namespace pellora;

namespace {

// A JAR listing around the given header lines (from line 1) and rows.
QStringList JarLines(const QStringList& header, const QString& chapters, const QStringList& rows,
                     const QString& fileCount, const QStringList& tail = {}) {
    QStringList l{QStringLiteral("JAR32 listing")};
    l << header << chapters << QStringLiteral("Analyzing archive ...") << QStringLiteral("Listing")
      << QStringLiteral("Root files:    2") << QStringLiteral("      Size Attr.  Date and time         Name")
      << QStringLiteral("---------- ------ --------------------  ------");
    l << rows;
    // These are the closing rule and the three totals lines. The file count is the caller's text,
    // so a listing can say "0" files and have no rows. The size 1234 and the ratio 0.4567 are
    // fixed, and the tests read them back as totalSize "1234" and totalRatio "45".
    l << QStringLiteral("---------- ------ --------------------  ------") << QStringLiteral("Total files: ") + fileCount
      << QStringLiteral("Total size (bytes):         1234") << QStringLiteral("Compression ratio = 0.4567   (1:2)");
    // These lines come after the ratio line and end the listing. They are empty unless a test adds
    // the security envelope.
    l << tail;
    return l;
}

// The rows sit on the rule's columns: size right-aligned in 10 characters, attributes in 6, date
// and time in 20, then two blanks and the name from index 40. kRowB ends in the chapter range
// "<2-3>", and kRowC has blank attributes.
const QString kRowA = QStringLiteral("       123 A      2026-01-02 10:00:00   a.txt");
const QString kRowB = QStringLiteral("        45 AR     2026-01-03 11:00:00   b.doc <2-3>");
const QString kRowC = QStringLiteral("         7        2026-01-03 11:00:00   c.doc");

TEST(ConsoleListerJarReader, ChapterOneCarriesUntilARowNamesItsRange) {
    const QStringList lines =
        JarLines({QStringLiteral("Archive created today")}, QStringLiteral("Chapters in archive: 1"),
                 {kRowA, kRowB, kRowC}, QStringLiteral("3"));
    const JarListing l = ReadJarListing(lines, {});
    ASSERT_TRUE(l.markerFound);
    EXPECT_EQ(l.chapterCount, 1);
    EXPECT_EQ(l.chapterLine, QStringLiteral("Chapter(s) :  1"));
    ASSERT_EQ(l.rows.size(), 3u);
    // For JAR rows the ratio field holds the chapter text. A header naming the single chapter 1
    // gives the first row "1", which carries on to later rows until one names its own range.
    EXPECT_EQ(l.rows[0].ratio, QStringLiteral("1"));
    EXPECT_EQ(l.rows[0].name, QStringLiteral("a.txt"));
    EXPECT_EQ(l.rows[0].dir, QStringLiteral("\\"));
    // Size, attributes and date are cut at the rule's widths 10, 6 and 20 and keep their padding,
    // so the date keeps the blank after the seconds.
    EXPECT_EQ(l.rows[0].size, QStringLiteral("       123"));
    EXPECT_EQ(l.rows[0].attr, QStringLiteral("A     "));
    EXPECT_EQ(l.rows[0].dateText, QStringLiteral("2026-01-02 10:00:00 "));
    EXPECT_EQ(l.rows[1].name, QStringLiteral("b.doc"));  // stops two characters before "<"
    EXPECT_EQ(l.rows[1].ratio, QStringLiteral("2-3"));
    EXPECT_EQ(l.rows[2].ratio, QStringLiteral("2-3"));  // carried over
    EXPECT_EQ(l.totalSize, QStringLiteral("1234"));
    // The ratio 0.4567 becomes a whole percentage by dropping the fraction: 45.67 gives "45", not
    // 46.
    EXPECT_EQ(l.totalRatio, QStringLiteral("45"));
    // A listing with rows is not empty.
    EXPECT_FALSE(l.empty);
}

TEST(ConsoleListerJarReader, ChapterRangeGivesTheCountAndNoStartingChapter) {
    const JarListing l =
        ReadJarListing(JarLines({QStringLiteral("Archive created today")}, QStringLiteral("Chapters in archive: 1-12"),
                                {kRowA}, QStringLiteral("1")),
                       {});
    // A range in the header gives its upper end as the count, so "1-12" gives 12. The line is
    // reworded as "Chapter(s) :" followed by the range text.
    EXPECT_EQ(l.chapterCount, 12);
    EXPECT_EQ(l.chapterLine, QStringLiteral("Chapter(s) :  1-12"));
    ASSERT_EQ(l.rows.size(), 1u);
    // With a range in the header there is no starting chapter, so a row that names no range gets
    // an empty chapter text.
    EXPECT_EQ(l.rows[0].ratio, QString());
}

TEST(ConsoleListerJarReader, FolderHeadersAfterAnEmptyLine) {
    const JarListing l = ReadJarListing(
        JarLines({QStringLiteral("Archive created today")}, QStringLiteral("Chapters in archive: 1"),
                 {kRowA, QString(), QStringLiteral(" docs\\old\\ files:    1"), kRowC}, QStringLiteral("2")),
        {});
    // The empty line and the folder heading give no rows, so four items make two rows.
    ASSERT_EQ(l.rows.size(), 2u);
    EXPECT_EQ(l.rows[0].dir, QStringLiteral("\\"));
    // The folder comes from the heading, with its leading blank and the " files:" count dropped.
    // It holds for the rows after it, while rows before it keep the root "\".
    EXPECT_EQ(l.rows[1].dir, QStringLiteral("docs\\old\\"));
    EXPECT_EQ(l.rows[1].name, QStringLiteral("c.doc"));
}

// Each case of the flags table holds the header lines, the edition option, the expected flags, the
// expected flags line and comment lines, and whether the listing is refused.
struct FlagCase {
    const char* what;
    QStringList header;
    bool international;
    ArchiveFlags expected;
    QString flagsLine;
    QStringList comment;
    bool refused;
};

TEST(ConsoleListerJarReader, FlagsAndCommentTable) {
    // The lambda builds a default ArchiveFlags and applies the given setter. Each case then sets
    // only the flags it names, and the same value can feed both the expected flags and
    // ArchiveFlagsText.
    auto flags = [](auto set) {
        ArchiveFlags f;
        set(f);
        return f;
    };
    const QString created = QStringLiteral("Archive created today");
    const QString note = QStringLiteral("A comment line");
    // Flag words may end the first header line, as SECURED does, or fill later lines. Lines that
    // are not flags become the comment, and after AUTO-LOCK even "LOCKED" is comment text.
    // ENCRYPTED sets EncryptedEntries only in the full edition; the international edition refuses
    // it.
    const std::vector<FlagCase> cases = {
        {"plain comment", {created, note}, true, {}, {}, {note}, false},
        {"auto-lock stops the scan",
         {created, QStringLiteral("AUTO-LOCK"), QStringLiteral("LOCKED"), note},
         true,
         flags([](ArchiveFlags& f) { f.AutoLocked = true; }),
         QStringLiteral("Archive flags : ") + ArchiveFlagsText(flags([](ArchiveFlags& f) { f.AutoLocked = true; })),
         {QStringLiteral("LOCKED"), note},
         false},
        {"secured alone does not stop",
         {QStringLiteral("Archive created today SECURED"), QStringLiteral("RECOVERY RECORDS"), note},
         true,
         flags([](ArchiveFlags& f) {
             f.Secured = true;
             f.HasRecoveryRecords = true;
         }),
         QStringLiteral("Archive flags : ") + ArchiveFlagsText(flags([](ArchiveFlags& f) {
             f.Secured = true;
             f.HasRecoveryRecords = true;
         })),
         {note},
         false},
        {"hidden entries",
         {created, QStringLiteral("PROTECTED HIDDEN")},
         true,
         flags([](ArchiveFlags& f) {
             f.PasswordProtected = true;
             f.HiddenEntries = true;
         }),
         QStringLiteral("Archive flags : ") + ArchiveFlagsText(flags([](ArchiveFlags& f) {
             f.PasswordProtected = true;
             f.HiddenEntries = true;
         })),
         {},
         false},
        {"encrypted, full edition",
         {created, QStringLiteral("ENCRYPTED")},
         false,
         flags([](ArchiveFlags& f) {
             f.PasswordProtected = true;
             f.EncryptedEntries = true;
         }),
         QStringLiteral("Archive flags : ") + ArchiveFlagsText(flags([](ArchiveFlags& f) {
             f.PasswordProtected = true;
             f.EncryptedEntries = true;
         })),
         {},
         false},
        {"encrypted, international edition",
         {created, QStringLiteral("ENCRYPTED")},
         true,
         flags([](ArchiveFlags& f) { f.PasswordProtected = true; }),
         {},
         {},
         true},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.what);
        JarListOptions options;
        options.internationalEdition = c.international;
        options.skipEnvelopeTest = true;  // these listings carry no envelope lines
        const JarListing l =
            ReadJarListing(JarLines(c.header, QStringLiteral("Chapters: 1"), {kRowA}, QStringLiteral("1")), options);
        EXPECT_EQ(l.encryptedRefused, c.refused);
        // The flags are compared as their text and, for three of them, field by field.
        EXPECT_EQ(ArchiveFlagsText(l.flags), ArchiveFlagsText(c.expected));
        EXPECT_EQ(l.flags.Secured, c.expected.Secured);
        EXPECT_EQ(l.flags.HiddenEntries, c.expected.HiddenEntries);
        EXPECT_EQ(l.flags.EncryptedEntries, c.expected.EncryptedEntries);
        // A refused listing is checked only for the refusal and the flags; its other fields are
        // left unchecked.
        if (!c.refused) {
            EXPECT_EQ(l.flagsLine, c.flagsLine);
            EXPECT_EQ(l.comment, c.comment);
            EXPECT_EQ(l.rows.size(), 1u);
        }
    }
}

TEST(ConsoleListerJarReader, EmptyArchive) {
    const JarListing l = ReadJarListing(
        JarLines({QStringLiteral("Archive created today")}, QStringLiteral("Chapters: 1"), {}, QStringLiteral("0")),
        {});
    // No rows and a file count of "0" make the listing empty.
    EXPECT_TRUE(l.empty);
    EXPECT_TRUE(l.rows.empty());
}

TEST(ConsoleListerJarReader, SecurityEnvelopeTakesTheLastTwoLines) {
    const QStringList tail{QStringLiteral("Security envelope"), QStringLiteral("  (Signed by A. User)")};
    const QStringList header{QStringLiteral("Archive created today SECURED")};
    const JarListing l =
        ReadJarListing(JarLines(header, QStringLiteral("Chapters: 1"), {kRowA, kRowC}, QStringLiteral("2"), tail), {});
    EXPECT_TRUE(l.flags.Secured);
    ASSERT_TRUE(l.hasEnvelope);
    // The signature is the last line with its leading blanks and surrounding parentheses removed.
    EXPECT_EQ(l.envelopeSignature, QStringLiteral("Signed by A. User"));
    EXPECT_EQ(l.rows.size(), 2u);
    EXPECT_EQ(l.totalSize, QStringLiteral("1234"));
    EXPECT_EQ(l.totalRatio, QStringLiteral("45"));

    // Test skipped: the archiver prints no envelope and none is read.
    JarListOptions skip;
    skip.skipEnvelopeTest = true;
    const JarListing s =
        ReadJarListing(JarLines(header, QStringLiteral("Chapters: 1"), {kRowA, kRowC}, QStringLiteral("2")), skip);
    // The header still has SECURED set, yet with the test skipped hasEnvelope stays false for this
    // secured archive.
    EXPECT_FALSE(s.hasEnvelope);
    EXPECT_EQ(s.rows.size(), 2u);
}

TEST(ConsoleListerJarReader, RatioTexts) {
    // The number after "=" is truncated to a percentage: 0.4567 gives 45 and 1.0712 gives 107,
    // with or without the bracketed form. A line with no "=" gives "100", and an "=" with no
    // number gives an empty text.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("Compression ratio = 0.4567   (1:2)"), QStringLiteral("45")},
        {QStringLiteral("Compression ratio = 1.0000   (1:1)"), QStringLiteral("100")},
        {QStringLiteral("Compression ratio = 1.0712"), QStringLiteral("107")},
        {QStringLiteral("no ratio here"), QStringLiteral("100")},
        {QStringLiteral("ratio = none"), QString()},
    };
    // The line is streamed with each failure so the failing case can be told apart.
    for (const auto& [line, expected] : cases) EXPECT_EQ(JarRatioText(line), expected) << line.toStdString();
}

TEST(ConsoleListerRkiveReader, ColumnsFoldersAndLongNames) {
    // Name 1..35, date 36..51, size 56..64, packed 65..74, ratio 75..79.
    auto row = [](const QString& name, const QString& date, const QString& size, const QString& ratio) {
        // The name is cut to 35 characters and padded, the date is padded to 16, and four blanks
        // fill columns 52 to 55. The packed size is always "600" and is not checked here.
        return name.left(35).leftJustified(35) + date.leftJustified(16) + QStringLiteral("    ") +
               size.rightJustified(9) + QStringLiteral("600").rightJustified(10) + ratio.rightJustified(5);
    };
    // The listing is the title, an empty line, the column heading, a 79-dash rule, four rows, a
    // second rule and the Total line; only the four rows become entries.
    const QStringList lines{
        QStringLiteral("Rkive listing"),
        QString(),
        row(QStringLiteral("Name"), QStringLiteral("Date/Time"), QStringLiteral("Size"), QStringLiteral("Ratio")),
        QString(79, u'-'),
        row(QStringLiteral("docs/readme.txt"), QStringLiteral("2026-01-02 10:00"), QStringLiteral("1234"),
            QStringLiteral("48%")),
        row(QStringLiteral("plain.bin"), QStringLiteral("2026-01-03 11:00"), QStringLiteral("7"),
            QStringLiteral("100%")),
        row(QStringLiteral("a/very/long/folder/name/that/is/cut/off.txt"), QStringLiteral("2026-01-03 11:00"),
            QStringLiteral("10"), QStringLiteral("100%")),
        row(QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789"), QStringLiteral("2026-01-03 11:00"),
            QStringLiteral("10"), QStringLiteral("100%")),
        QString(79, u'-'),
        row(QStringLiteral("Total"), QString(), QStringLiteral("1251"), QStringLiteral("49%")),
    };
    const ConsoleListing l = ReadRkiveListing(lines);
    ASSERT_EQ(l.rows.size(), 4u);
    // Name and folder are split at the last "/", and the folder keeps its slash. A name with no
    // slash has an empty folder.
    EXPECT_EQ(l.rows[0].dir, QStringLiteral("docs/"));
    EXPECT_EQ(l.rows[0].name, QStringLiteral("readme.txt"));
    EXPECT_EQ(l.rows[0].dateText, QStringLiteral("2026-01-02 10:00"));
    // Size and ratio keep the padding of their 9- and 5-character columns.
    EXPECT_EQ(l.rows[0].size, QStringLiteral("     1234"));
    EXPECT_EQ(l.rows[0].ratio, QStringLiteral("  48%"));
    EXPECT_EQ(l.rows[1].dir, QString());
    EXPECT_EQ(l.rows[1].name, QStringLiteral("plain.bin"));
    // The name column held only the first 35 characters, "a/very/long/folder/name/that/is/cut", so
    // its last part "cut" becomes the name.
    EXPECT_EQ(l.rows[2].dir, QStringLiteral("a/very/long/folder/name/that/is/"));
    EXPECT_EQ(l.rows[2].name, QStringLiteral("cut"));
    EXPECT_EQ(l.rows[3].name, QStringLiteral("abcdefghijklmnopqrstuvwxyz012345678"));  // cut at 35
    // Totals come from the Total line by the same columns.
    EXPECT_EQ(l.totalSize, QStringLiteral("     1251"));
    EXPECT_EQ(l.totalRatio, QStringLiteral("  49%"));
}

TEST(ConsoleListerHkiReader, FieldsBetweenBars) {
    // Fields are split at "|" as name, size, packed size and folder. The title, the Name heading,
    // the dashed line and the count line give no rows.
    const QStringList lines{QStringLiteral("UNHKI"),
                            QStringLiteral("Name|Size|Packed|Folder"),
                            QStringLiteral("a.txt|123|100|docs\\"),
                            QStringLiteral("b|7|7|"),
                            QStringLiteral("only-name"),
                            QStringLiteral("----"),
                            QStringLiteral("3 file(s)")};
    const ConsoleListing l = ReadHkiListing(lines);
    ASSERT_EQ(l.rows.size(), 3u);
    EXPECT_EQ(l.rows[0].name, QStringLiteral("a.txt"));
    EXPECT_EQ(l.rows[0].size, QStringLiteral("123"));
    EXPECT_EQ(l.rows[0].dir, QStringLiteral("docs\\"));
    EXPECT_EQ(l.rows[1].dir, QString());
    // A line with no bars gives its whole text as the name and leaves the other fields empty.
    EXPECT_EQ(l.rows[2].name, QStringLiteral("only-name"));
    EXPECT_EQ(l.rows[2].size, QString());
}

// As 7-Zip 26 prints it: archive properties before the column header.
const QStringList kSevenZipNew{
    QString(),
    QStringLiteral("7-Zip (a) [64] 26.02 : Copyright (c) 1999-2026 Igor Pavlov : 2026-06-25"),
    QString(),
    QStringLiteral("Scanning the drive for archives:"),
    QStringLiteral("1 file, 5242 bytes (6 KiB)"),
    QString(),
    QStringLiteral("Listing archive: t.7z"),
    QString(),
    QStringLiteral("--"),
    QStringLiteral("Path = t.7z"),
    QStringLiteral("Type = 7z"),
    QStringLiteral("Physical Size = 5242"),
    QString(),
    QStringLiteral("   Date      Time    Attr         Size   Compressed  Name"),
    QStringLiteral("------------------- ----- ------------ ------------  ------------------------"),
    QStringLiteral("2026-12-15 13:15:52 D....            0            0  sub"),
    QStringLiteral("2026-12-15 13:15:52 ....A            0            0  empty"),
    QStringLiteral("2026-12-15 13:15:52 ....A            6         5012  a file.txt"),
    QStringLiteral("2026-12-15 13:15:52 ....A         5000               sub/deep/b.bin"),
    QStringLiteral("------------------- ----- ------------ ------------  ------------------------"),
    QStringLiteral("2026-12-15 13:15:52               5006         5012  3 files, 1 folders"),
};

// The older layout: the rows start at line 7.
const QStringList kSevenZipOld{
    QString(),
    QStringLiteral("7-Zip (A) 4.57  Copyright (c) 1999-2007 Igor Pavlov  2007-12-06"),
    QString(),
    QStringLiteral("Listing archive: t.7z"),
    QString(),
    QStringLiteral("   Date      Time    Attr         Size   Compressed  Name"),
    QStringLiteral("------------------- ----- ------------ ------------  ------------"),
    QStringLiteral("2007-12-01 10:00:00 ....A          100           80  docs\\readme.txt"),
    QStringLiteral("2007-12-01 10:00:00 D....            0            0  docs"),
    QStringLiteral("2007-12-01 10:00:00 ....A         2000         1000  top.bin   "),
    QStringLiteral("------------------- ----- ------------ ------------  ------------"),
    QStringLiteral("                              2100         1080  2 files, 1 folders"),
};

TEST(ConsoleListerSevenZipReader, NewLayoutReadsOnlyTheRowsBetweenTheSeparators) {
    // The "--" and "Path =" property lines come before the column heading. Only the lines between
    // the two long rules are entries.
    const ConsoleListing l = ReadSevenZipListing(kSevenZipNew);
    // The D.... row is a folder and is left out, so four entry lines give three rows.
    ASSERT_EQ(l.rows.size(), 3u);
    EXPECT_EQ(l.rows[0].name, QStringLiteral("empty"));
    EXPECT_EQ(l.rows[0].size, QStringLiteral("0"));
    EXPECT_EQ(l.rows[1].name, QStringLiteral("a file.txt"));
    EXPECT_EQ(l.rows[1].dir, QString());
    EXPECT_EQ(l.rows[1].attr, QStringLiteral("....A"));
    // The list's one date form, with the DOS value to sort by (seconds halved).
    const quint32 dos = quint32(2026 - 1980) << 25 | 12u << 21 | 15u << 16 | 13u << 11 | 15u << 5 | 26u;
    EXPECT_EQ(l.rows[1].dateText, DosDateTimeText(dos));
    EXPECT_EQ(quint32(l.rows[1].dateValue), dos);
    // "empty" packs nothing; "a file.txt" opens a solid block that "sub/deep/b.bin" shares.
    EXPECT_EQ(l.rows[0].ratio, QStringLiteral("0%"));
    EXPECT_EQ(l.rows[1].ratio, QStringLiteral("100%"));
    EXPECT_EQ(l.rows[2].ratio, QStringLiteral("100%"));
    EXPECT_EQ(l.totalSize, QStringLiteral("5006"));
    // The totals line gives 5006 bytes and 5012 packed. That is 100.12%, shown as "100" without a
    // percent sign.
    EXPECT_EQ(l.totalRatio, QStringLiteral("100"));
    EXPECT_EQ(l.rows[2].dir, QStringLiteral("sub/deep/"));
    EXPECT_EQ(l.rows[2].name, QStringLiteral("b.bin"));
    EXPECT_EQ(l.rows[2].size, QStringLiteral("5000"));
    for (const ListedRow& r : l.rows) EXPECT_FALSE(r.name.contains(u'=')) << r.name.toStdString();
    // entryFirst is the index of the first line after the opening rule, the folder row at 15.
    // entryEnd is the index of the closing rule, 19, so the range is half open.
    EXPECT_EQ(l.entryFirst, 15);
    EXPECT_EQ(l.entryEnd, 19);
}

TEST(ConsoleListerSevenZipReader, OldLayoutAndBackslashFolders) {
    const ConsoleListing l = ReadSevenZipListing(kSevenZipOld);
    ASSERT_EQ(l.rows.size(), 2u);
    // Backslashes split folders too, and the "docs" folder row is left out.
    EXPECT_EQ(l.rows[0].dir, QStringLiteral("docs\\"));
    EXPECT_EQ(l.rows[0].name, QStringLiteral("readme.txt"));
    EXPECT_EQ(l.rows[1].name, QStringLiteral("top.bin"));  // trailing blanks removed
    EXPECT_EQ(l.rows[1].size, QStringLiteral("2000"));
}

TEST(ConsoleListerSevenZipReader, SolidBlocksShareTheirRatioAndTotalsComeFromTheLastLine) {
    const QString rule =
        QStringLiteral("------------------- ----- ------------ ------------  ------------------------");
    const QStringList lines{
        QStringLiteral("   Date      Time    Attr         Size   Compressed  Name"),
        rule,
        QStringLiteral("2020-01-02 03:04:05 ....A         1000          300  one"),
        QStringLiteral("2020-01-02 03:04:05 ....A         2000               two"),
        QStringLiteral("2020-01-02 03:04:05 ....A            0               nil"),
        QStringLiteral("1970-01-01 00:00:00 ....A          500          500  old"),
        QStringLiteral("2020-01-02 03:04:05 ....A          100               tail"),
        rule,
        QStringLiteral("2020-01-02 03:04:05               3600          800  5 files"),
    };
    // A packed size opens a block, and each blank one joins the last opened block. A row of size 0
    // shows "0%" although it sits inside the first block.
    const ConsoleListing l = ReadSevenZipListing(lines);
    ASSERT_EQ(l.rows.size(), 5u);
    const QStringList ratios{l.rows[0].ratio, l.rows[1].ratio, l.rows[2].ratio, l.rows[3].ratio, l.rows[4].ratio};
    EXPECT_EQ(ratios, (QStringList{"10%", "10%", "0%", "83%", "83%"}));  // 300/3000, 500/600
    EXPECT_EQ(l.totalSize, QStringLiteral("3600"));
    // The totals line gives 800 packed of 3600 bytes, which is 22.2%, shown as "22".
    EXPECT_EQ(l.totalRatio, QStringLiteral("22"));
    // A date before the DOS years keeps its text form but no value to sort by.
    EXPECT_EQ(l.rows[3].dateValue, 0.0);
    // 1970 lies outside the DOS years, so the text is the locale's form of the date rather than
    // the raw digits.
    EXPECT_NE(l.rows[3].dateText, QStringLiteral("1970-01-01 00:00:00"));
    EXPECT_EQ(l.rows[0].dateText, l.rows[1].dateText);
    // Without the totals line the rows are counted.
    const ConsoleListing cut = ReadSevenZipListing(lines.mid(0, 7));
    EXPECT_EQ(cut.totalSize, QStringLiteral("3600"));
    EXPECT_EQ(cut.totalRatio, QStringLiteral("22"));
}

TEST(ConsoleListerSevenZipReader, SeparatorIsTheColumnRuleOnly) {
    // The full column rule counts as a separator. Its name column has three dashes here against 24
    // in the listings above.
    EXPECT_TRUE(IsSevenZipSeparator(QStringLiteral("------------------- ----- ------------ ------------  ---")));
    // A short run of dashes, the properties' "--" line and a row ending in dashes are not
    // separators.
    EXPECT_FALSE(IsSevenZipSeparator(QStringLiteral("--")));
    EXPECT_FALSE(IsSevenZipSeparator(QStringLiteral("----------")));
    EXPECT_FALSE(IsSevenZipSeparator(QStringLiteral("2026-12-15 13:15:52 ....A  ---------------------")));
}

// A 7-Zip row from its columns, as 7za lays them out (sizes right-aligned in 12 characters).
static QString SevenZipRow(const QString& date, const QString& attr, const QString& size, const QString& packed,
                    const QString& path) {
    // An empty packed size becomes twelve blanks, which is how a row joins the block above it.
    return date + u' ' + attr + u' ' + size.rightJustified(12) + u' ' + packed.rightJustified(12) +
           QStringLiteral("  ") + path;
}

// The columns are character positions of the line as text: a character of several bytes before
// the name moves no column, and names of any script keep their folders.
TEST(ConsoleListerSevenZipReader, ColumnsCountCharactersNotBytes) {
    // The name column's rule is only three dashes wide, yet the names run longer and are read in
    // full.
    const QString rule = QStringLiteral("------------------- ----- ------------ ------------  ---");
    const ConsoleListing l = ReadSevenZipListing({
        rule,
        SevenZipRow(QStringLiteral("2026-12-15 13:15:5é"), QStringLiteral("....A"), QStringLiteral("6"),
                    QStringLiteral("6"), QStringLiteral("über/straße.txt")),
        // Outside the basic plane a character is two of the text's units, as the columns count them.
        SevenZipRow(QStringLiteral("2026-12-15 13:15:52"), QStringLiteral("...😀"), QStringLiteral("7"), QString(),
                    QStringLiteral("日本/ファイル😀.bin")),
        SevenZipRow(QStringLiteral("2026-12-15 13:15:52"), QStringLiteral("....A"), QStringLiteral("1234567"),
                    QStringLiteral("1"), QStringLiteral("dir\\€uro.txt")),
        rule,
    });
    ASSERT_EQ(l.rows.size(), 3u);
    EXPECT_EQ(l.rows[0].dir, QStringLiteral("über/"));
    EXPECT_EQ(l.rows[0].name, QStringLiteral("straße.txt"));
    EXPECT_EQ(l.rows[0].attr, QStringLiteral("....A"));
    EXPECT_EQ(l.rows[0].size, QStringLiteral("6"));
    EXPECT_EQ(l.rows[0].dateText, QStringLiteral("2026-12-15 13:15:5é"));  // not a date: as it stands
    // A date that does not parse has no value to sort by.
    EXPECT_EQ(l.rows[0].dateValue, 0.0);
    EXPECT_EQ(l.rows[1].attr, QStringLiteral("...😀"));
    EXPECT_EQ(l.rows[1].size, QStringLiteral("7"));
    EXPECT_EQ(l.rows[1].dir, QStringLiteral("日本/"));
    EXPECT_EQ(l.rows[1].name, QStringLiteral("ファイル😀.bin"));
    EXPECT_NE(l.rows[1].dateValue, 0.0);
    // Rows 0 and 1 are one block: 6 packed of 13.
    EXPECT_EQ(l.rows[0].ratio, QStringLiteral("46%"));
    EXPECT_EQ(l.rows[1].ratio, QStringLiteral("46%"));
    EXPECT_EQ(l.rows[2].size, QStringLiteral("1234567"));
    // 1 packed of 1234567 is under a thousandth of a percent, which rounds to "0%".
    EXPECT_EQ(l.rows[2].ratio, QStringLiteral("0%"));
    EXPECT_EQ(l.rows[2].dir, QStringLiteral("dir\\"));
    EXPECT_EQ(l.rows[2].name, QStringLiteral("€uro.txt"));
    // No totals line follows the rule, so the total is the sum 6 + 7 + 1234567.
    EXPECT_EQ(l.totalSize, QStringLiteral("1234580"));
}

// Dates read from the digits agree with the general reading of "yyyy-MM-dd HH:mm:ss": the DOS
// years give the list's one form and a value to sort by, other years the locale's form and no
// value, and anything that is no date stays as it stands.
TEST(ConsoleListerSevenZipReader, DatesAgreeWithTheGeneralReading) {
    const QString rule = QStringLiteral("------------------- ----- ------------ ------------  ---");
    const QStringList dates{
        QStringLiteral("1980-01-01 00:00:00"), QStringLiteral("2107-12-31 23:59:59"),
        QStringLiteral("2024-02-29 12:34:57"), QStringLiteral("1979-12-31 23:59:59"),
        QStringLiteral("2108-01-01 00:00:00"), QStringLiteral("2023-02-29 10:00:00"),
        QStringLiteral("2026-12-15 24:00:00"), QStringLiteral("2026-12-15 13:60:00"),
        QStringLiteral("2026-13-15 13:15:52"), QStringLiteral("2026-1-15 13:15:52 "),
        QStringLiteral("2026/12/15 13:15:52"), QStringLiteral("                   "),
    };
    QStringList lines{rule};
    // Each date is followed by the same attributes, sizes 1 and 1 and the name "f", so only the
    // date column differs between rows. Every date text is 19 characters, and the one with a
    // one-digit month is padded with a blank.
    for (const QString& d : dates) lines << d + QStringLiteral(" ....A            1            1  f");
    lines << rule;
    const ConsoleListing l = ReadSevenZipListing(lines);
    ASSERT_EQ(l.rows.size(), std::size_t(dates.size()));
    for (qsizetype i = 0; i < dates.size(); ++i) {
        const QString& raw = dates[i];
        SCOPED_TRACE(dates[i].toStdString());
        QString text = raw;
        quint32 value = 0;
        // The expected text and value come from Qt's own parse of the raw date. The reader must
        // therefore accept and refuse the same dates that QDateTime::fromString does.
        const QDateTime when = QDateTime::fromString(raw, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (when.isValid()) {
            const QDate d = when.date();
            const QTime t = when.time();
            // The year takes the top seven bits, so only offsets 0 to 127 from 1980 fit. 2107 is
            // the last year with a value, and 1979 and 2108 fall back to the locale form.
            if (d.year() >= 1980 && d.year() <= 2107) {
                value = quint32(d.year() - 1980) << 25 | quint32(d.month()) << 21 | quint32(d.day()) << 16 |
                        quint32(t.hour()) << 11 | quint32(t.minute()) << 5 | quint32(t.second() / 2);
                text = DosDateTimeText(value);
            } else {
                // Valid dates outside those years show the locale's short date and short time
                // joined by two blanks. Invalid ones keep their raw text and value 0: February 29
                // in a non-leap year, hour 24, minute 60, month 13, a one-digit month, slashes or
                // blanks.
                text = QLocale().toString(d, QLocale::ShortFormat) + QStringLiteral("  ") +
                       QLocale().toString(t, QLocale::ShortFormat);
            }
        }
        EXPECT_EQ(l.rows[std::size_t(i)].dateText, text);
        EXPECT_EQ(quint32(l.rows[std::size_t(i)].dateValue), value);
    }
    // The earliest DOS moment still has a nonzero value, because month and day are at least 1.
    EXPECT_NE(l.rows[0].dateValue, 0.0);  // the table holds both kinds
    EXPECT_EQ(l.rows[3].dateValue, 0.0);
}

// Whatever the output, the readers stay inside the captured lines and give a bounded result.
TEST(ConsoleListerReaders, HostileAndTruncatedOutput) {
    QString binary;
    // These are four thousand characters whose codes cycle within 1 to 0x2FF, so none is the zero
    // character.
    for (int i = 0; i < 4000; ++i) binary += QChar(char16_t((i * 7919) % 0x2FF + 1));
    const QString huge(100000, u'x');
    const QString rule = QStringLiteral("------------------- ----- ------------ ------------  ---");
    // The cases put the pieces the readers look for, such as "Analyzing", "Name", the rule and
    // bars, in the wrong places, at the very end, or beside huge and binary text.
    const std::vector<std::pair<const char*, QStringList>> cases = {
        {"nothing", {}},
        {"one empty line", {QString()}},
        {"markers only", {QStringLiteral("Analyzing Name"), rule}},
        {"marker last", {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("Analyzing Name")}},
        {"marker first", {QStringLiteral("Analyzing Name -"), QString(), QString(), QString()}},
        {"folder header missing",
         {QStringLiteral("Analyzing"), QString(), QString(), QString(), QString(), QString(), QString(), QString(),
          QString(), QString()}},
        {"separator without end",
         {rule, QStringLiteral("2026-12-15 13:15:52 ....A            6            6  cut.txt")}},
        {"huge lines",
         {huge, QStringLiteral("Analyzing Name ") + huge, rule + huge, huge + QStringLiteral("|") + huge, huge, huge,
          huge, huge}},
        {"binary",
         {binary, binary + QStringLiteral("Analyzing"), binary, QStringLiteral("Name") + binary, binary, binary, binary,
          binary}},
        {"chapter number overflow", {QStringLiteral("Chapters: 1-99999999999999"), QStringLiteral("Analyzing")}},
    };
    for (const auto& [what, lines] : cases) {
        SCOPED_TRACE(what);
        const JarListing j = ReadJarListing(lines, {});
        const ConsoleListing r = ReadRkiveListing(lines);
        const ConsoleListing h = ReadHkiListing(lines);
        const ConsoleListing s = ReadSevenZipListing(lines);
        // JarListing is passed as its ConsoleListing base so the four results share one check: no
        // more rows than lines, and an entry end inside the lines.
        for (const ConsoleListing* l : {static_cast<const ConsoleListing*>(&j), &r, &h, &s}) {
            EXPECT_LE(l->rows.size(), std::size_t(lines.size()));
            EXPECT_LE(l->entryEnd, lines.size());
        }
    }
    // A rule followed by a row with no closing rule still gives that row.
    EXPECT_EQ(
        ReadSevenZipListing({rule, QStringLiteral("2026-12-15 13:15:52 ....A            6            6  cut.txt")})
            .rows.size(),
        1u);
    // An empty capture and a capture without the marker both report markerFound false.
    EXPECT_FALSE(ReadJarListing({}, {}).markerFound);
    EXPECT_FALSE(ReadRkiveListing({QStringLiteral("no marker")}).markerFound);
}

TEST(ConsoleListerText, CharacterRanges) {
    // Chars takes 1-based positions with both ends included, so 2 to 4 of "abcdef" is "bcd". An
    // end past the text is clipped, and a start past it or an end before the start gives an empty
    // text.
    EXPECT_EQ(Chars(QStringLiteral("abcdef"), 2, 4), QStringLiteral("bcd"));
    EXPECT_EQ(Chars(QStringLiteral("abc"), 2, 40), QStringLiteral("bc"));
    EXPECT_EQ(Chars(QStringLiteral("abc"), 5, 9), QString());
    EXPECT_EQ(Chars(QStringLiteral("abc"), 3, 1), QString());
    // CharsFrom from 0 gives the whole text.
    EXPECT_EQ(CharsFrom(QStringLiteral("abc"), 0), QStringLiteral("abc"));
}

TEST(ConsoleListerCommands, ListCommandLines) {
    // Each case holds the archive kind, the password, whether the envelope test is skipped, the
    // expected arguments with the program first, and the command text shown.
    struct Case {
        TArchiveKind kind;
        const char* password;
        bool skip;
        QStringList args;
        const char* shown;
    };
    // The path has blanks, to show where the shown command quotes it.
    const QString r = QStringLiteral("/home/u/my files/a b.x");
    // The password goes in as one argument joined to its switch ("-g" for JAR, "-P" for Rkive) and
    // is shown as "***". The shown text quotes the path for JAR, HKI and 7-Zip but not for Rkive.
    // A skipped envelope test adds "-he" after the path, with a trailing blank in the shown text.
    const std::vector<Case> cases = {
        {akJar, "", false, {"/p/jar32", "l", "-jb1-", r}, "/p/jar32 l -jb1- \"/home/u/my files/a b.x\""},
        {akJar,
         "se cret",
         false,
         {"/p/jar32", "l", "-jb1-", "-gse cret", r},
         "/p/jar32 l -jb1- -g*** \"/home/u/my files/a b.x\""},
        {akJar, "", true, {"/p/jar32", "l", "-jb1-", r, "-he"}, "/p/jar32 l -jb1- \"/home/u/my files/a b.x\" -he "},
        {akRkive, "", false, {"/p/rkive", "-v", "-y", r}, "/p/rkive -v -y /home/u/my files/a b.x"},
        {akRkive, "pw", false, {"/p/rkive", "-v", "-y", "-Ppw", r}, "/p/rkive -v -y -P*** /home/u/my files/a b.x"},
        {akHki, "pw", false, {"/p/unhki", "l", r}, "/p/unhki l \"/home/u/my files/a b.x\""},
        {akSevenZip, "pw", false, {"/p/7za", "l", r}, "/p/7za l \"/home/u/my files/a b.x\""},
    };
    for (const Case& c : cases) {
        ListCommandInput in;
        in.kind = c.kind;
        // The program is the first expected argument, and cmd.arguments includes it.
        in.program = c.args.front();
        in.archivePath = r;
        // HKI and 7-Zip never carry the password, whatever is passed.
        in.password = (c.kind == akJar || c.kind == akRkive) ? QString::fromUtf8(c.password) : QString();
        in.skipEnvelopeTest = c.skip;
        const ListCommand cmd = BuildListCommand(in);
        EXPECT_EQ(cmd.arguments, c.args);
        EXPECT_EQ(cmd.shownCommand, QString::fromUtf8(c.shown));
    }
    // An archive path beginning with "-" is passed as "./-rf.hki", so it no longer begins with a
    // dash.
    ListCommandInput dash;
    dash.kind = akHki;
    dash.program = QStringLiteral("/p/unhki");
    dash.archivePath = QStringLiteral("-rf.hki");
    EXPECT_EQ(BuildListCommand(dash).arguments.last(), QStringLiteral("./-rf.hki"));
}

}  // namespace
