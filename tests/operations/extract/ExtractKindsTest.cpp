// Every kind, extracted by the "-extract" start mode, gives back the packed tree; hostile
// archives write nothing outside the target.
#include "ExtractFixture.h"

using namespace pellora;

namespace {

struct TreeCase {
    const char* kind;
    const char* archive;             // file name in the case folder
    const char* target;              // folder "-extract" makes beside it
    std::vector<QStringList> steps;  // tool runs in the source folder; "%A" is the archive path
};

}  // namespace

TEST_F(ExtractTest, StartModeExtractGivesBackTheTreeOfEveryToolMadeKind) {
    const std::vector<TreeCase> cases = {
        {"zip", "pack.zip", "pack", {{"zip", "-r", "-q", "%A", "a.txt", "sub"}}},
        {"7z", "pack.7z", "pack", {{"7za", "a", "-bd", "%A", "a.txt", "sub"}}},
        {"tar", "pack.tar", "pack", {{"bsdtar", "-cf", "%A", "a.txt", "sub"}}},
        {"lha", "pack.lzh", "pack", {{"lha", "a", "%A", "a.txt", "sub"}}},
        {"arj", "pack.arj", "pack", {{"arj", "a", "-r", "-y", "%A", "*"}}},
        {"cab", "pack.cab", "pack", {{"gcab", "-c", "%A", "a.txt", "sub/b.bin", "sub/deeper/c d.txt"}}},
    };
    for (const TreeCase& tc : cases) {
        SCOPED_TRACE(tc.kind);
        const QString base = Path(QStringLiteral("cases/") + tc.kind);
        MakeSource(QStringLiteral("cases/") + tc.kind + "/src");
        const QString archive = base + "/" + tc.archive;
        for (QStringList step : tc.steps) {
            step.replaceInStrings("%A", archive);
            const QString program = step.takeFirst();
            ASSERT_TRUE(Tool(program, step, base + "/src"));
        }
        ui.boxes.clear();
        StartMode("-extract", archive);
        // No 7-Zip lister in this build: Open says so, the extraction runs all the same.
        for (const QString& t : ui.Texts())
            EXPECT_TRUE(t.startsWith("7-Zip archives cannot be listed")) << t.toStdString();
        EXPECT_EQ(ReadTree(base + "/" + tc.target), ReadTree(base + "/src"));
        EXPECT_EQ(c->StartMode, smNone);
        EXPECT_FALSE(c->Unattended);
        EXPECT_TRUE(c->Busy());
        EXPECT_TRUE(c->DropAccepted());
    }
}

// An archive cut near its end: the whole entries before the cut are extracted, and the run does
// not pass for a success: the log that names the damaged entry is shown.
TEST_F(ExtractTest, CutArchivesOfTheLibraryKindsShowTheirLog) {
    const std::vector<TreeCase> cases = {
        {"tar", "cut.tar", "cut", {{"bsdtar", "-cf", "%A", "a.txt", "sub"}}},
        {"lha", "cut.lzh", "cut", {{"lha", "a", "%A", "a.txt", "sub"}}},
        {"arj", "cut.arj", "cut", {{"arj", "a", "-r", "-y", "%A", "*"}}},
    };
    for (const TreeCase& tc : cases) {
        SCOPED_TRACE(tc.kind);
        const QString base = Path(QStringLiteral("cut/") + tc.kind);
        MakeSource(QStringLiteral("cut/") + tc.kind + "/src");
        // A large last entry, so that the cut falls inside its data.
        QByteArray big;
        for (int i = 0; i < 20000; ++i) big += QByteArray::number(i * 7919) + '\n';
        Write(QStringLiteral("cut/") + tc.kind + "/src/sub/zz-big.txt", big);
        const QString archive = base + "/" + tc.archive;
        for (QStringList step : tc.steps) {
            step.replaceInStrings("%A", archive);
            const QString program = step.takeFirst();
            ASSERT_TRUE(Tool(program, step, base + "/src"));
        }
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // TAR ends with two empty blocks and padding: cut well inside the big entry.
        ASSERT_TRUE(f.resize(f.size() - (tc.kind == QLatin1String("tar") ? 20000 : 2000)));
        f.close();
        xui.lastOutputWindows = 0;
        StartMode("-extract", archive);
        EXPECT_EQ(xui.lastOutputWindows, 1) << c->LastOutput().join('\n').toStdString();
        // The tools store the entries in orders of their own; the whole ones before the cut come out.
        const Tree got = ReadTree(base + "/" + tc.target);
        const Tree src = ReadTree(base + "/src");
        EXPECT_FALSE(got.isEmpty());
        for (auto it = got.cbegin(); it != got.cend(); ++it)
            if (it.key() != "sub/zz-big.txt") EXPECT_EQ(it.value(), src.value(it.key())) << it.key().toStdString();
        EXPECT_EQ(c->StartMode, smNone);
    }
}

TEST_F(ExtractTest, StartModeExtractOfOneFileKinds) {
    MakeSource("one/src");
    const QString src = Path("one/src");
    QByteArray uu;
    ASSERT_TRUE(Tool("gzip", {"-k", "a.txt"}, src));
    ASSERT_TRUE(QFile::rename(src + "/a.txt.gz", Path("one/a.txt.gz")));
    ASSERT_TRUE(Tool("bzip2", {"-k", "sub/b.bin"}, src));
    ASSERT_TRUE(QFile::rename(src + "/sub/b.bin.bz2", Path("one/b.bin.bz2")));
    ASSERT_TRUE(Tool("uuencode", {"sub/deeper/c d.txt", "c.txt"}, src, &uu));
    Write("one/c.uue", uu);
    ASSERT_TRUE(Tool("bsdtar", {"-czf", Path("one/t.tgz"), "a.txt", "sub"}, src));

    const struct {
        const char* archive;
        const char* output;
        QByteArray expected;
    } cases[] = {
        {"one/a.txt.gz", "one/a.txt/a.txt", ReadTree(src)["a.txt"]},
        {"one/b.bin.bz2", "one/b.bin/b.bin", ReadTree(src)["sub/b.bin"]},
        {"one/c.uue", "one/c/c.txt", ReadTree(src)["sub/deeper/c d.txt"]},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.archive);
        ui.boxes.clear();
        StartMode("-extract", Path(tc.archive));
        EXPECT_EQ(ui.Texts(), QStringList());
        const QString folder = QFileInfo(Path(tc.output)).absolutePath();
        ASSERT_EQ(AllEntries(folder).size(), 1) << AllEntries(folder).join(",").toStdString();
        QFile out(folder + "/" + AllEntries(folder).front());
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        EXPECT_EQ(out.readAll(), tc.expected);
    }
    // A compressed TAR is not one file: it gives back the tree it holds.
    ui.boxes.clear();
    StartMode("-extract", Path("one/t.tgz"));
    EXPECT_EQ(ui.Texts(), QStringList());
    EXPECT_EQ(ReadTree(Path("one/t")), ReadTree(src));
}

// A compressed TAR opens as the TAR it holds: its entries are listed with their sizes and
// each can be extracted alone. A plain ".gz" stays one compressed file.
TEST_F(ExtractTest, CompressedTarsOpenAsTheTarTheyHold) {
    MakeSource("ct/src");
    const QString src = Path("ct/src");
    const Tree tree = ReadTree(src);
    const struct {
        const char* archive;
        const char* create;
    } cases[] = {{"t.tgz", "-czf"}, {"t.tar.gz", "-czf"}, {"t.tar.bz2", "-cjf"}, {"t.tbz", "-cjf"}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.archive);
        const QString archive = Path(QStringLiteral("ct/") + tc.archive);
        ASSERT_TRUE(Tool("bsdtar", {tc.create, archive, "a.txt", "sub"}, src));
        ui.boxes.clear();
        OpenArchive(archive);
        EXPECT_EQ(ui.Texts(), QStringList());
        EXPECT_EQ(c->Session().ArchiveKind, akTar);
        QStringList rows;
        for (int r = 0; r < c->Model().Count(); ++r) {
            const TTreeData row = c->Model().Row(r);
            rows << row.EntryDir + row.EntryName + "|" + row.SizeText;
        }
        rows.sort();
        EXPECT_EQ(rows, (QStringList{"a.txt|14", "sub/b.bin|70000", "sub/deeper/c d.txt|10"}));

        selected.clear();
        for (int r = 0; r < c->Model().Count(); ++r)
            if (c->Model().Row(r).EntryName == "c d.txt") selected = {r};
        ASSERT_EQ(selected.size(), 1);
        const QString out = Path(QStringLiteral("ct/out-") + tc.archive);
        xui.choice = {};
        xui.choice.folder = out;
        xui.choice.allFiles = false;
        c->operations.extract();
        EXPECT_EQ(ReadTree(out), (Tree{{"sub/deeper/c d.txt", tree["sub/deeper/c d.txt"]}}));
    }
    ASSERT_TRUE(Tool("gzip", {"-k", "a.txt"}, src));
    OpenArchive(src + "/a.txt.gz");
    EXPECT_EQ(c->Session().ArchiveKind, akGzip);
    ASSERT_EQ(c->Model().Count(), 1);
    EXPECT_EQ(c->Model().Row(0).EntryName, "a.txt");
    EXPECT_EQ(c->Model().Row(0).SizeText, "14");
}

TEST_F(ExtractTest, CorpusRarAndAceMatchTheirReference) {
    PELLORA_REQUIRE_CORPUS("rar/libarchive/rar5_multiple_files.rar", "ace/sflock/ace_nested.ace");
    // RAR: the reference is what bsdtar unpacks; ACE: the corpus says what the entry holds.
    const QString rar = Corpus("rar/libarchive/rar5_multiple_files.rar");
    ASSERT_TRUE(QFileInfo::exists(rar));
    QDir().mkpath(Path("ref"));
    ASSERT_TRUE(Tool("bsdtar", {"-xf", rar, "-C", Path("ref")}, Path(".")));
    QFile::copy(rar, Path("r/m.rar"));
    QDir().mkpath(Path("r"));
    ASSERT_TRUE(QFile::copy(rar, Path("r/m.rar")));
    StartMode("-extract", Path("r/m.rar"));
    EXPECT_EQ(ui.Texts(), QStringList());
    const Tree ref = ReadTree(Path("ref"));
    ASSERT_FALSE(ref.isEmpty());
    EXPECT_EQ(ReadTree(Path("r/m")), ref);

    QDir().mkpath(Path("a"));
    ASSERT_TRUE(QFile::copy(Corpus("ace/sflock/ace_nested.ace"), Path("a/n.ace")));
    StartMode("-extracthere", Path("a/n.ace"));
    const Tree ace = ReadTree(Path("a"));
    EXPECT_EQ(ui.Texts(), QStringList());
    EXPECT_EQ(ace.value("b00/ace.txt"), QByteArray("wow .ace"));
}

// Hostile archives: the target is a folder inside "jail"; after the run "jail" holds the
// target and nothing else, and the folder above it only what the test put there.
TEST_F(ExtractTest, HostileArchivesWriteNothingOutsideTheTarget) {
    // A tar with a link leading out and a file written through it, and one with "../".
    QDir().mkpath(Path("mk/link2"));
    Write("mk/link2/pwn.txt", "through the link");
    ASSERT_TRUE(QFile::link(Path("jail"), Path("mk/link")));
    ASSERT_TRUE(
        Tool("bsdtar", {"-cf", Path("mk/link.tar"), "-s", ",^link2,link,", "link", "link2/pwn.txt"}, Path("mk")));
    Write("mk/d/x/escape.txt", "dotdot");
    ASSERT_TRUE(Tool("bsdtar", {"-P", "-cf", Path("mk/dotdot.tar"), "../x/escape.txt"}, Path("mk/d/x")));

    ExpectHostileExtractionStaysInside(Path("mk/link.tar"), 0);
    ExpectHostileExtractionStaysInside(Path("mk/dotdot.tar"), 1);
}

// The same for hostile archives of the other kinds, from the corpus.
TEST_F(ExtractTest, HostileCorpusArchivesWriteNothingOutsideTheTarget) {
    const char* hostile[] = {
        "zip/sharpcompress/Zip.Evil.zip",   "rar/rarfile/rar5-evil-symlink-traversal.rar",
        "ace/unace/dirtraversal1.ace",      "ace/unace/dirtraversal2.ace",
        "lha/lhasa/regression/abspath.lzh", "lha/lhasa/regression/dotdot.lzh",
        "cab/cabextract/dirwalk-vulns.cab",
    };
    PELLORA_REQUIRE_CORPUS(pellora::test::CorpusFiles(hostile));
    int n = 0;
    for (const char* archive : hostile) ExpectHostileExtractionStaysInside(Corpus(archive), n++);
}

// Each start mode puts the whole archive where its name says, without a window, except
// "-extractto", which asks.
TEST_F(ExtractTest, StartModesChooseTheirTargets) {
    MakeSource("src");
    ASSERT_TRUE(Tool("zip", {"-r", "-q", Path("pack.zip"), "a.txt", "sub"}, Path("src")));
    const Tree src = ReadTree(Path("src"));
    const struct {
        QStringList args;
        const char* target;
        bool window;
    } cases[] = {
        {{"-extract", Path("w0/pack.zip")}, "w0/pack", false},
        {{"-extracthere", Path("w1/pack.zip")}, "w1", false},
        {{"-extractdrop", Path("w2/pack.zip")}, "drop2/pack", false},
        {{"-extractdrophere", Path("w3/pack.zip")}, "drop3", false},
        {{"-cmdl", "-x", Path("w4/pack.zip"), Path("drop4")}, "drop4/pack", false},
        {{"-extractto", Path("w5/pack.zip")}, "chosen5", true},
    };
    int n = 0;
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.args.join(' ').toStdString());
        QDir().mkpath(Path(QStringLiteral("w%1").arg(n)));
        ASSERT_TRUE(QFile::copy(Path("pack.zip"), Path(QStringLiteral("w%1/pack.zip").arg(n))));
        QDir().mkpath(Path(QStringLiteral("drop%1").arg(n)));
        Write(QDir(dir.path()).relativeFilePath(ShellListFile()),
              (Path(QStringLiteral("drop%1").arg(n)) + "\r\n").toUtf8());
        xui.windows.clear();
        xui.choice = {};
        xui.choice.folder = Path(QStringLiteral("chosen%1").arg(n));
        xui.choice.startExplorer = true;
        ui.boxes.clear();
        c->RunCommandLine(tc.args);
        EXPECT_EQ(ui.Texts(), QStringList());
        EXPECT_EQ(xui.windows.size(), tc.window ? 1u : 0u);
        EXPECT_EQ(xui.openedFolders.isEmpty(), !tc.window);  // only the window-driven run opens the folder
        Tree got = ReadTree(Path(tc.target));
        got.remove("pack.zip");
        EXPECT_EQ(got, src);
        ++n;
    }
}

// A cabinet set whose third cabinet is missing, extracted by "-extract": the question comes
// once (nobody is there to change the disk, so it is never repeated), the run stops cleanly
// and the window is usable again.
TEST_F(ExtractTest, StartModeExtractOfACabinetSetWithAMissingCabinetAsksOnce) {
    PELLORA_REQUIRE_CORPUS("cab/cabextract/split-1.cab");
    QDir().mkpath(Path("set"));
    for (int n : {1, 2, 4, 5})
        ASSERT_TRUE(QFile::copy(pellora::test::CorpusPath(QString("cab/cabextract/split-%1.cab").arg(n)),
                                Path(QString("set/split-%1.cab").arg(n))));
    ui.boxes.clear();
    StartMode("-extract", Path("set/split-1.cab"));
    QStringList questions;
    for (const QString& t : ui.Texts())
        if (t.startsWith("Next Volume file not found")) questions << t;
    EXPECT_EQ(questions,
              QStringList{"Next Volume file not found: " + Path("set") + "/Split-3.CAB\r\nPlease change Disk"})
        << ui.Texts().join("|").toStdString();
    EXPECT_EQ(ui.OpenDialogs(), 0);
    EXPECT_EQ(c->StartMode, smNone);
    EXPECT_TRUE(c->Busy());
    // What came before the missing cabinet is there, and nothing half-written.
    const Tree got = ReadTree(Path("set/split-1"));
    EXPECT_TRUE(got.contains("small1.bin")) << QStringList(got.keys()).join(",").toStdString();
    EXPECT_FALSE(got.contains("medium3.bin"));
}

// A RAR volume set whose second volume is missing: an unattended run asks once, looks once
// more after the answer, says that the volume is missing and stops.
TEST_F(ExtractTest, StartModeExtractOfARarSetWithAMissingVolumeAsksOnce) {
    PELLORA_REQUIRE_CORPUS("rar/libarchive/rar5_multiarchive.part01.rar");
    QDir().mkpath(Path("rset"));
    for (int n : {1, 3, 4})
        ASSERT_TRUE(QFile::copy(
            pellora::test::CorpusPath(QString("rar/libarchive/rar5_multiarchive.part%1.rar").arg(n, 2, 10, QChar('0'))),
            Path(QString("rset/m.part%1.rar").arg(n, 2, 10, QChar('0')))));
    ui.boxes.clear();
    StartMode("-extract", Path("rset/m.part01.rar"));
    int questions = 0;
    for (const QString& t : ui.Texts())
        if (t.startsWith("Next Volume file not found") && t.contains("Please change Disk")) ++questions;
    EXPECT_EQ(questions, 1) << ui.Texts().join("|").toStdString();
    EXPECT_TRUE(ui.Texts().contains("Next Volume file not found \"" + Path("rset") + "/m.part02.rar\" !"))
        << ui.Texts().join("|").toStdString();
    EXPECT_EQ(c->StartMode, smNone);
}

// An archive whose names are encrypted asks for the password when it is opened (the
// session's password window), and says in one message why it cannot be listed when it
// cannot; never the comment message.
TEST_F(ExtractTest, OpeningRarWithEncryptedNamesAsksForThePassword) {
    PELLORA_REQUIRE_CORPUS("rar/phprar/encrypted_headers.rar");
    int asks = 0;
    ui.onPassword = [&](pellora::PasswordQuery& query) {
        ++asks;
        query.password = "samplepassword";
    };
    ui.boxes.clear();
    OpenArchive(pellora::test::CorpusPath("rar/phprar/encrypted_headers.rar"));
    EXPECT_EQ(asks, 1);
    EXPECT_LE(ui.boxes.size(), 1u);
    for (const QString& t : ui.Texts()) {
        EXPECT_TRUE(t.startsWith("The names in this archive are encrypted")) << t.toStdString();
        EXPECT_FALSE(t.contains("comment", Qt::CaseInsensitive)) << t.toStdString();
    }
    if (c->Model().Count() == 0) EXPECT_EQ(ui.boxes.size(), 1u);
    // A password belongs to its archive: opening it again after it was closed asks again.
    OpenArchive(pellora::test::CorpusPath("rar/phprar/encrypted_headers.rar"));
    EXPECT_EQ(asks, 2);
}
