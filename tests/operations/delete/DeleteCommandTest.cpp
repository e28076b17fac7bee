// The console command lines of a deletion, row by row of the defining table.
#include <gtest/gtest.h>

#include "DeleteTypes.h"
#include "support/QStringPrinter.h"

using namespace pellora;

// Each row is run through BuildDeleteCommand with the same program folder A, switch text S, switch
// list s, archive R and list file L, and both outputs are compared. The rows show JAR's layout
// (double spaces, a quoted list after "!") against ACE, RAR and 7za (single spaces, an unquoted
// list after "@").
TEST(DeleteCommand, EveryKindAndChoiceGivesItsLineAndArguments) {
    const QString A = "/arc/";
    const QString R = "/d/my arc.x";
    const QString L = "/t/~jdel";
    const QString S = " -y ";
    const QStringList s{"-y"};
    // The chapter bounds default to 1 and matter only in rows that choose DeleteChapters::Range.
    auto choice = [](DeleteFiles files, DeleteChapters chapters, int first = 1, int last = 1) {
        DeleteChoice c;
        c.files = files;
        c.chapters = chapters;
        c.firstChapter = first;
        c.lastChapter = last;
        return c;
    };
    // Each row holds the archive kind, the bare program name, the user's choice, the expected
    // console text and the expected argument list.
    const struct {
        TArchiveKind kind;
        const char* program;
        DeleteChoice choice;
        QString text;
        QStringList args;
    } rows[] = {
        {akJar,
         "jar32",
         choice(DeleteFiles::Selected, DeleteChapters::Last),
         A + "jar32  d  -y  \"" + R + "\"  !\"" + L + "\" ",
         {A + "jar32", "d", "-y", R, "!" + L}},
        {akJar,
         "jar32",
         choice(DeleteFiles::Selected, DeleteChapters::All),
         A + "jar32  da  -y  \"" + R + "\"  !\"" + L + "\" ",
         {A + "jar32", "da", "-y", R, "!" + L}},
        {akJar,
         "jar32",
         choice(DeleteFiles::All, DeleteChapters::Last),
         A + "jar32  d  -y  \"" + R + "\"  *.*  !\"" + L + "\" ",
         {A + "jar32", "d", "-y", R, "*.*", "!" + L}},
        // Five chapters, 2 to 4: no list argument.
        {akJar,
         "jar32",
         choice(DeleteFiles::Selected, DeleteChapters::Range, 2, 4),
         A + "jar32 dc  -y  \"" + R + "\" 2-4",
         {A + "jar32", "dc", "-y", R, "2-4"}},
        {akAce,
         "ace32",
         choice(DeleteFiles::Selected, DeleteChapters::Last),
         A + "ace32 d  -y \"" + R + "\" @" + L + " ",
         {A + "ace32", "d", "-y", R, "@" + L}},
        {akAce,
         "ace32",
         choice(DeleteFiles::All, DeleteChapters::Range, 2, 3),  // chapters are JAR's only
         A + "ace32 d  -y \"" + R + "\" *.*  @" + L + " ",
         {A + "ace32", "d", "-y", R, "*.*", "@" + L}},
        {akRar,
         "rar",
         choice(DeleteFiles::Wildcards, DeleteChapters::Last),
         A + "rar d  -y \"" + R + "\" @" + L + " ",
         {A + "rar", "d", "-y", R, "@" + L}},
        {akSevenZip,
         "7za",
         choice(DeleteFiles::Selected, DeleteChapters::Last),
         A + "7za d  -y \"" + R + "\" @" + L + " ",
         {A + "7za", "d", "-y", R, "@" + L}},
        // 7-Zip's every-name pattern is "*" ("*.*" would keep names without a dot).
        {akSevenZip,
         "7za",
         choice(DeleteFiles::All, DeleteChapters::Last),
         A + "7za d  -y \"" + R + "\" *  @" + L + " ",
         {A + "7za", "d", "-y", R, "*", "@" + L}},
    };
    for (const auto& row : rows) {
        // The trace prints the expected text, so a failure names the row it came from.
        SCOPED_TRACE(row.text.toStdString());
        // The program is passed with its folder, so A + row.program must come back as the first
        // argument.
        const DeleteCommand cmd = BuildDeleteCommand(row.kind, row.choice, A + row.program, S, s, R, L);
        EXPECT_EQ(cmd.text, row.text);
        EXPECT_EQ(cmd.args, row.args);
    }
}

// Each switch is given twice: as one display string, which lands after the command letter, and as
// separate entries, which land in args between the command letter and the archive.
TEST(DeleteCommand, ThePasswordSwitchFollowsTheOtherSwitches) {
    DeleteChoice choice;
    // Only files is set, so chapters keeps DeleteChoice's default.
    choice.files = DeleteFiles::Selected;
    const DeleteCommand jar = BuildDeleteCommand(akJar, choice, "jar32", " -y  -gpw ", {"-y", "-gpw"}, "a.j", "l");
    EXPECT_EQ(jar.text, "jar32  d  -y  -gpw  \"a.j\"  !\"l\" ");
    EXPECT_EQ(jar.args, (QStringList{"jar32", "d", "-y", "-gpw", "a.j", "!l"}));
    const DeleteCommand rar = BuildDeleteCommand(akRar, choice, "rar", " -y  -ppw ", {"-y", "-ppw"}, "a.rar", "l");
    EXPECT_EQ(rar.text, "rar d  -y  -ppw \"a.rar\" @l ");
    EXPECT_EQ(rar.args, (QStringList{"rar", "d", "-y", "-ppw", "a.rar", "@l"}));
}
