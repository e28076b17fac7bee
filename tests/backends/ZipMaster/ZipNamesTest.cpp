/*
 * Tests the zip name helpers. DecodeCp437 and DecodeZipText turn stored name bytes into text, and
 * SafeRelativeComponents splits a name into path parts and refuses names that would escape the
 * target folder. TSpecMatcher matches file specs against names after NormalizeEntryName, and
 * EntryFolderPart and EntryFileNamePart split a name at its last slash. Most checks are tables of
 * cases, with the case streamed into the failure message.
 */
#include <gtest/gtest.h>

#include "ZipNames.h"

using namespace pellora;

TEST(ZipNames, Cp437HighBytesFollowTheCodePage) {
    struct Case {
        const char* bytes;
        const char* utf8;
    } cases[] = {
        {"\x81", "\xC3\xBC"},      // ü
        {"\x94", "\xC3\xB6"},      // ö
        {"\x8E", "\xC3\x84"},      // Ä
        {"\xE1", "\xC3\x9F"},      // ß
        {"\x9E", "\xE2\x82\xA7"},  // peseta sign
        {"\xC9", "\xE2\x95\x94"},  // box drawing
        {"\xFF", "\xC2\xA0"},      // no-break space
        {"a/b.txt", "a/b.txt"},
    };
    // The last case shows that ASCII, including the slash, passes through unchanged.
    for (const Case& c : cases) EXPECT_EQ(DecodeCp437(c.bytes), QString::fromUtf8(c.utf8)) << c.utf8;
}

TEST(ZipNames, DecodingPrefersUtf8WhenFlaggedOrValid) {
    // "Ü" in UTF-8 without the flag (as Unix tools write it) stays "Ü".
    EXPECT_EQ(DecodeZipText("\xC3\x9C"
                            "bersicht.txt",
                            false),
              QString::fromUtf8("\xC3\x9C"
                                "bersicht.txt"));
    // The same letter as a DOS tool stores it (0x9A) is CP437.
    EXPECT_EQ(DecodeZipText("\x9A"
                            "bersicht.txt",
                            false),
              QString::fromUtf8("\xC3\x9C"
                                "bersicht.txt"));
    // Malformed UTF-8 (a lone lead byte, an overlong form) is CP437, not replacement characters.
    EXPECT_FALSE(IsValidUtf8("\xC3"));
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));
    // A well-formed multi-byte sequence is accepted.
    EXPECT_TRUE(IsValidUtf8("\xE4\xB8\x96\xE7\x95\x8C"));
    // A lone lead byte fails validation, so the whole name falls back to CP437 and becomes a
    // single character.
    EXPECT_EQ(DecodeZipText("\xC3", false), QString::fromUtf8("\xE2\x94\x9C"));
}

TEST(ZipNames, SafeComponentsRejectEscapes) {
    struct Case {
        const char* name;
        bool safe;
        const char* joined;
    } cases[] = {
        {"a/b/c.txt", true, "a/b/c.txt"}, {"a\\b\\c.txt", true, "a/b/c.txt"}, {"./a//b.txt", true, "a/b.txt"},
        {"../evil.txt", false, ""},       {"a/../../evil.txt", false, ""},    {"a/..", false, ""},
        {"/etc/passwd", false, ""},       {"\\windows\\evil.txt", false, ""}, {"C:\\evil.txt", false, ""},
        {"c:evil.txt", false, ""},        {"..\\evil.txt", false, ""},        {"", false, ""},
        {"..a/b..", true, "..a/b.."},
    };
    // Either separator splits a name, and "." and empty parts are dropped. Any "..", a leading
    // separator, a drive letter and an empty name are refused, while a part that only contains
    // dots, such as "..a", is kept.
    for (const Case& c : cases) {
        QStringList parts;
        EXPECT_EQ(SafeRelativeComponents(QString::fromUtf8(c.name), parts), c.safe) << c.name;
        // Parts are only compared for accepted names; refused ones leave parts unchecked.
        if (c.safe) EXPECT_EQ(parts.join(QLatin1Char('/')), QString::fromUtf8(c.joined)) << c.name;
    }
}

TEST(ZipNames, SpecsMatchListNamesWithEitherSeparator) {
    struct Case {
        const char* spec;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "docs/b.txt", true},
        {"*.*", "README", true},
        {"\\a.txt", "a.txt", true},
        {"docs\\b.txt", "docs/b.txt", true},
        {"docs\\b.txt", "docs/bb.txt", false},
        {"*.txt", "docs/b.txt", true},
        {"*.txt", "docs/b.bin", false},
        {"docs/?.txt", "docs/b.txt", true},
        {"docs/?.txt", "docs/bc.txt", false},
        {"b.txt", "docs/b.txt", false},
    };
    for (const Case& c : cases) {
        // One matcher per spec. "*.*" also matches a name without a dot, and a wildcard spec
        // matches in subfolders. A spec with no wildcard or folder has to equal the whole path, so
        // "b.txt" misses docs/b.txt.
        const TSpecMatcher matcher(QStringList{QString::fromUtf8(c.spec)});
        EXPECT_EQ(matcher.Matches(NormalizeEntryName(QString::fromUtf8(c.name))), c.match) << c.spec << " " << c.name;
    }
    // An empty spec list means every entry.
    EXPECT_TRUE(TSpecMatcher(QStringList{}).All());
}

TEST(ZipNames, FolderAndFilePartsSplitAtTheLastSeparator) {
    EXPECT_EQ(EntryFileNamePart(QStringLiteral("docs/sub/b.txt")), QStringLiteral("b.txt"));
    EXPECT_EQ(EntryFolderPart(QStringLiteral("docs/sub/b.txt")), QStringLiteral("docs/sub/"));
    EXPECT_EQ(EntryFolderPart(QStringLiteral("b.txt")), QString());
    // A folder entry has an empty file-name part.
    EXPECT_EQ(EntryFileNamePart(QStringLiteral("docs/")), QString());
}
