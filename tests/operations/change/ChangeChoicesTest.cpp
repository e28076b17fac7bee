// The command lines, scripts, names and checks of "Change archive settings / SFX", exactly as
// the console archivers and the stubs are given them.
#include <gtest/gtest.h>

#include "ChangeChoices.h"
#include "SfxScripts.h"
#include "ZipSfx.h"
#include "ZipSpanWriter.h"
#include "support/QStringPrinter.h"

using namespace pellora;

namespace {

const QString kJar = "/opt/arc/jar32";
const QString kArchive = "/home/u/old archive.j";

TEST(JarChangeCommand, SwitchesInTheirOrderWithTheirBlanks) {
    struct Case {
        const char* what;
        CopynewChoice choice;
        bool protectedArchive;
        QString session;
        QString switches;  // after `jar32 y "archive" `
        QStringList args;  // after the program, "y" and the archive
        QStringList secrets;
    };
    CopynewChoice emptyPassword;
    emptyPassword.changePassword = true;
    CopynewChoice newPassword;
    newPassword.changePassword = true;
    newPassword.newPassword = "secret 123";
    CopynewChoice all;
    all.addRecovery = all.hideContents = all.security = all.removeComment = true;
    all.lockOption = true;
    all.lockItem = 2;
    CopynewChoice removeRecovery;
    removeRecovery.removeRecovery = true;
    removeRecovery.lockOption = true;
    removeRecovery.lockItem = 0;
    CopynewChoice split;
    split.split = true;
    split.splitItem = 3;
    split.newName = "/mnt/z/part";
    CopynewChoice floppy = split;
    floppy.splitItem = 0;
    CopynewChoice lockChapters;
    lockChapters.lockOption = true;
    lockChapters.lockItem = 1;
    lockChapters.crypt = true;  // adds no switch
    const Case cases[] = {
        {"nothing", {}, false, "", " -y ", {"-y"}, {}},
        {"empty new password", emptyPassword, false, "", " -y  -jg ", {"-y", "-jg"}, {}},
        {"new password",
         newPassword,
         true,
         "oldpass8",
         " -y  -goldpass8  -jgsecret 123 ",
         {"-y", "-goldpass8", "-jgsecret 123"},
         {"oldpass8", "secret 123"}},
        {"all flags",
         all,
         false,
         "",
         " -y  -hk  -jx  -hy  -zNUL  -jl2 ",
         {"-y", "-hk", "-jx", "-hy", "-zNUL", "-jl2"},
         {}},
        {"remove recovery, lock archive", removeRecovery, false, "", " -y  -hk-  -jl ", {"-y", "-hk-", "-jl"}, {}},
        {"lock chapters", lockChapters, false, "", " -y  -jl1 ", {"-y", "-jl1"}, {}},
        {"split 100 MB",
         split,
         false,
         "",
         " -y  -v100000k -o\"/mnt/z/part\" ",
         {"-y", "-v100000k", "-o/mnt/z/part"},
         {}},
        {"split floppy", floppy, false, "", " -y  -v1440 -o\"/mnt/z/part\" ", {"-y", "-v1440", "-o/mnt/z/part"}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const ConsoleCommand cmd = JarChangeCommand(kJar, kArchive, k.choice, k.protectedArchive, k.session);
        EXPECT_EQ(cmd.commandLine, kJar + " y \"" + kArchive + "\" " + k.switches);
        EXPECT_EQ(cmd.arguments, (QStringList{kJar, "y", kArchive} + k.args));
        EXPECT_EQ(cmd.secrets, k.secrets);
    }
}

TEST(AceChangeCommand, CommandWordsGoInFrontOfTheSwitches) {
    CopynewChoice c;
    EXPECT_EQ(AceChangeCommand("ace32", "a.ace", c).commandLine, "ace32  -y \"a.ace\"");
    c.addRecovery = true;
    EXPECT_EQ(AceChangeCommand("ace32", "a.ace", c).commandLine, "ace32  rr  -y \"a.ace\"");
    c.lockOption = true;
    c.makeSfx = true;
    const ConsoleCommand cmd = AceChangeCommand("ace32", "a b.ace", c);
    EXPECT_EQ(cmd.commandLine, "ace32  s  k  rr  -y \"a b.ace\"");
    EXPECT_EQ(cmd.arguments, (QStringList{"ace32", "s", "k", "rr", "-y", "a b.ace"}));
}

TEST(RarSfxCommand, ScriptFileIsTheComment) {
    const ConsoleCommand cmd = RarSfxCommand("/usr/bin/rar", "/d/x y.rar", "/tmp/plr/~rarsfx");
    EXPECT_EQ(cmd.commandLine, "/usr/bin/rar srar.sfx \"/d/x y.rar\" -z/tmp/plr/~rarsfx");
    EXPECT_EQ(cmd.arguments, (QStringList{"/usr/bin/rar", "srar.sfx", "/d/x y.rar", "-z/tmp/plr/~rarsfx"}));
    EXPECT_EQ(JarCfgCommand("jar32", "/h/Jar.cfg").commandLine, "jar32 cfg /h/Jar.cfg");
}

TEST(CopynewProblem, SplitNeedsANameAndPasswordsEightCharacters) {
    CopynewChoice c;
    EXPECT_EQ(CopynewProblem(c), "");
    c.split = true;
    EXPECT_EQ(CopynewProblem(c), "Please enter an archive filename for the multi volume archive");
    c.newName = "x";
    EXPECT_EQ(CopynewProblem(c), "");
    c.changePassword = true;
    c.newPassword = "1234567";
    EXPECT_EQ(CopynewProblem(c), "Min 8 characters for password (empty to delete password)");
    c.newPassword = "12345678";
    EXPECT_EQ(CopynewProblem(c), "");
    c.newPassword = "";  // removes the password
    EXPECT_EQ(CopynewProblem(c), "");
}

TEST(CabinetSfxScript, ExactBytes) {
    DorvexSettings s;
    EXPECT_EQ(CabinetSfxScript(s), QByteArray("MBSF\r\nEND="));
    s.caption = "My setup";
    s.folder = "/opt/tool";
    s.command = "setup --quiet";
    EXPECT_EQ(CabinetSfxScript(s), QByteArray("MBSF\r\nTitle=My setup\r\nPath=/opt/tool\r\nRun=setup --quiet\r\nEND="));
    s.deleteAfter = true;
    s.message = true;
    s.memo = "first line\r\nsecond line\r\n";
    EXPECT_EQ(CabinetSfxScript(s), QByteArray("MBSF\r\nTitle=My setup\r\nText=first line\\nsecond line\\n\r\n"
                                              "Path=/opt/tool\r\nRunDel=setup --quiet\r\nEND="));
    s.message = false;  // the memo is kept only with the box ticked
    EXPECT_FALSE(CabinetSfxScript(s).contains("Text="));
}

TEST(RarSfxScript, LinesInTheirOrderAndTheMemoFolded) {
    DorvexSettings s;
    EXPECT_EQ(RarSfxScript(s),
              (QStringList{";SFX created by Pellora", ";The comment below contains SFX script commands"}));
    s.caption = "T";
    s.folder = "/opt/x";
    s.command = "setup";
    s.message = true;
    s.memo = "one\r\ntwo";
    EXPECT_EQ(FoldRarMessage(s.memo), "one\n\rtwo");
    EXPECT_EQ(RarSfxScript(s),
              (QStringList{";SFX created by Pellora", ";The comment below contains SFX script commands", "Path=/opt/x",
                           "Setup=setup", "Title=T", "Text", "{", "one", "", "two", "}"}));
}

TEST(ZipChoices, SplitSizesNamesAndIcons) {
    ZipcopynewChoice c;
    const qint64 sizes[] = {1457000, 3000000, 10000000, 100000000, 250000000, 680000000, 730000000};
    for (int i = 0; i < 7; ++i) {
        c.splitItem = i;
        EXPECT_EQ(ZipSplitSize(c), sizes[i]);
    }
    c.splitItem = 7;
    c.typedSize = "5";
    EXPECT_EQ(ZipSplitSize(c), 5 * 1048576);
    c.typedSize = "five";
    EXPECT_EQ(ZipSplitSize(c), 0);

    EXPECT_EQ(SpannedCopyName("/d/data.zip"), "/d/data_.zip");
    EXPECT_EQ(SpannedCopyName("/d/data.ZIP"), "/d/data_.ZIP");
    EXPECT_EQ(SpanPartName("/d/data_.zip", 1, 3), "/d/data_.z01");
    EXPECT_EQ(SpanPartName("/d/data_.zip", 2, 3), "/d/data_.z02");
    EXPECT_EQ(SpanPartName("/d/data_.zip", 3, 3), "/d/data_.zip");

    EXPECT_EQ(IconProblem("/i/a.ico", 766), "");
    EXPECT_EQ(IconProblem("/i/A.ICO", 766), "");
    EXPECT_EQ(IconProblem("/i/a.ico", 1078), "This is not a 32x32, 16 color icon");
    EXPECT_EQ(IconProblem("/i/a.png", 766), "This is not a icon file");
}

TEST(ZipSfxBlock, PropertiesAsTheStubReadsThem) {
    ZipSfxProperties p;
    p.SFXOptions = SFXAskCmdLine | SFXAskFiles | SFXNoSuccessMsg;
    EXPECT_EQ(ZipSfxBlock(p), QByteArray("MBZS\r\nAskCommand=1\r\nNoSuccessMsg=1\r\nEND="));
    p.SFXCaption = "Setup";
    p.SFXDefaultDir = "/home/u/x";
    p.SFXCommandLine = "notepad|><readme.txt";
    p.SFXMessage = "Hello\r\nC:\\new";
    p.SFXOptions |= SFXAutoRun;
    EXPECT_EQ(ZipSfxBlock(p),
              QByteArray("MBZS\r\nTitle=Setup\r\nText=Hello\\nC:\\\\new\r\nPath=/home/u/x\r\n"
                         "Command=notepad|><readme.txt\r\nAutoRun=1\r\nAskCommand=1\r\nNoSuccessMsg=1\r\nEND="));
    p.SFXCaption = QString(260, 'x');  // longer than the stub reads: refused, not cut
    EXPECT_TRUE(ZipSfxBlock(p).isEmpty());
}

}  // namespace
