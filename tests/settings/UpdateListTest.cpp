/*
 * Table-driven tests for ParseUpdateList, ParseDigest and IsPlainFileName. Each ListCase goes to
 * ParseUpdateList with OwnBanner() as the running program's banner. A refused list must come with
 * a reason in `why`; an accepted one is compared on newVersion, files and news. Together the cases
 * pin down the list grammar: a banner line, file names up to a line holding only @, and news after
 * it. They also fix the limits on the length of one line and of the whole list.
 */
#include <gtest/gtest.h>

#include "support/QStringPrinter.h"

#include "settings/UpdateList.h"

using namespace pellora;

namespace {

// One expected reading of an update list. `what` labels failures and, through PrintTo, the
// parameter in GoogleTest's output. `files` and `news` are only compared when `valid` is true.
struct ListCase {
    const char* what;
    QByteArray data;
    bool valid;
    bool newVersion;
    QStringList files;
    QString news;
};

// Without this overload GoogleTest would print the raw bytes of the struct when a case fails.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.what; }

class UpdateListCases : public ::testing::TestWithParam<ListCase> {};

// 4097 bytes, one more than 4096, so this single line is just over the line limit that the "a line
// over 4 KB" case expects to be refused.
const QByteArray kLongLine(4097, 'x');

// The first case matches OwnBanner() exactly, two trailing blanks included, so newVersion is false
// and the listed file and news are ignored. The second drops the blanks and counts as another
// version. The last case is 16 + 6 × 180,000 = 1,080,016 bytes, just over 1 MB (1,048,576). Test
// names come from the index because the `what` texts contain blanks and colons, which are not
// allowed in GoogleTest names.
INSTANTIATE_TEST_SUITE_P(
    Lists, UpdateListCases,
    ::testing::Values(
        ListCase{
            "own banner: nothing else is read", "Pellora v1.94  \r\nnew.tar.gz\r\n@\r\nnews\r\n", true, false, {}, ""},
        ListCase{"banner without its two blanks is another version",
                 "Pellora v1.94\r\na.zip\r\n",
                 true,
                 true,
                 {"a.zip"},
                 ""},
        ListCase{"files up to @, news after it unchanged",
                 "Pellora v1.95  \r\npellora-1.95.tar.gz\r\npellora-1.95.deb\r\n@\r\nFaster listing.\r\n  Indented "
                 "line\r\n\r\nEnd",
                 true,
                 true,
                 {"pellora-1.95.tar.gz", "pellora-1.95.deb"},
                 "Faster listing.\n  Indented line\n\nEnd"},
        ListCase{"no @: every line is a file, no news", "Pellora v2.00  \na\nb\n", true, true, {"a", "b"}, ""},
        ListCase{"names that leave the folder are left out",
                 "Pellora v2.00  \n../evil\n/etc/passwd\nsub/file\n..\n\nok.zip\nback\\slash\n@\n",
                 true,
                 true,
                 {"ok.zip"},
                 ""},
        ListCase{"8-bit text that is not UTF-8 is read as Latin-1",
                 "Pellora v2.00  \n\xe4nderung.zip\n",
                 true,
                 true,
                 {QString::fromUtf8("\xc3\xa4nderung.zip")},
                 ""},
        ListCase{"empty list", "", false, false, {}, ""},
        ListCase{"a line over 4 KB", "Pellora v2.00  \n" + kLongLine + "\n", false, false, {}, ""},
        ListCase{"a list over 1 MB of short lines",
                 "Pellora v2.00  \n" + QByteArray("a.zip\n").repeated(180000),
                 false,
                 false,
                 {},
                 ""}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace

TEST_P(UpdateListCases, ReadsAsDefined) {
    const ListCase& c = GetParam();
    QString why;
    // Passing OwnBanner() is what makes a list with the program's own banner report no new
    // version.
    const auto list = ParseUpdateList(c.data, OwnBanner(), &why);
    ASSERT_EQ(list.has_value(), c.valid) << c.what;
    if (!list) {
        // On refusal the reason is the only output, so it must not be empty.
        EXPECT_FALSE(why.isEmpty()) << c.what;
        return;
    }
    EXPECT_EQ(list->newVersion, c.newVersion) << c.what;
    EXPECT_EQ(list->files, c.files) << c.what;
    EXPECT_EQ(list->news, c.news) << c.what;
}

// The banner cases above use this exact text. A change to the version or to the trailing blanks
// has to be copied into them.
TEST(UpdateList, OwnBannerHasTwoTrailingBlanks) { EXPECT_EQ(OwnBanner(), "Pellora v1.94  "); }

// Accepted forms are 64 hex digits in either case, with surrounding blanks, a line end, or two
// blanks and a file name. Refused forms are 63 digits, a non-hex digit, 65 digits, a character
// stuck to the digits, empty text, a prefix, and text of 64 + 8 + 5000 = 5072 bytes.
TEST(UpdateDigest, AcceptsOnly64HexDigitsWithAnOptionalName) {
    const QByteArray hex = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    const QByteArray raw = QByteArray::fromHex(hex);
    struct Case {
        QByteArray text;
        bool valid;
    } cases[] = {
        {hex, true},
        {hex + "\n", true},
        {hex + "  pellora-1.95.tar.gz\n", true},
        {hex.toUpper() + "\r\n", true},
        {"  " + hex + "  ", true},
        {hex.left(63), false},
        {hex.left(63) + "g", false},
        {hex + "0", false},
        {hex + "x name", false},
        {"", false},
        {"sha256:" + hex, false},
        {hex + "  name\n" + QByteArray(5000, 'a'), false},
    };
    for (const Case& c : cases) {
        const auto digest = ParseDigest(c.text);
        ASSERT_EQ(digest.has_value(), c.valid) << c.text.toStdString();
        // Every accepted form decodes to the same 32 raw bytes, so letter case and the text around
        // the digits never change the digest.
        if (digest) EXPECT_EQ(*digest, raw);
    }
}

// Blanks, a leading dot and a double dot inside a name are allowed. Empty, "." and "..", either
// slash and control characters are refused.
TEST(UpdateList, PlainFileNames) {
    for (const char* good : {"a.zip", "pellora 1.95.tar.gz", ".hidden", "x..y"})
        EXPECT_TRUE(IsPlainFileName(good)) << good;
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "tab\there", "bell\x07"})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}
