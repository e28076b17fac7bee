// One extraction request, the same for every back-end family, run through the same job: each
// family's route gives back what the archive holds, and the job leaves the session as it found
// it.
#include "ExtractFixture.h"
#include "ExtractJob.h"
#include "kinds/KindTable.h"

using namespace pellora;

namespace {

// The request of a multi-archive run: no window, each archive into a folder named after it.
ExtractRequest SameRequest(const QString& folder) {
    ExtractRequest request;
    request.MultiExtractRunning = true;
    request.MultiExtractFolder = folder;
    return request;
}

}  // namespace

class ExtractJobTest : public ExtractTest {
protected:
    // Opens `archive`, runs the request through a job and returns the tree it made.
    Tree RunJob(const QString& archive, KindFamily expectedFamily) {
        OpenArchive(archive);
        EXPECT_EQ(KindInfo(c->Session().ArchiveKind).family, expectedFamily);
        const QString out = Path("out/");
        bool cancel = false;
        ExtractJob job({*c, *store, xui, c->Back(), cancel, {}, {}}, SameRequest(out));
        c->OperationConfirmed = true;
        job.Run();
        EXPECT_FALSE(c->OperationConfirmed);
        EXPECT_FALSE(c->Unattended);
        EXPECT_TRUE(c->Busy());
        EXPECT_TRUE(c->DropAccepted());
        EXPECT_TRUE(xui.windows.empty());
        return ReadTree(FolderNamedAfterArchive(out, archive));
    }
};

TEST_F(ExtractJobTest, TheSameRequestThroughEveryToolMadeFamily) {
    MakeSource("src");
    const Tree src = ReadTree(Path("src"));
    const struct {
        const char* archive;
        KindFamily family;
        QStringList make;  // "%A" is the archive path
    } cases[] = {
        {"f.zip", KindFamily::ZipComponent, {"zip", "-r", "-q", "%A", "a.txt", "sub"}},
        {"f.cab", KindFamily::Cabinet, {"gcab", "-c", "%A", "a.txt", "sub/b.bin", "sub/deeper/c d.txt"}},
        {"f.tar", KindFamily::CommonArchiver, {"bsdtar", "-cf", "%A", "a.txt", "sub"}},
        {"f.lzh", KindFamily::CommonArchiver, {"lha", "a", "%A", "a.txt", "sub"}},
        {"f.arj", KindFamily::CommonArchiver, {"arj", "a", "-r", "-y", "%A", "*"}},
        {"f.7z", KindFamily::Console, {"7za", "a", "-bd", "%A", "a.txt", "sub"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.archive);
        QStringList step = tc.make;
        step.replaceInStrings("%A", Path(tc.archive));
        const QString program = step.takeFirst();
        ASSERT_TRUE(Tool(program, step, Path("src")));
        EXPECT_EQ(RunJob(Path(tc.archive), tc.family), src);
    }
    // The own formats: one file each.
    ASSERT_TRUE(Tool("gzip", {"-k", "a.txt"}, Path("src")));
    ASSERT_TRUE(QFile::rename(Path("src/a.txt.gz"), Path("g.gz")));
    const Tree one{{"a.txt", src["a.txt"]}};
    EXPECT_EQ(RunJob(Path("g.gz"), KindFamily::OwnFormat), one);
}

TEST_F(ExtractJobTest, TheSameRequestThroughTheRarAndAceLibraries) {
    PELLORA_REQUIRE_CORPUS({"ace/patool/t.ace", "rar/libarchive/rar_basic.rar"});
    for (const char* name : {"ace/patool/t.ace", "rar/libarchive/rar_basic.rar"}) {
        SCOPED_TRACE(name);
        const QString copy = Path(QFileInfo(name).fileName());
        ASSERT_TRUE(QFile::copy(test::CorpusPath(name), copy));
        const bool ace = copy.endsWith(".ace");
        const Tree got = RunJob(copy, ace ? KindFamily::AceLibrary : KindFamily::RarLibrary);
        const char* file = ace ? "t/t.txt" : "test.txt";
        ASSERT_TRUE(got.contains(file)) << got.keys().join(' ').toStdString();
        EXPECT_FALSE(got[file].isEmpty());
    }
}
