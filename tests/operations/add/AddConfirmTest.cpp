// The add window's confirmation without the window: checks, names and every kind's command
// line as the archivers read it.
#include <gtest/gtest.h>

#include "AddConfirm.h"
#include "AddKinds.h"
#include "support/QStringPrinter.h"

using namespace pellora;

namespace {

// Ends with "/" so temp names append directly, e.g. "/tmp/plr-u/~jadd".
const QString kTemp = QStringLiteral("/tmp/plr-u/");

// The archive path contains a blank. That checks that commandText quotes it while args keeps it as
// one unquoted element.
AddWindowSetup MakeSetup(TArchiveKind kind, const QString& program = QStringLiteral("/opt/arc/prog")) {
    AddWindowSetup s;
    s.kind = kind;
    s.archivePath = QStringLiteral("/data/out/new arc.x");
    s.newArchive = true;
    s.sourceFolder = QStringLiteral("/data/src");
    s.tempFolder = kTemp;
    s.program = program;
    // The text form keeps its surrounding blanks because commandText is built by joining switch
    // strings; operationArgs holds the same switch already split.
    s.operationSwitches = QStringLiteral(" -y ");
    s.operationArgs = {QStringLiteral("-y")};
    if (kind == akJar) {
        // For JAR only, the same three switches go into both the text and the split form, so the
        // two expectations stay in step.
        s.operationSwitches += QStringLiteral(" -hf -hbd0 -w") + kTemp + QLatin1Char(' ');
        s.operationArgs << QStringLiteral("-hf") << QStringLiteral("-hbd0") << QStringLiteral("-w") + kTemp;
    }
    return s;
}

// Starts from DefaultAddOptions, so each test changes only what it checks. The default selection
// is a single file.
AddOptions Options(const AddWindowSetup& s, const QStringList& selected = {QStringLiteral("one.txt")}) {
    AddOptions o = DefaultAddOptions(s);
    o.selectedFiles = selected;
    return o;
}

struct Confirmed {
    QString message;
    AddPlan plan;
    AddOptions options;
};

// The options are copied into the result after ConfirmAdd returns, so edits it makes, such as
// clearing a refused password or resetting a cabinet id, are visible in `options`.
Confirmed Confirm(const AddWindowSetup& s, AddOptions o) {
    Confirmed r;
    // An empty message means the add was accepted.
    r.message = ConfirmAdd(s, o, r.plan);
    r.options = o;
    return r;
}

}  // namespace

TEST(AddConfirm, JarPasswordEncryptionRecursiveGivesTheDefinedSwitchesAndNames) {
    const AddWindowSetup s = MakeSetup(akJar);
    AddOptions o = Options(s);
    // The JAR default method is 4, which appears below as -m4.
    EXPECT_EQ(o.method, 4);
    o.passwordCheck = true;
    o.password = QStringLiteral("12345678");
    o.crypt2 = true;
    o.recursive = true;
    const Confirmed r = Confirm(s, o);
    ASSERT_EQ(r.message, QString());
    // Rebuilt piece by piece with the blanks kept, so it shows where each gap in commandText comes
    // from. The password appears in plain text in this form.
    const QString S = QStringLiteral(" a ") + QStringLiteral(" -y ") + QStringLiteral(" -hf -hbd0 -w") + kTemp +
                      QStringLiteral(" ") + QStringLiteral(" -m4 ") + QStringLiteral(" -r ") +
                      QStringLiteral("-g12345678 ") + QStringLiteral(" -hg1 ");
    // The name list is passed after -jr as "!" followed by the temp list file.
    EXPECT_EQ(r.plan.commandText, QStringLiteral("/opt/arc/prog ") + S +
                                      QStringLiteral("  \"/data/out/new arc.x\"  -jr !") + kTemp +
                                      QStringLiteral("~jadd"));
    EXPECT_EQ(r.plan.args, (QStringList{"/opt/arc/prog", "a", "-y", "-hf", "-hbd0", "-w" + kTemp, "-m4", "-r",
                                        "-g12345678", "-hg1", "/data/out/new arc.x", "-jr", "!" + kTemp + "~jadd"}));
    // Recursive adds "*.*" after the selected names.
    EXPECT_EQ(r.plan.names, (QStringList{"one.txt", "*.*"}));
}

TEST(AddConfirm, PasswordLengthRulesByKind) {
    struct Case {
        TArchiveKind kind;
        QString password;
        QString message;  // empty: accepted
    };
    // JAR needs at least 8 characters; ACE accepts 7. An empty password is refused for ACE, ZIP
    // and 7-Zip alike.
    const Case cases[] = {
        {akJar, "1234567", "Min 8 characters for a Jar-archive Password !"},
        {akJar, "12345678", ""},
        {akAce, "1234567", ""},
        {akAce, "", "No Password entered ! Please enter a Password"},
        {akZip, "", "No Password entered ! Please enter a Password"},
        {akSevenZip, "", "No Password entered ! Please enter a Password"},
        {akZip, "x", ""},
    };
    for (const Case& k : cases) {
        // Prints the kind's number when a case fails.
        SCOPED_TRACE(int(k.kind));
        const AddWindowSetup s = MakeSetup(k.kind);
        AddOptions o = Options(s);
        o.passwordCheck = true;
        o.password = k.password;
        const Confirmed r = Confirm(s, o);
        EXPECT_EQ(r.message, k.message);
        // A refused password is cleared from the field.
        if (!k.message.isEmpty()) EXPECT_EQ(r.options.password, QString());
    }
}

TEST(AddConfirm, WindowStaysForNothingToAddBadVolumeOneFileAndCabinetId) {
    {
        const AddWindowSetup s = MakeSetup(akZip);
        EXPECT_EQ(Confirm(s, Options(s, {})).message, QStringLiteral("Nothing to add !"));
        AddOptions o = Options(s);
        o.multi = true;
        // A typed volume size is read from volumeText, and "lots" is not a number.
        o.volumeItem = vbTyped;
        o.volumeText = QStringLiteral("lots");
        EXPECT_EQ(Confirm(s, o).message, QStringLiteral("No valid volume size ! !"));
    }
    // These kinds refuse two names and accept exactly one.
    for (TArchiveKind kind : {akGzip, akUue, akBzip2}) {
        const AddWindowSetup s = MakeSetup(kind);
        EXPECT_EQ(Confirm(s, Options(s, {"a", "b"})).message, QStringLiteral("You can only add one file"));
        EXPECT_EQ(Confirm(s, Options(s, {"a"})).message, QString());
    }
    const AddWindowSetup s = MakeSetup(akCab);
    AddOptions o = Options(s);
    o.cabId = QStringLiteral("12a");
    const Confirmed r = Confirm(s, o);
    EXPECT_EQ(r.message, QStringLiteral("This is not a vaild Cabinet ID ! Enter a number between 0 and 99999 !"));
    // A refused cabinet id is reset to "0" in the options.
    EXPECT_EQ(r.options.cabId, QStringLiteral("0"));
    o.cabId = QStringLiteral("4711");
    EXPECT_EQ(Confirm(s, o).message, QString());
}

TEST(AddConfirm, VolumeSwitchesFollowTheTable) {
    // Items: Autodetect, 1,44 MB, 3, 10, 100, 250, 650, 700 MB.
    const std::pair<TArchiveKind, QStringList> rows[] = {
        {akJar,
         {" -va ", " -v1440 ", " -v3000k ", " -v10000k ", " -v100000k ", " -v250000k ", " -v670000k ", " -v730000k "}},
        {akAce, {" -v ", " -v1440 ", " -v3000 ", " -v10000 ", " -v100000 ", " -v250000 ", " -v670000 ", " -v730000 "}},
        {akRar,
         {" -v1440 ", " -v1440 ", " -v3000k ", " -v10000k ", " -v100000k ", " -v250000k ", " -v670000k ",
          " -v730000k "}},
        {akRkive,
         {" -V ", " -V1440k ", " -V2930k ", " -V97656k ", " -V976562K ", " -V244140K ", " -V654296k ", " -V747520k "}},
        {akSevenZip, {"", " -v1440k ", " -v3m ", " -v10m ", " -v100m ", " -v250m ", " -v670m ", " -v730m "}},
    };
    for (const auto& [kind, items] : rows)
        for (int i = 0; i < 8; ++i) EXPECT_EQ(VolumeSwitchText(kind, i, 0), items[i]) << int(kind) << " item " << i;
    EXPECT_EQ(VolumeSwitchText(akJar, vbTyped, 25), QStringLiteral(" -v25600k "));
    EXPECT_EQ(VolumeSwitchText(akAce, vbTyped, 25), QStringLiteral(" -v25600 "));
    EXPECT_EQ(VolumeSwitchText(akRkive, vbTyped, 25), QStringLiteral(" -V25600K "));
    EXPECT_EQ(VolumeSwitchText(akSevenZip, vbTyped, 25), QStringLiteral(" -v25m "));
    // VolumeBytes turns an item into a byte count: autodetect is 0, and a typed 3 gives 3 *
    // 1048576 = 3145728.
    EXPECT_EQ(VolumeBytes(akZip, vb144, 0), 1457000);
    EXPECT_EQ(VolumeBytes(akZip, vbAutodetect, 0), 0);
    EXPECT_EQ(VolumeBytes(akCab, vb10, 0), 10485700);
    EXPECT_EQ(VolumeBytes(akCab, vb700, 0), 700000000);
    EXPECT_EQ(VolumeBytes(akZip, vbTyped, 3), 3 * 1048576);
}

TEST(AddConfirm, SevenZipTypedVolumePasswordMoveAndFreshen) {
    const AddWindowSetup s = MakeSetup(akSevenZip, "/usr/bin/7za");
    AddOptions o = Options(s);
    // The 7-Zip default method is 3, which the args below show as -mx=7.
    EXPECT_EQ(o.method, 3);
    o.multi = true;
    o.volumeItem = vbTyped;
    o.volumeText = QStringLiteral("25");
    o.recursive = true;
    const Confirmed plain = Confirm(s, o);
    ASSERT_EQ(plain.message, QString());
    EXPECT_EQ(plain.plan.commandText,
              QStringLiteral("/usr/bin/7za a -mx=7 -y  -v25m -r \"/data/out/new arc.x\"  @") + kTemp + "~jadd");
    EXPECT_EQ(plain.plan.args, (QStringList{"/usr/bin/7za", "a", "-mx=7", "-y", "-v25m", "-r", "/data/out/new arc.x",
                                            "@" + kTemp + "~jadd"}));

    // A password typed for 7-Zip encrypts (and hides the names when asked).
    o = Options(s);
    o.passwordCheck = true;
    o.password = QStringLiteral("se cret");
    o.hideContents = true;
    o.wtd = wtdMove;
    // With method 5 no -mx switch appears. Move adds -sdel, hidden contents add -mhe=on, and the
    // password with its blank stays a single argument.
    o.method = 5;
    EXPECT_EQ(Confirm(s, o).plan.args, (QStringList{"/usr/bin/7za", "a", "-y", "-sdel", "-pse cret", "-mhe=on",
                                                    "/data/out/new arc.x", "@" + kTemp + "~jadd"}));
    o = Options(s);
    o.wtd = wtdFreshen;
    o.method = 1;
    // Freshen uses the "u" command plus -ur0, and method 1 appears as -mx=1.
    EXPECT_EQ(Confirm(s, o).plan.args,
              (QStringList{"/usr/bin/7za", "u", "-mx=1", "-y", "-ur0", "/data/out/new arc.x", "@" + kTemp + "~jadd"}));
    o.wtd = wtdUpdate;
    o.makeSfx = true;
    const Confirmed sfx = Confirm(s, o);
    // With SFX the archive extension is replaced by .exe and -sfx7z.sfx is added. Update, unlike
    // freshen, adds no -ur0.
    EXPECT_EQ(sfx.plan.archivePath, QStringLiteral("/data/out/new arc.exe"));
    EXPECT_EQ(sfx.plan.args, (QStringList{"/usr/bin/7za", "u", "-mx=1", "-y", "-sfx7z.sfx", "/data/out/new arc.exe",
                                          "@" + kTemp + "~jadd"}));
}

TEST(AddConfirm, AceRarAndRkiveCommandLines) {
    {
        const AddWindowSetup s = MakeSetup(akAce, "/a/ace32");
        AddOptions o = Options(s);
        o.wtd = wtdMove;
        o.passwordCheck = true;
        o.password = QStringLiteral("pw");
        o.makeSfx = true;
        o.jrSfx = true;
        o.archiveComment = true;
        o.recursive = true;
        const Confirmed r = Confirm(s, o);
        // Move becomes "m". The password follows -p directly, and the comment is read from the
        // temp file "~jcomment".
        EXPECT_EQ(r.plan.commandText, "/a/ace32  m  -y  -m5 -ppw  -r  -s  -sfxjr -z" + kTemp +
                                          "~jcomment  \"/data/out/new arc.x\"  @" + kTemp + "~jadd");
        EXPECT_EQ(r.plan.args, (QStringList{"/a/ace32", "m", "-y", "-m5", "-ppw", "-r", "-s", "-sfxjr",
                                            "-z" + kTemp + "~jcomment", "/data/out/new arc.x", "@" + kTemp + "~jadd"}));
    }
    {
        const AddWindowSetup s = MakeSetup(akRar, "/a/rar");
        AddOptions o = Options(s);
        o.wtd = wtdUpdate;
        o.multi = true;
        o.volumeItem = vb3;
        o.passwordCheck = true;
        o.password = QStringLiteral("p w");
        o.hideContents = true;
        o.archiveComment = true;
        o.nopath = true;
        const Confirmed r = Confirm(s, o);
        // For RAR the comment switch comes before the command. In the text form the password with
        // a blank is quoted, while in args the quotes are dropped.
        EXPECT_EQ(r.plan.commandText,
                  "/a/rar  -z" + kTemp +
                      "~jcomment  u  -y  -m5  -s  -v3000k -vn  -ep -p\"p w\" -hp\"p w\"   \"/data/out/new arc.x\"  @" +
                      kTemp + "~jadd");
        EXPECT_EQ(r.plan.args,
                  (QStringList{"/a/rar", "-z" + kTemp + "~jcomment", "u", "-y", "-m5", "-s", "-v3000k", "-vn", "-ep",
                               "-pp w", "-hpp w", "/data/out/new arc.x", "@" + kTemp + "~jadd"}));
        // The RAR plan reads progress as a percentage.
        EXPECT_TRUE(r.plan.progressPercent);
    }
    {
        const AddWindowSetup s = MakeSetup(akRkive, "/a/rkive");
        AddOptions o = Options(s);
        o.rkiveOption = roText;
        o.multimedia = true;
        o.passwordCheck = true;
        o.password = QStringLiteral("k");
        o.crypt2 = true;
        o.multi = true;
        o.volumeItem = vb10;
        const Confirmed r = Confirm(s, o);
        // Rkive's text form leaves the archive path unquoted despite its blank. The text option
        // becomes -mt3, and item vb10 gives -V97656k, as in the table.
        EXPECT_EQ(r.plan.commandText,
                  "/a/rkive -c  -mt3  -y  -mm1  -Kk  -V97656k  /data/out/new arc.x  @" + kTemp + "~jadd");
        EXPECT_EQ(r.plan.args, (QStringList{"/a/rkive", "-c", "-mt3", "-y", "-mm1", "-Kk", "-V97656k",
                                            "/data/out/new arc.x", "@" + kTemp + "~jadd"}));
    }
}

TEST(AddConfirm, JarChapterBitsLockAndComment) {
    AddWindowSetup s = MakeSetup(akJar);
    // autoLocked makes the JAR defaults start in chapter mode with the lock option on.
    s.autoLocked = true;
    AddOptions o = Options(s);
    EXPECT_EQ(o.wtd, wtdAddChapter);
    EXPECT_TRUE(o.lockOption);
    o.chapterMode = true;
    o.chapterModeSel = 1;
    o.archiveBits = true;
    o.archiveBitSel = 1;
    o.testAfter = o.fullpath = o.recovery = o.onlyNewFiles = o.security = o.timestamp = o.withDelete = true;
    o.hideContents = true;
    o.archiveComment = true;
    const Confirmed r = Confirm(s, o);
    // Chapter mode uses the "ac" command. The comment switch goes last, after the name list.
    EXPECT_EQ(r.plan.args, (QStringList{"/opt/arc/prog",
                                        "ac",
                                        "-y",
                                        "-hf",
                                        "-hbd0",
                                        "-w" + kTemp,
                                        "-m4",
                                        "-js1",
                                        "-b1",
                                        "-jt",
                                        "-jf",
                                        "-hk",
                                        "-n",
                                        "-hy",
                                        "-s",
                                        "-d",
                                        "-jx",
                                        "-jl2",
                                        "/data/out/new arc.x",
                                        "-jr",
                                        "!" + kTemp + "~jadd",
                                        "-z" + kTemp + "~jcomment"}));
    // Full path: the tree folder goes in front of each selected name.
    EXPECT_EQ(r.plan.names, (QStringList{"/data/src/one.txt"}));
}

TEST(AddConfirm, LhaSwitchesAndNames) {
    const AddWindowSetup s = MakeSetup(akLha);
    AddOptions o = Options(s, {"a.txt", "b.txt"});
    o.wtd = wtdFreshen;
    o.method = 1;
    o.recursive = true;
    o.fullpath = true;
    const Confirmed r = Confirm(s, o);
    // LHA gets its switches as a separate string rather than in args.
    EXPECT_EQ(r.plan.lhaSwitches, QStringLiteral("f /a /z /r /x /p "));
    // Full path puts the tree folder in front of each name, including the "*.*" added by
    // recursive.
    EXPECT_EQ(r.plan.names, (QStringList{"/data/src/a.txt", "/data/src/b.txt", "/data/src/*.*"}));
}

TEST(AddConfirm, StartModeNamesAreCutToTheTreeFolderExceptWhereKindsKeepThem) {
    for (TArchiveKind kind : {akZip, akTar, akCab, akRkive, akSevenZip}) {
        AddWindowSetup s = MakeSetup(kind);
        s.startMode = true;
        s.addRecursive = true;
        s.preparedNames = {"/data/src/photos/*.*", "/data/src/x.txt"};
        AddOptions o = DefaultAddOptions(s);
        EXPECT_TRUE(o.recursive);
        const Confirmed r = Confirm(s, o);
        ASSERT_EQ(r.message, QString());
        const bool keep = kind == akTar || kind == akCab || kind == akRkive;
        // Start mode prepares absolute names. Tar, Cab and Rkive keep them as given; the other
        // kinds cut them to paths relative to the source folder "/data/src".
        EXPECT_EQ(r.plan.names, (keep ? s.preparedNames : QStringList{"photos/*.*", "x.txt"})) << int(kind);
    }
}

TEST(AddConfirm, NewArchiveFiltersAndExtensions) {
    // Filters are numbered from 1: 3 is ZIP, 13 is 7-Zip, and 14 lies past the end, so it gives
    // null.
    EXPECT_EQ(NewArchiveFilters().size(), 13);
    EXPECT_EQ(AddKindOfFilter(3)->kind, akZip);
    EXPECT_EQ(AddKindOfFilter(13)->kind, akSevenZip);
    EXPECT_EQ(AddKindOfFilter(14), nullptr);
    EXPECT_EQ(ForceExtension("/x/photos.?", ".zip"), QStringLiteral("/x/photos.zip"));
    // Only the file name's extension is replaced or added. The dot in the folder "/x.d" is
    // ignored.
    EXPECT_EQ(ForceExtension("/x.d/photos", ".7z"), QStringLiteral("/x.d/photos.7z"));
    EXPECT_EQ(ForceExtension("/x/report.txt", ".lzh"), QStringLiteral("/x/report.lzh"));
}
