// The archive-name codec: code page bytes with known characters, the UTF-8 rule, and the
// exact OEM 850 <-> ANSI 1252 letter pairs.
#include <gtest/gtest.h>

#include "platform/namecodec/NameCodec.h"

using namespace pellora::namecodec;

TEST(NameCodec, BytesOfEachPage) {
    struct Case {
        CodePage page;
        unsigned char byte;
        char16_t expected;
    } cases[] = {
        {CodePage::Cp437, 0x41, u'A'},    {CodePage::Cp437, 0x81, 0x00FC},   // ü
        {CodePage::Cp437, 0x8E, 0x00C4},                                     // Ä
        {CodePage::Cp437, 0x9B, 0x00A2},                                     // ¢
        {CodePage::Cp437, 0x9E, 0x20A7},                                     // peseta sign
        {CodePage::Cp437, 0xC9, 0x2554},                                     // box drawing
        {CodePage::Cp437, 0xE1, 0x00DF},                                     // ß
        {CodePage::Cp437, 0xFF, 0x00A0},                                     // no-break space
        {CodePage::Cp850, 0x81, 0x00FC},                                     // ü
        {CodePage::Cp850, 0x9B, 0x00F8},                                     // ø, where 437 has ¢
        {CodePage::Cp850, 0x9D, 0x00D8},                                     // Ø
        {CodePage::Cp850, 0x9E, 0x00D7},                                     // ×
        {CodePage::Cp850, 0xB5, 0x00C1},                                     // Á
        {CodePage::Cp850, 0xD5, 0x0131},                                     // dotless i
        {CodePage::Cp850, 0xE1, 0x00DF},                                     // ß
        {CodePage::Cp850, 0xF2, 0x2017},                                     // double low line
        {CodePage::Cp1252, 0x80, 0x20AC},                                    // €
        {CodePage::Cp1252, 0x81, 0x0081},                                    // unassigned: keeps its C1 code
        {CodePage::Cp1252, 0x8A, 0x0160},                                    // Š
        {CodePage::Cp1252, 0x9D, 0x009D}, {CodePage::Cp1252, 0x9F, 0x0178},  // Ÿ
        {CodePage::Cp1252, 0xA0, 0x00A0}, {CodePage::Cp1252, 0xE4, 0x00E4},  // ä
        {CodePage::Latin1, 0x80, 0x0080}, {CodePage::Latin1, 0xFC, 0x00FC},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(ByteToUnicode(c.page, c.byte)), int(c.expected)) << int(c.page) << " " << int(c.byte);
}

TEST(NameCodec, NamesAreUtf8WhenValidElseThePage) {
    struct Case {
        std::string bytes;
        CodePage fallback;
        std::string utf8;
    } cases[] = {
        {"plain/name.txt", CodePage::Cp437, "plain/name.txt"},
        {"\xC3\x9C"
         "bersicht.txt",
         CodePage::Cp437,
         "\xC3\x9C"
         "bersicht.txt"},  // Ü as Unix tools store it
        {"\x9A"
         "bersicht.txt",
         CodePage::Cp437,
         "\xC3\x9C"
         "bersicht.txt"},  // Ü as DOS tools store it
        {"\x9A"
         "bersicht.txt",
         CodePage::Cp850,
         "\xC3\x9C"
         "bersicht.txt"},
        {"\xDC"
         "bersicht.txt",
         CodePage::Cp1252,
         "\xC3\x9C"
         "bersicht.txt"},  // Ü as Windows stores it
        {"\xE4\x80.txt", CodePage::Cp1252, "\xC3\xA4\xE2\x82\xAC.txt"},
        {"\xC3", CodePage::Cp437, "\xE2\x94\x9C"},  // a lone lead byte
        {"\x9B", CodePage::Cp850, "\xC3\xB8"},
        {"\x80", CodePage::Latin1, "\xC2\x80"},
        {"", CodePage::Cp850, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ArchiveNameToUtf8(c.bytes, c.fallback), c.utf8) << c.bytes;
    EXPECT_EQ(ToUtf8("\xC3\x9C", CodePage::Cp1252), "\xC3\x83\xC5\x93");  // the page even for valid UTF-8
}

TEST(NameCodec, Utf8Validity) {
    for (const char* good : {"", "abc", "\xC3\xA4", "\xE4\xB8\x96\xE7\x95\x8C", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD"})
        EXPECT_TRUE(IsValidUtf8(good)) << good;
    for (const char* bad : {"\xC3", "\xC0\xAF", "\xC1\xBF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\xF5\x80\x80\x80", "\x80", "\xE4\xB8", "a\xFF"})
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
    EXPECT_TRUE(IsAscii("abc/def"));
    EXPECT_FALSE(IsAscii("ab\x80"));
}

TEST(NameCodec, OemAnsiLettersAreExactPairs) {
    struct Pair {
        unsigned char oem, ansi;
    } pairs[] = {{0x8E, 0xC4}, {0x99, 0xD6}, {0x9A, 0xDC}, {0xE1, 0xDF}, {0x84, 0xE4}, {0x94, 0xF6}, {0x81, 0xFC}};
    for (const Pair& p : pairs) {
        EXPECT_EQ(OemLetterToAnsi(p.oem), p.ansi);
        EXPECT_EQ(AnsiLetterToOem(p.ansi), p.oem);
        // The same letter in both pages.
        EXPECT_EQ(ByteToUnicode(CodePage::Cp850, p.oem), ByteToUnicode(CodePage::Cp1252, p.ansi));
    }
    // Every other byte stays as it is, both ways.
    int toAnsi = 0, toOem = 0;
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        if (OemLetterToAnsi(byte) != byte) ++toAnsi;
        if (AnsiLetterToOem(byte) != byte) ++toOem;
    }
    EXPECT_EQ(toAnsi, 7);
    EXPECT_EQ(toOem, 7);
    EXPECT_EQ(OemLettersToAnsi("M\x81nchen \x8E\x99\x9A\xE1 x\x80"), "M\xFCnchen \xC4\xD6\xDC\xDF x\x80");
}
