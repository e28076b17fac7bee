// Every kind, extracted by the "-extract" start mode, gives back the packed tree; hostile
// archives write nothing outside the target.
#include "ExtractFixture.h"

using namespace pellora;

namespace {

struct TreeCase {
    const char* kind;
    const char* archive;  // file name in the case folder
    const char* target;   // folder "-extract" makes beside it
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
        for (const QString& t : ui.Texts()) EXPECT_TRUE(t.startsWith("7-Zip archives cannot be listed")) << t.toStdString();
        EXPECT_EQ(ReadTree(base + "/" + tc.target), ReadTree(base + "/src"));
        EXPECT_EQ(c->StartMode, smNone);
        EXPECT_FALSE(c->Unattended);
        EXPECT_TRUE(c->Busy());
        EXPECT_TRUE(c->DropAccepted());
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
    QByteArray tarBytes;
    {
        QProcess p;
        p.start("gzip", {"-dc", Path("one/t.tgz")});
        p.waitForFinished();
        tarBytes = p.readAllStandardOutput();
    }
    ASSERT_FALSE(tarBytes.isEmpty());

    const struct { const char* archive; const char* output; QByteArray expected; } cases[] = {
        {"one/a.txt.gz", "one/a.txt/a.txt", ReadTree(src)["a.txt"]},
        {"one/b.bin.bz2", "one/b.bin/b.bin", ReadTree(src)["sub/b.bin"]},
        {"one/c.uue", "one/c/c.txt", ReadTree(src)["sub/deeper/c d.txt"]},
        {"one/t.tgz", "one/t/t.tar", tarBytes},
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
    ASSERT_TRUE(Tool("bsdtar", {"-cf", Path("mk/link.tar"), "-s", ",^link2,link,", "link", "link2/pwn.txt"}, Path("mk")));
    Write("mk/d/x/escape.txt", "dotdot");
    ASSERT_TRUE(Tool("bsdtar", {"-P", "-cf", Path("mk/dotdot.tar"), "../x/escape.txt"}, Path("mk/d/x")));

    ExpectHostileExtractionStaysInside(Path("mk/link.tar"), 0);
    ExpectHostileExtractionStaysInside(Path("mk/dotdot.tar"), 1);
}

// The same for hostile archives of the other kinds, from the corpus.
TEST_F(ExtractTest, HostileCorpusArchivesWriteNothingOutsideTheTarget) {
    const char* hostile[] = {
        "zip/sharpcompress/Zip.Evil.zip",
        "rar/rarfile/rar5-evil-symlink-traversal.rar",
        "ace/unace/dirtraversal1.ace",
        "ace/unace/dirtraversal2.ace",
        "lha/lhasa/regression/abspath.lzh",
        "lha/lhasa/regression/dotdot.lzh",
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
    const struct { QStringList args; const char* target; bool window; } cases[] = {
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
        Write(QDir(dir.path()).relativeFilePath(ShellListFile()), (Path(QStringLiteral("drop%1").arg(n)) + "\r\n").toUtf8());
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
