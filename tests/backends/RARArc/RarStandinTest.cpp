// Pieces of Pellora's own RAR library that are easiest to check on their own.
#include <gtest/gtest.h>

#include "RarText.h"
#include "RarVolumeName.h"

using namespace plr_unrar;

TEST(RarVolumeNames, NextVolumeFollowsBothNamingSchemes) {
    struct Case {
        const char* path;
        bool newNaming;
        const char* next;
    } cases[] = {
        {"/a/set.part1.rar", true, "/a/set.part2.rar"},
        {"/a/set.part09.rar", true, "/a/set.part10.rar"},
        {"/a/set.part0099.rar", true, "/a/set.part0100.rar"},
        {"/a/set.part9.rar", true, "/a/set.part10.rar"},
        {"/a1/set.rar", true, "/a1/set.r00"},  // no digits in the file name: old scheme
        {"/a/set.rar", false, "/a/set.r00"},
        {"/a/SET.RAR", false, "/a/SET.R00"},
        {"/a/set.r00", false, "/a/set.r01"},
        {"/a/set.r09", false, "/a/set.r10"},
        {"/a/set.r99", false, "/a/set.s00"},
        {"/a/v2.1/set.rar", false, "/a/v2.1/set.r00"},
    };
    for (const Case& c : cases) EXPECT_EQ(NextVolumeName(c.path, c.newNaming), c.next) << c.path;
}

TEST(RarNames, UnicodeNamesOfTheOldFormatDecode) {
    // "тест.txt" as the old format stores it: a plain part, a zero, then the compact form
    // (high byte 0x04, flag byte 0x55 = four one-byte characters in the 0x04xx page, ...).
    const std::uint8_t stored[] = {0xE2, 0xA5, 0xE1, 0xE2, '.',  't',  'x', 't', 0x00, 0x04,
                                   0x55, 0x42, 0x35, 0x41, 0x42, 0x00, '.', 't', 'x',  't'};
    EXPECT_EQ(DecodeRar4UnicodeName(stored, sizeof stored, 8), L"тест.txt");
}

TEST(RarNames, SurrogatePairsOfTheOldFormatAreOneCharacter) {
    // U+1D400 stored as the two UTF-16 units D835 DC00 (flag 2 each), then ".a" (flag 0 each).
    const std::uint8_t stored[] = {'x', 0x00, 0x00, 0xA0, 0x35, 0xD8, 0x00, 0xDC, '.', 'a'};
    const std::wstring name = DecodeRar4UnicodeName(stored, sizeof stored, 1);
    EXPECT_EQ(name, L"\U0001D400.a");
    EXPECT_EQ(Utf8Encode(name), "\xF0\x9D\x90\x80.a");
    // A unit of a pair on its own is no character: it becomes the replacement character.
    EXPECT_EQ(Utf8Encode(std::wstring(1, wchar_t(0xD835))), "\xEF\xBF\xBD");
}

TEST(RarNames, Utf8CheckRejectsBrokenSequences) {
    std::wstring out;
    EXPECT_TRUE(
        Utf8Decode("stra\xC3\x9F"
                   "e",
                   out));
    EXPECT_EQ(out, L"straße");
    EXPECT_FALSE(Utf8Decode("\x94", out));      // a lone DOS "ö"
    EXPECT_FALSE(Utf8Decode("\xC3", out));      // cut short
    EXPECT_FALSE(Utf8Decode("\xC0\xAF", out));  // overlong "/"
    EXPECT_EQ(WideFromBytes("\x94"), L"\x94");
}

TEST(RarNames, DosTimeHoldsLocalTimeFields) {
    std::tm t{};
    t.tm_year = 2011 - 1900;
    t.tm_mon = 5;
    t.tm_mday = 23;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 58;
    t.tm_isdst = -1;
    const std::uint32_t dos = DosTimeFromUnix(std::mktime(&t));
    EXPECT_EQ(dos >> 25, 31u);
    EXPECT_EQ((dos >> 21) & 0xF, 6u);
    EXPECT_EQ((dos >> 16) & 0x1F, 23u);
    EXPECT_EQ((dos >> 11) & 0x1F, 14u);
    EXPECT_EQ((dos >> 5) & 0x3F, 7u);
    EXPECT_EQ(dos & 0x1F, 29u);
    EXPECT_EQ(DosTimeFromUnix(0) >> 25, 0u);  // before 1980: the earliest DOS date
}

TEST(RarNames, WideCommentsBecomeUtf8) {
    const std::string wide("T\0e\0s\0t\0 \0\xE4\0\0\0", 14);
    EXPECT_EQ(NarrowComment(wide), "Test \xC3\xA4");
    EXPECT_EQ(NarrowComment(std::string("plain text\0", 11)), "plain text");
    EXPECT_EQ(NarrowComment("odd"), "odd");
}
