// The command lines, scripts, names and checks of "Change archive settings / SFX", exactly as
// the console archivers and the stubs are given them.
#include <gtest/gtest.h>

#include "ChangeChoices.h"
#include "SfxScripts.h"
#include "ZipLayout.h"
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
    // The expected command lines pad every switch with a blank on each side, so two switches leave
    // two blanks between them. The split switch and its quoted -o name make one padded piece. The
    // argument lists carry the same switches with no blanks and no quotes.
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
    // Each case is checked three ways: the one-line command, the argument list and the secrets. A
    // failure names the case through SCOPED_TRACE.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const ConsoleCommand cmd = JarChangeCommand(kJar, kArchive, k.choice, k.protectedArchive, k.session);
        // The archive name contains a blank, so the command line puts it in quotes after "y". The
        // switches follow straight after the closing quote and its blank.
        EXPECT_EQ(cmd.commandLine, kJar + " y \"" + kArchive + "\" " + k.switches);
        EXPECT_EQ(cmd.arguments, (QStringList{kJar, "y", kArchive} + k.args));
        // Both the old session password and the new one are listed as secrets whenever they appear
        // in the switches. Empty passwords add nothing here.
        EXPECT_EQ(cmd.secrets, k.secrets);
    }
}

TEST(AceChangeCommand, CommandWordsGoInFrontOfTheSwitches) {
    CopynewChoice c;
    // With no choice set, there are two blanks between the program and -y, and the archive name is
    // quoted last.
    EXPECT_EQ(AceChangeCommand("ace32", "a.ace", c).commandLine, "ace32  -y \"a.ace\"");
    c.addRecovery = true;
    EXPECT_EQ(AceChangeCommand("ace32", "a.ace", c).commandLine, "ace32  rr  -y \"a.ace\"");
    c.lockOption = true;
    c.makeSfx = true;
    const ConsoleCommand cmd = AceChangeCommand("ace32", "a b.ace", c);
    // The command words keep a fixed order, whatever order the flags were set in. All of them
    // stand before -y.
    EXPECT_EQ(cmd.commandLine, "ace32  s  k  rr  -y \"a b.ace\"");
    EXPECT_EQ(cmd.arguments, (QStringList{"ace32", "s", "k", "rr", "-y", "a b.ace"}));
}

TEST(RarSfxCommand, ScriptFileIsTheComment) {
    const ConsoleCommand cmd = RarSfxCommand("/usr/bin/rar", "/d/x y.rar", "/tmp/plr/~rarsfx");
    // The script file is glued to -z with no blank and no quotes, while the archive name is quoted
    // because of its blank.
    EXPECT_EQ(cmd.commandLine, "/usr/bin/rar srar.sfx \"/d/x y.rar\" -z/tmp/plr/~rarsfx");
    EXPECT_EQ(cmd.arguments, (QStringList{"/usr/bin/rar", "srar.sfx", "/d/x y.rar", "-z/tmp/plr/~rarsfx"}));
    EXPECT_EQ(JarCfgCommand("jar32", "/h/Jar.cfg").commandLine, "jar32 cfg /h/Jar.cfg");
}

TEST(CopynewProblem, SplitNeedsANameAndPasswordsEightCharacters) {
    CopynewChoice c;
    // Only two rules are checked. A split needs a volume name, and a changed password must be
    // empty or at least 8 characters.
    EXPECT_EQ(CopynewProblem(c), "");
    c.split = true;
    EXPECT_EQ(CopynewProblem(c), "Please enter an archive filename for the multi volume archive");
    c.newName = "x";
    EXPECT_EQ(CopynewProblem(c), "");
    c.changePassword = true;
    c.newPassword = "1234567";
    // Seven characters are refused, eight are accepted, and an empty password is accepted because
    // it deletes the password.
    EXPECT_EQ(CopynewProblem(c), "Min 8 characters for password (empty to delete password)");
    c.newPassword = "12345678";
    EXPECT_EQ(CopynewProblem(c), "");
    c.newPassword = "";  // removes the password
    EXPECT_EQ(CopynewProblem(c), "");
}

TEST(CabinetSfxScript, ExactBytes) {
    DorvexSettings s;
    // With nothing set, the script is only the header line and the END= terminator, with no line
    // for empty fields.
    EXPECT_EQ(CabinetSfxScript(s), QByteArray("MBSF\r\nEND="));
    s.caption = "My setup";
    s.folder = "/opt/tool";
    s.command = "setup --quiet";
    EXPECT_EQ(CabinetSfxScript(s), QByteArray("MBSF\r\nTitle=My setup\r\nPath=/opt/tool\r\nRun=setup --quiet\r\nEND="));
    s.deleteAfter = true;
    s.message = true;
    s.memo = "first line\r\nsecond line\r\n";
    // The memo's CRLF pairs become literal backslash-n inside a single Text line, placed after
    // Title. Ticking deleteAfter turns Run into RunDel.
    EXPECT_EQ(CabinetSfxScript(s), QByteArray("MBSF\r\nTitle=My setup\r\nText=first line\\nsecond line\\n\r\n"
                                              "Path=/opt/tool\r\nRunDel=setup --quiet\r\nEND="));
    s.message = false;  // the memo is kept only with the box ticked
    EXPECT_FALSE(CabinetSfxScript(s).contains("Text="));
}

TEST(RarSfxScript, LinesInTheirOrderAndTheMemoFolded) {
    DorvexSettings s;
    // The two leading comment lines are always present. The script lines are placed in the archive
    // comment.
    EXPECT_EQ(RarSfxScript(s),
              (QStringList{";SFX created by Pellora", ";The comment below contains SFX script commands"}));
    s.caption = "T";
    s.folder = "/opt/x";
    s.command = "setup";
    s.message = true;
    s.memo = "one\r\ntwo";
    // FoldRarMessage swaps each CRLF for LF-CR. The script then yields an empty line between "one"
    // and "two" inside the Text braces.
    EXPECT_EQ(FoldRarMessage(s.memo), "one\n\rtwo");
    EXPECT_EQ(RarSfxScript(s),
              (QStringList{";SFX created by Pellora", ";The comment below contains SFX script commands", "Path=/opt/x",
                           "Setup=setup", "Title=T", "Text", "{", "one", "", "two", "}"}));
}

TEST(ZipChoices, SplitSizesNamesAndIcons) {
    ZipcopynewChoice c;
    // Index 0 through 6 are fixed byte sizes. Index 7 takes the typed text as a count of MiB, so
    // "5" gives 5242880, and text that is not a number gives 0.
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

    // The spanned copy gets an underscore before the extension, and the extension keeps its case.
    EXPECT_EQ(SpannedCopyName("/d/data.zip"), "/d/data_.zip");
    EXPECT_EQ(SpannedCopyName("/d/data.ZIP"), "/d/data_.ZIP");
    // Parts 1 to n-1 use .z01, .z02 and so on. The last part keeps the .zip name.
    EXPECT_EQ(SpanPartName("/d/data_.zip", 1, 3), "/d/data_.z01");
    EXPECT_EQ(SpanPartName("/d/data_.zip", 2, 3), "/d/data_.z02");
    EXPECT_EQ(SpanPartName("/d/data_.zip", 3, 3), "/d/data_.zip");

    // The extension check ignores case, and the size alone decides the colour/size message. The
    // extension is tested only after the size is accepted.
    EXPECT_EQ(IconProblem("/i/a.ico", 766), "");
    EXPECT_EQ(IconProblem("/i/A.ICO", 766), "");
    EXPECT_EQ(IconProblem("/i/a.ico", 1078), "This is not a 32x32, 16 color icon");
    EXPECT_EQ(IconProblem("/i/a.png", 766), "This is not a icon file");
}

TEST(ZipSfxBlock, PropertiesAsTheStubReadsThem) {
    ZipSfxProperties p;
    p.SFXOptions = SFXAskCmdLine | SFXAskFiles | SFXNoSuccessMsg;
    // Option lines come in a fixed order after Title, Text, Path and Command. Fields that are
    // empty leave no line.
    EXPECT_EQ(ZipSfxBlock(p), QByteArray("MBZS\r\nAskCommand=1\r\nAskFiles=1\r\nNoSuccessMsg=1\r\nEND="));
    p.SFXCaption = "Setup";
    p.SFXDefaultDir = "/home/u/x";
    p.SFXCommandLine = "notepad|><readme.txt";
    p.SFXMessage = "Hello\r\nC:\\new";
    p.SFXOptions |= SFXAutoRun;
    // CRLF in the message becomes backslash-n and a backslash is doubled. The command's shell
    // characters pass through unchanged.
    EXPECT_EQ(ZipSfxBlock(p),
              QByteArray(
                  "MBZS\r\nTitle=Setup\r\nText=Hello\\nC:\\\\new\r\nPath=/home/u/x\r\n"
                  "Command=notepad|><readme.txt\r\nAutoRun=1\r\nAskCommand=1\r\nAskFiles=1\r\nNoSuccessMsg=1\r\nEND="));
    p.SFXCaption = QString(260, 'x');  // longer than the stub reads: refused, not cut
    EXPECT_TRUE(ZipSfxBlock(p).isEmpty());
}

// A central directory record for "n.txt" with a foreign extra field and the comment "c".
ZipLayout::Record CentralRecord(uint32_t size, uint32_t packed, uint32_t local, const QByteArray& zip64Values) {
    // Nine bytes in all, a 4-byte header and five data bytes. This is the 9 the size checks below
    // add.
    QByteArray foreign(
        "\x55\x54\x05\x00"
        "12345",
        9);
    QByteArray extra = foreign;
    // The ZIP64 extra field (header id 1, then its data length) is appended only when values are
    // given, after the foreign field.
    if (!zip64Values.isEmpty()) {
        QByteArray head(4, '\0');
        Put16(head, 0, 1);
        Put16(head, 2, uint16_t(zip64Values.size()));
        extra += head + zip64Values;
    }
    // These are the fixed 46 bytes of a central directory header: version needed 20, packed size,
    // size, name length 5, extra length, comment length 1 and local header offset.
    QByteArray r(46, '\0');
    r.replace(0, 4, QByteArray("PK\x01\x02", 4));
    Put16(r, 6, 20);
    Put32(r, 20, packed);
    Put32(r, 24, size);
    Put16(r, 28, 5);
    Put16(r, 30, uint16_t(extra.size()));
    Put16(r, 32, 1);
    Put32(r, 42, local);
    return {r + "n.txt" + extra + "c", 0, -1};
}

QByteArray Wide(std::initializer_list<uint64_t> values) {
    QByteArray out;
    for (uint64_t v : values) {
        QByteArray b(8, '\0');
        Put64(b, 0, v);
        out += b;
    }
    return out;
}

TEST(ZipLayoutMove, OffsetsBeyond4GiBGoIntoTheZip64Field) {
    // 5 GiB does not fit in the 32-bit offset slot, so moving a record there needs a ZIP64 field.
    const uint64_t far = 5ull << 30;
    // Small offsets stay where they are.
    ZipLayout::Record plain = CentralRecord(10, 10, 100, {});
    QByteArray moved = MovedRecord(plain, 200);
    EXPECT_EQ(moved.size(), plain.bytes.size());
    EXPECT_EQ(Get32(moved.constData() + 42), 200u);

    // Beyond 4 GiB: the offset is marked and a ZIP64 field holds it, after the foreign field;
    // the comment stays, the version needed becomes 4.5.
    moved = MovedRecord(plain, far);
    EXPECT_EQ(Get32(moved.constData() + 42), 0xFFFFFFFFu);
    EXPECT_EQ(Get16(moved.constData() + 6), 45);
    // The extra length grows from 9 to 21, adding a 4-byte ZIP64 header and one 8-byte offset.
    EXPECT_EQ(Get16(moved.constData() + 30), 9 + 12);
    EXPECT_EQ(moved.mid(46, 5 + 9), QByteArray("n.txt\x55\x54\x05\x00"
                                               "12345",
                                               14));
    EXPECT_EQ(moved.mid(46 + 5 + 9, 4), QByteArray("\x01\x00\x08\x00", 4));
    EXPECT_EQ(Get64(moved.constData() + 46 + 5 + 9 + 4), far);
    EXPECT_EQ(moved.right(1), "c");

    // Sizes already in the field come first, then the offset.
    ZipLayout::Record wideSizes = CentralRecord(0xFFFFFFFF, 0xFFFFFFFF, 7, Wide({6ull << 30, 1ull << 30}));
    moved = MovedRecord(wideSizes, far);
    // The field grows from 16 to 24 bytes (9 + 4 + 24). The offset is appended after the two sizes
    // that the 0xFFFFFFFF markers announce.
    EXPECT_EQ(Get16(moved.constData() + 30), 9 + 4 + 24);
    EXPECT_EQ(moved.mid(46 + 5 + 9 + 4, 24), Wide({6ull << 30, 1ull << 30, far}));

    // An offset that is already in the field is changed there.
    ZipLayout::Record wideLocal = CentralRecord(10, 10, 0xFFFFFFFF, Wide({3}));
    // Points at the 8-byte offset (value 3) inside the existing ZIP64 field, so the move
    // overwrites it in place and the size stays the same.
    wideLocal.wideLocalAt = 46 + 5 + 9 + 4;
    moved = MovedRecord(wideLocal, 12);
    EXPECT_EQ(moved.size(), wideLocal.bytes.size());
    EXPECT_EQ(Get32(moved.constData() + 42), 0xFFFFFFFFu);
    EXPECT_EQ(Get64(moved.constData() + wideLocal.wideLocalAt), 12u);

    // A ZIP64 field without the sizes it marks cannot take the offset.
    EXPECT_TRUE(MovedRecord(CentralRecord(0xFFFFFFFF, 10, 7, {}), far).isEmpty());
}

TEST(ZipLayoutMove, TheEndHasZip64RecordsWhenAValueDoesNotFit) {
    // The arguments are entry count, directory size, directory offset, comment and whether ZIP64
    // records existed. Small values give only the classic end record.
    EXPECT_EQ(DirectoryEnd(3, 100, 200, "", false), EndRecord(0, 0, 3, 3, 100, 200, ""));
    const QByteArray end = DirectoryEnd(70000, 100, 200, "hi", false);
    // 70000 entries exceed 65535. So the output is a 56-byte ZIP64 end record, a 20-byte locator,
    // and a 22-byte end record plus the 2-byte comment.
    ASSERT_EQ(end.size(), 56 + 20 + 22 + 2);
    const char* z = end.constData();
    EXPECT_EQ(QByteArray(z, 4), QByteArray("PK\x06\x06", 4));
    // The ZIP64 record size field counts the bytes after its first 12: 56 - 12 = 44.
    EXPECT_EQ(Get64(z + 4), 44u);
    EXPECT_EQ(Get64(z + 24), 70000u);
    EXPECT_EQ(Get64(z + 32), 70000u);
    EXPECT_EQ(Get64(z + 40), 100u);
    EXPECT_EQ(Get64(z + 48), 200u);
    EXPECT_EQ(QByteArray(z + 56, 4), QByteArray("PK\x06\x07", 4));
    EXPECT_EQ(Get64(z + 56 + 8), 300u);  // where the ZIP64 end record is: right after the directory
    // The total number of disks is 1.
    EXPECT_EQ(Get32(z + 56 + 16), 1u);
    // Counts that do not fit are written as 0xFFFF. The size and offset, which fit, stay real.
    EXPECT_EQ(end.mid(76), EndRecord(0, 0, 0xFFFF, 0xFFFF, 100, 200, "hi"));
    // A directory beyond 4 GiB, and an archive that had ZIP64 records, keep them.
    EXPECT_EQ(DirectoryEnd(3, 100, 5ull << 30, "", false).mid(76), EndRecord(0, 0, 3, 3, 100, 0xFFFFFFFF, ""));
    // With the last flag true, the ZIP64 records are written even though every value fits: 56 + 20
    // + 22.
    EXPECT_EQ(DirectoryEnd(3, 100, 200, "", true).size(), 56 + 20 + 22);
}

}  // namespace
