/*
 * These tests cover the detection of entry folders that step up out of the extraction folder, and
 * the warning built from them. FolderClimbsOut is given folder text only. EntryPathCheck gathers
 * offenders through Check, which returns true for each one. WarningText then builds a single
 * CRLF-separated message that names offenders in listing order and counts any beyond the tenth.
 * Reset empties it.
 */
#include <gtest/gtest.h>

#include "session/EntryPathCheck.h"

using namespace pellora;

TEST(EntryPathCheck, OnlyTheFolderTextIsExamined) {
    struct Case {
        const char* folder;
        const char* name;
        bool warns;
    } cases[] = {
        {"..\\..\\", "evil.exe", true},  {"a/../b/", "x", true}, {"docs\\..\\", "x", true},
        {"my..folder\\", "x", false},    {"v1..2/", "x", false}, {"", "..\\evil", false},
        {"", "../../etc/passwd", false}, {"..", "x", false},  {"a...\\", "x", true},
        {"x/.../", "x", true},
    };
    // In these cases a folder warns only where ".." is directly followed by "/" or "\".
    // "my..folder\" and a bare ".." do not warn, and ".." in the name never does.
    for (const auto& c : cases) EXPECT_EQ(FolderClimbsOut(c.folder), c.warns) << c.folder << c.name;
}

TEST(EntryPathCheck, OneOffenderGivesTheExactWarning) {
    EntryPathCheck check;
    // A clean entry first shows it adds nothing to the warning.
    check.Check("ok\\", "a");
    EXPECT_TRUE(check.Check("..\\..\\", "boot.ini"));
    EXPECT_EQ(check.WarningText(),
              "        !! WARNING !!\r\nTHIS ARCHIVE COULD BE MANIUPULATED !\r\nFILE : ..\\..\\boot.ini\r\n"
              "     !! DO NOT EXTRACT !!");
    // PathWarningText gives exactly the one-offender text the class builds.
    EXPECT_EQ(check.WarningText(), PathWarningText("..\\..\\", "boot.ini"));
}

TEST(EntryPathCheck, ManyOffendersGiveOneWarningNamingTheFirstAndTheCount) {
    EntryPathCheck check;
    // With 5000 offenders, f0 to f9 are named and the rest are counted: 5000 - 10 = 4990.
    for (int i = 0; i < 5000; ++i) check.Check("../", QString("f%1").arg(i));
    EXPECT_EQ(check.OffenderCount(), 5000);
    const QString text = check.WarningText();
    EXPECT_TRUE(text.startsWith("        !! WARNING !!\r\nTHIS ARCHIVE COULD BE MANIUPULATED !\r\nFILE : ../f0\r\n"));
    EXPECT_TRUE(text.contains("FILE : ../f9\r\n"));
    EXPECT_FALSE(text.contains("FILE : ../f10\r\n"));
    EXPECT_TRUE(text.contains("4990 more (5000 entries in all)"));
    EXPECT_TRUE(text.endsWith("\r\n     !! DO NOT EXTRACT !!"));
    // After Reset nothing is pending, so the text is empty.
    check.Reset();
    EXPECT_EQ(check.WarningText(), "");
}

TEST(EntryPathCheck, ThreeOffendersAreNamedInListingOrder) {
    EntryPathCheck check;
    check.Check("../a/", "1");
    check.Check("ok/", "2");
    check.Check("..\\b\\", "3");
    check.Check("../c/", "4");
    const QString text = check.WarningText();
    const int first = text.indexOf("FILE : ../a/1"), second = text.indexOf("FILE : ..\\b\\3"),
              third = text.indexOf("FILE : ../c/4");
    EXPECT_GE(first, 0);
    EXPECT_GT(second, first);
    EXPECT_GT(third, second);
    // With three offenders all are named, so no "more (" line appears.
    EXPECT_FALSE(text.contains("more ("));
}
