/*
 * Checks the text helpers behind message boxes and the entry list: button captions picked from
 * flag bits, kind words, attribute letters, archive flag text, the total packing ratio and DOS
 * date text. Each test feeds fixed inputs and compares exact strings, or loose shapes where the
 * system's date format decides.
 */
#include <gtest/gtest.h>

#include "host/ArchiveSession.h"
#include "host/UserInterface.h"

using namespace pellora;

TEST(MessageBox, ButtonsFromBits) {
    struct Case {
        unsigned bits;
        QStringList captions;
        // Index of the help caption within captions, or -1 when there is none.
        int help;
    } cases[] = {
        {mbOK, {"&OK"}, -1},
        {mbYesNo, {"Yes", "No"}, -1},
        {mbYesNo | mbAll, {"Yes", "No", "All"}, -1},
        {mbOK | mbYesNo, {"Yes", "No"}, -1},  // Yes/No replaces what is there
        {mbOKCancel, {"OK", "Cancel"}, -1},
        {mbOK | mbHelp, {"&OK", "Hilfe"}, 1},
        {mbYesNo | mbHelp, {"Yes", "No", "Hilfe"}, 2},
        {mbOKCancel | mbAll, {"&OK", "All"}, -1},  // only exactly 12 means OK/Cancel
        {0, {}, -1},
    };
    for (const auto& c : cases) {
        // Starting at 99 shows that MessageBoxButtons always writes the help index, even -1.
        int help = 99;
        EXPECT_EQ(MessageBoxButtons(c.bits, &help), c.captions) << c.bits;
        EXPECT_EQ(help, c.help) << c.bits;
    }
}

TEST(MessageBox, KindWords) {
    EXPECT_EQ(MessageKindWord(0), "warning");
    EXPECT_EQ(MessageKindWord(1), "error");
    EXPECT_EQ(MessageKindWord(2), "information");
    EXPECT_EQ(MessageKindWord(3), "confirmation");
    EXPECT_EQ(MessageKindWord(4), "warning");
}

TEST(SessionTexts, AttributeLetters) {
    EXPECT_EQ(AttributeLetters(0), "");
    EXPECT_EQ(AttributeLetters(0x20), "A");
    // 0x27 sets four bits, and the letters come out as A, R, H, S; 0x05 gives R then S.
    EXPECT_EQ(AttributeLetters(0x27), "ARHS");
    EXPECT_EQ(AttributeLetters(0x05), "RS");
    EXPECT_EQ(AttributeLetters(0x18), "") << "folder and volume bits are ignored";
}

TEST(SessionTexts, ArchiveFlagsTextOrderAndBlanks) {
    ArchiveFlags f;
    EXPECT_EQ(ArchiveFlagsText(f), "");
    f.Solid = true;
    f.Locked = true;
    f.EncryptedHeaders = true;
    f.MultiVolume = true;
    // Set flags appear in one fixed order, each led by blanks, whatever order the fields were set
    // in.
    EXPECT_EQ(ArchiveFlagsText(f), "  LOCKED  MULTI-VOLUME-ARCHIVE   SOLID  ENCRYPTED CONTENT");
    ArchiveFlags all{true, true, true, true, true, true, true, true, true, true};
    EXPECT_EQ(ArchiveFlagsText(all),
              "  LOCKED  RECOVERY RECORDS  MULTI-VOLUME-ARCHIVE   PROTECTED  AUTO-LOCK  SECURED  HIDDEN"
              "  ENCRYPTED  SOLID  ENCRYPTED CONTENT");
}

TEST(SessionTexts, TotalRatio) {
    ArchiveSession s;
    EXPECT_EQ(TotalRatioText(s), "0");
    s.TotalSize = 1000;
    s.TotalPacked = 333;
    EXPECT_EQ(TotalRatioText(s), "33");
    s.TotalPacked = 335;
    // 333/1000 shows 33 and 335/1000 shows 34, so the percentage is rounded up from one half.
    EXPECT_EQ(TotalRatioText(s), "34");
    s.TotalPacked = 0;
    EXPECT_EQ(TotalRatioText(s), "0");
}

TEST(SessionTexts, DosDateTime) {
    // 2003-02-01 04:05:06
    const std::uint32_t dos = ((2003 - 1980) << 25 | 2 << 21 | 1 << 16) | (4 << 11 | 5 << 5 | 3);
    // DOS time stores seconds halved, so field value 3 is the 06 seconds above.
    const QString text = DosDateTimeText(dos);
    EXPECT_TRUE(text.contains("  ")) << text.toStdString();
    EXPECT_TRUE(text.contains("03") || text.contains("2003")) << text.toStdString();
    EXPECT_EQ(DosDateTimeText(0), "") << "month 0 is not a date";
}
