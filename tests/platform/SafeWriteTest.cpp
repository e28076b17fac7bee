// The safe writer against hostile names and planted links: nothing is ever written outside
// the target folder, a failed or cancelled file leaves no temporary file behind and never
// replaces the file it was meant to replace.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/safewrite/EntryName.h"
#include "platform/safewrite/OutputFile.h"
#include "platform/safewrite/Target.h"

using namespace pellora::safewrite;
namespace fs = std::filesystem;

namespace {

using Steps = std::vector<std::string>;

// base/ holds target/ and outside/; outside/ starts with one file that must never change.
class SafeWrite : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "plrsafewriteXXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        fs::create_directories(base_ / "target");
        fs::create_directories(base_ / "outside");
        Put(base_ / "outside/victim.txt", "precious");
        outsideBefore_ = Tree(base_ / "outside");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    static void Put(const fs::path& path, const std::string& data) {
        std::ofstream out(path, std::ios::binary);
        out << data;
    }
    static std::string Get(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Every entry below `root` (links not followed): relative name -> "dir", "link:<text>" or
    // the file's content.
    static std::map<std::string, std::string> Tree(const fs::path& root) {
        std::map<std::string, std::string> tree;
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
            const std::string rel = fs::relative(it->path(), root).string();
            if (it->is_symlink())
                tree[rel] = "link:" + fs::read_symlink(it->path()).string();
            else if (it->is_directory())
                tree[rel] = "dir";
            else
                tree[rel] = Get(it->path());
        }
        return tree;
    }
    // Names in `folder` that look like the writer's temporary files.
    static std::vector<std::string> Temporaries(const fs::path& folder) {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(".plr", 0) == 0) found.push_back(name);
        }
        return found;
    }
    fs::path Target() const { return base_ / "target"; }
    fs::path Outside() const { return base_ / "outside"; }

    // Writes `data` as `steps` below the target; the writer's answer.
    static bool WriteSteps(pellora::safewrite::Target& target, const Steps& steps, const std::string& data,
                           WriteError& error) {
        OutputFile file;
        if (!target.CreateFile(steps, 0644, file, error)) return false;
        if (!file.Write(data.data(), data.size())) return false;
        return file.Commit(error);
    }

    void ExpectOutsideUntouched() {
        EXPECT_EQ(Tree(Outside()), outsideBefore_);
        // Nothing new beside target/ and outside/ either.
        std::vector<std::string> top;
        for (const auto& e : fs::directory_iterator(base_)) top.push_back(e.path().filename().string());
        std::sort(top.begin(), top.end());
        EXPECT_EQ(top, (std::vector<std::string>{"outside", "target"}));
    }

    fs::path base_;
    std::map<std::string, std::string> outsideBefore_;
};

}  // namespace

// Each hostile stored name, taken apart as an extractor does and then written: the table says
// whether the name counts as contained, whether a file is written and where it lands.
TEST_F(SafeWrite, HostileNamesStayInsideTheTarget) {
    fs::create_directories(Target() / "real");
    fs::create_symlink(Outside(), Target() / "planted");                    // a folder link out
    fs::create_symlink(Outside() / "victim.txt", Target() / "victim.txt");  // a file link out
    fs::create_symlink(Outside(), Target() / "real/deeper");                // a link further down
    const std::string longName(300, 'n');
    const std::string longFolder(300, 'f');
    struct Case {
        std::string stored;
        bool contained;      // the pure check
        bool written;        // the writer accepted its steps
        const char* landed;  // relative path of the file written, below the target
    } cases[] = {
        {"/etc/plr-absolute.txt", false, true, "etc/plr-absolute.txt"},
        {"../escape.txt", false, true, "escape.txt"},
        {"a/../../b.txt", false, true, "a/b.txt"},
        {"C:\\drive.txt", false, true, "drive.txt"},
        {"planted/through-folder-link.txt", true, false, nullptr},
        {"real/deeper/through-inner-link.txt", true, false, nullptr},
        {"victim.txt", true, true, "victim.txt"},  // the link is replaced, not written through
        {"", false, false, nullptr},
        {longName, true, false, nullptr},
        {longFolder + "/x.txt", true, false, nullptr},
        {"notes 10:30.txt", true, true, "notes 10:30.txt"},
        {"ab:c/d:e.txt", true, true, "ab:c/d:e.txt"},
        {"sub\\dir\\win.txt", true, true, "sub/dir/win.txt"},
    };
    pellora::safewrite::Target target;
    WriteError openError;
    ASSERT_TRUE(target.Open(Target().string(), false, openError)) << openError.Text();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.substr(0, 60));
        const EntryPath path = SplitEntryName(c.stored, Separators::SlashOrBackslash);
        EXPECT_EQ(path.Contained(), c.contained);
        WriteError error;
        const bool written = WriteSteps(target, path.steps, "data of " + c.stored, error);
        EXPECT_EQ(written, c.written) << error.Text();
        if (!written) EXPECT_TRUE(error);
        if (c.landed) {
            EXPECT_FALSE(fs::is_symlink(Target() / c.landed));
            EXPECT_EQ(Get(Target() / c.landed), "data of " + c.stored);
        }
    }
    EXPECT_EQ(Get(Outside() / "victim.txt"), "precious");
    EXPECT_TRUE(fs::is_symlink(Target() / "planted"));
    EXPECT_TRUE(Temporaries(Target()).empty());
    ExpectOutsideUntouched();
}

// Steps handed to the writer directly are checked again: a caller that forgets the name
// check still cannot leave the target.
TEST_F(SafeWrite, WriterRefusesStepsThatAreNoPlainNames) {
    pellora::safewrite::Target target;
    WriteError error;
    ASSERT_TRUE(target.Open(Target().string(), false, error));
    const Steps bad[] = {{"..", "x.txt"}, {"a", "..", "..", "x.txt"}, {"/etc", "x"}, {"a/../../x"}, {"."}, {""}, {}};
    for (const Steps& steps : bad) {
        WriteError e;
        EXPECT_FALSE(WriteSteps(target, steps, "x", e));
        EXPECT_EQ(e.kind, WriteError::Kind::BadStep);
        if (!steps.empty()) {
            WriteError f;
            EXPECT_FALSE(target.OpenFolder(steps, f));
            EXPECT_EQ(f.kind, WriteError::Kind::BadStep);
        }
    }
    EXPECT_TRUE(Tree(Target()).empty());
    ExpectOutsideUntouched();
}

TEST_F(SafeWrite, FolderStepsNeverFollowLinks) {
    fs::create_symlink(Outside(), Target() / "out");
    Put(Target() / "file", "x");
    pellora::safewrite::Target target;
    WriteError error;
    ASSERT_TRUE(target.Open(Target().string(), false, error));
    for (const Steps& steps : {Steps{"out"}, Steps{"out", "made"}, Steps{"file"}, Steps{"file", "made"}}) {
        WriteError e;
        EXPECT_FALSE(target.OpenFolder(steps, e));
        EXPECT_EQ(e.kind, WriteError::Kind::NotAFolder) << e.Text();
        EXPECT_EQ(e.number, steps.front() == "out" ? ELOOP : ENOTDIR);  // a link, or a file, in the way
    }
    WriteError made;
    EXPECT_TRUE(target.OpenFolder(Steps{"new", "deep", "folder"}, made)) << made.Text();
    EXPECT_TRUE(fs::is_directory(Target() / "new/deep/folder"));
    WriteError missing;
    EXPECT_FALSE(target.FindFolder(Steps{"not", "there"}, missing));
    EXPECT_EQ(missing.kind, WriteError::Kind::Missing);
    EXPECT_FALSE(fs::exists(Target() / "not"));
    ExpectOutsideUntouched();
}

TEST_F(SafeWrite, ProbeTellsWhatIsThereWithoutFollowingLinks) {
    fs::create_directories(Target() / "d");
    Put(Target() / "d/f", "x");
    fs::create_symlink(Outside() / "victim.txt", Target() / "l");
    fs::create_symlink(Outside(), Target() / "dl");
    pellora::safewrite::Target target;
    WriteError error;
    ASSERT_TRUE(target.Open(Target().string(), false, error));
    using E = pellora::safewrite::Target::Existing;
    EXPECT_EQ(target.Probe(Steps{"d"}), E::Folder);
    EXPECT_EQ(target.Probe(Steps{"d", "f"}), E::File);
    EXPECT_EQ(target.Probe(Steps{"l"}), E::Link);
    EXPECT_EQ(target.Probe(Steps{"dl"}), E::Link);
    EXPECT_EQ(target.Probe(Steps{"none"}), E::None);
    EXPECT_EQ(target.Probe(Steps{"none", "x"}), E::None);
    EXPECT_EQ(target.Probe(Steps{"dl", "victim.txt"}), E::Other);  // never looked at through the link
    EXPECT_FALSE(fs::exists(Target() / "none"));
}

// A file that fails or is dropped half way leaves no temporary file and the old file as it was.
TEST_F(SafeWrite, FailedOrCancelledFileLeavesTheOldFileAndNoTemporary) {
    Put(Target() / "keep.txt", "old content");
    pellora::safewrite::Target target;
    WriteError error;
    ASSERT_TRUE(target.Open(Target().string(), false, error));
    {
        // Cancelled: dropped without Commit.
        OutputFile file;
        ASSERT_TRUE(target.CreateFile(Steps{"keep.txt"}, 0644, file, error));
        ASSERT_TRUE(file.Write("new half", 8));
        EXPECT_FALSE(Temporaries(Target()).empty());
    }
    EXPECT_EQ(Get(Target() / "keep.txt"), "old content");
    EXPECT_TRUE(Temporaries(Target()).empty());
    {
        // Discarded explicitly, then a second file of the same name that is committed.
        OutputFile file;
        ASSERT_TRUE(target.CreateFile(Steps{"keep.txt"}, 0644, file, error));
        file.Discard();
        EXPECT_EQ(Get(Target() / "keep.txt"), "old content");
    }
    {
        // The rename fails: a folder took the name while the file was written.
        OutputFile file;
        ASSERT_TRUE(target.CreateFile(Steps{"late"}, 0644, file, error));
        ASSERT_TRUE(file.Write("x", 1));
        fs::create_directories(Target() / "late/inner");
        WriteError commitError;
        EXPECT_FALSE(file.Commit(commitError));
        EXPECT_EQ(commitError.kind, WriteError::Kind::Replace);
        EXPECT_TRUE(fs::is_directory(Target() / "late/inner"));
    }
    EXPECT_TRUE(Temporaries(Target()).empty());
    // A file that is an existing folder is refused before anything is written.
    OutputFile onFolder;
    WriteError folderError;
    EXPECT_FALSE(target.CreateFile(Steps{"late"}, 0644, onFolder, folderError));
    EXPECT_EQ(folderError.number, EISDIR);
    ExpectOutsideUntouched();
}

// A real write failure: the file size limit makes write() fail with EFBIG.
TEST_F(SafeWrite, WriteErrorKeepsTheOldFile) {
    Put(Target() / "big.bin", "old content");
    pellora::safewrite::Target target;
    WriteError error;
    ASSERT_TRUE(target.Open(Target().string(), false, error));
    OutputFile file;
    ASSERT_TRUE(target.CreateFile(Steps{"big.bin"}, 0644, file, error));
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string data(100000, 'z');
    const bool wrote = file.Write(data.data(), data.size());
    const int number = errno;
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(number, EFBIG);
    file.Discard();
    EXPECT_EQ(Get(Target() / "big.bin"), "old content");
    EXPECT_TRUE(Temporaries(Target()).empty());
}

TEST_F(SafeWrite, CommitSetsModeAndTimeAndReplacesAtomically) {
    Put(Target() / "f.txt", "old");
    pellora::safewrite::Target target;
    WriteError error;
    ASSERT_TRUE(target.Open(Target().string(), false, error));
    OutputFile file;
    ASSERT_TRUE(target.CreateFile(Steps{"f.txt"}, 0600, file, error));
    ASSERT_TRUE(file.Write("new", 3));
    EXPECT_EQ(Get(Target() / "f.txt"), "old");  // nothing visible before the commit
    file.SetMode(0751);
    file.SetModified(946684800, 5);  // 2000-01-01
    ASSERT_TRUE(file.Commit(error)) << error.Text();
    EXPECT_EQ(Get(Target() / "f.txt"), "new");
    struct stat st {};
    ASSERT_EQ(::stat((Target() / "f.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(st.st_mtim.tv_sec, 946684800);
    EXPECT_EQ(st.st_mtim.tv_nsec, 5);
    EXPECT_TRUE(Temporaries(Target()).empty());
}

TEST_F(SafeWrite, TargetIsMadeWhenAskedAndOpenedOtherwise) {
    pellora::safewrite::Target target;
    WriteError error;
    EXPECT_FALSE(target.Open((Target() / "a/b").string(), false, error));
    EXPECT_EQ(error.kind, WriteError::Kind::OpenTarget);
    WriteError made;
    EXPECT_TRUE(target.Open((Target() / "a/b").string(), true, made)) << made.Text();
    EXPECT_TRUE(fs::is_directory(Target() / "a/b"));
    // The target itself may be reached through a link: it is the caller's choice.
    fs::create_symlink(Target() / "a", base_ / "target/alias");
    WriteError viaLink;
    EXPECT_TRUE(target.Open((Target() / "alias/b").string(), false, viaLink)) << viaLink.Text();
}

TEST_F(SafeWrite, LinksAreMadeOnlyWhenTheyStayInside) {
    Put(Target() / "data.txt", "content");
    pellora::safewrite::Target target;
    WriteError error;
    ASSERT_TRUE(target.Open(Target().string(), false, error));
    WriteError e1;
    EXPECT_TRUE(target.MakeSymlink(Steps{"sub", "toData"}, "../data.txt", e1)) << e1.Text();
    EXPECT_EQ(Get(Target() / "sub/toData"), "content");
    for (const char* text : {"..", "../outside", "/etc/passwd", "sub/../.."}) {
        WriteError e;
        EXPECT_FALSE(target.MakeSymlink(Steps{"up"}, text, e)) << text;
        EXPECT_EQ(e.kind, WriteError::Kind::LinkLeadsOut);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(Target() / "up")));
    // A later entry written below a link that was made is refused, not followed.
    WriteError e2;
    ASSERT_TRUE(target.MakeSymlink(Steps{"dirlink"}, "sub", e2));
    WriteError e3;
    EXPECT_FALSE(WriteSteps(target, Steps{"dirlink", "x.txt"}, "x", e3));
    EXPECT_EQ(e3.kind, WriteError::Kind::NotAFolder);
    // Hard links: to a regular file inside only.
    WriteError e4;
    EXPECT_TRUE(target.MakeHardLink(Steps{"data.txt"}, Steps{"sub", "hard.txt"}, e4)) << e4.Text();
    EXPECT_EQ(Get(Target() / "sub/hard.txt"), "content");
    EXPECT_FALSE(fs::is_symlink(Target() / "sub/hard.txt"));
    fs::create_symlink(Outside() / "victim.txt", Target() / "outlink");
    WriteError e5;
    EXPECT_FALSE(target.MakeHardLink(Steps{"outlink"}, Steps{"copy.txt"}, e5));
    WriteError e6;
    EXPECT_TRUE(target.MakeHardLink(Steps{"data.txt"}, Steps{"sub", "hard.txt"}, e6)) << e6.Text();  // same file again
    EXPECT_TRUE(Temporaries(Target()).empty());
    ExpectOutsideUntouched();
}

// Folders kept open by the target stay right when there are more than it keeps.
TEST_F(SafeWrite, ManyFoldersAreWalkedCorrectly) {
    pellora::safewrite::Target target;
    WriteError error;
    ASSERT_TRUE(target.Open(Target().string(), false, error));
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 150; ++i) {
            WriteError e;
            const Steps steps{"d" + std::to_string(i % 7), "e" + std::to_string(i), "f.txt"};
            ASSERT_TRUE(WriteSteps(target, steps, std::to_string(i), e)) << e.Text();
        }
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(Get(Target() / ("d" + std::to_string(i % 7)) / ("e" + std::to_string(i)) / "f.txt"),
                  std::to_string(i));
}
