// Pellora's TAR library through the adapter: archives made by bsdtar in each TAR variant
// list and extract to the original files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "ZuvTestUtil.h"

using namespace zuvtest;

namespace {

std::string LongName() {
    std::string name;
    for (int i = 0; i < 6; ++i) name += "folder_with_a_rather_long_name_" + std::to_string(i) + "/";
    return name + "file_with_a_long_name_too.txt";
}

void MakeTree(const std::string& root) {
    WriteFile(root + "/src/a.txt", "alpha\n");
    WriteFile(root + "/src/sub/b.bin", std::string(70000, '\x5a') + "end");
    WriteFile(root + "/src/" + LongName(), "deep\n");
    WriteFile(root + "/src/sub/empty", "");
}

}  // namespace

class ZuvTarFormats : public ::testing::TestWithParam<const char*> {};

TEST_P(ZuvTarFormats, ListsAndExtractsBsdtarArchives) {
    ASSERT_TRUE(HaveTool("bsdtar"));
    TempDir work;
    MakeTree(work.Path());
    ASSERT_EQ(RunTool({"bsdtar", "--format", GetParam(), "-cf", work / "t.tar", "src"}, nullptr, work.Path()), 0);

    pellora::TZuvTar tar(true, true, LibraryDir());
    auto entries = ListArchive(tar, work / "t.tar");
    std::map<std::string, std::uint32_t> sizes;
    for (auto& e : entries) {
        sizes[e.name] = e.size;
        EXPECT_NE(e.date, 0) << e.name;  // the TAR list shows the entry's date
    }
    EXPECT_EQ(sizes["src/a.txt"], 6u);
    EXPECT_EQ(sizes["src/sub/b.bin"], 70003u);
    EXPECT_EQ(sizes["src/" + LongName()], 5u);
    EXPECT_TRUE(sizes.count("src/sub/"));  // folders end with '/'

    // The extract operation's command: verb, quoted archive, bare target, names.
    TempDir out;
    std::string output;
    EXPECT_EQ(RunCommand(tar, "x \"" + work / "t.tar" + "\" " + out.Path() + "/ *.*\r\n", &output), 0) << output;
    EXPECT_EQ(TreeDiff(FileTree(out.Path()), FileTree(work.Path())), "only in second: t.tar\n") << output;

    // "e" drops the folders; a selected name extracts only that entry.
    TempDir flat;
    EXPECT_EQ(RunCommand(tar, "e \"" + work / "t.tar" + "\" " + flat.Path() + "/ src/sub/b.bin\r\n", &output), 0);
    auto tree = FileTree(flat.Path());
    ASSERT_EQ(tree.size(), 1u) << output;
    EXPECT_EQ(tree.begin()->first, "b.bin");
}

INSTANTIATE_TEST_SUITE_P(Variants, ZuvTarFormats, ::testing::Values("ustar", "gnutar", "pax", "paxr"));

TEST(ZuvTar, TargetFolderWithBlanksUnquoted) {
    TempDir work;
    MakeTree(work.Path());
    ASSERT_EQ(RunTool({"bsdtar", "-cf", work / "t.tar", "src/a.txt"}, nullptr, work.Path()), 0);
    std::string target = work / "my target folder";
    std::filesystem::create_directories(target);
    pellora::TZuvTar tar(true, true, LibraryDir());
    std::string output;
    EXPECT_EQ(RunCommand(tar, "x \"" + work / "t.tar" + "\" " + target + "/ *.*\r\n", &output), 0) << output;
    EXPECT_EQ(ReadFile(target + "/src/a.txt"), "alpha\n");
}

TEST(ZuvTar, HostileNamesAndLinksStayInside) {
    TempDir work;
    WriteFile(work / "payload", "evil\n");
    // An archive whose names climb out, and a link that points outside followed by a file
    // written "through" it.
    std::filesystem::create_directories(work / "build");
    std::filesystem::create_directories(work / "outside");
    std::filesystem::create_symlink(work / "outside", work / "build/link");
    WriteFile(work / "build/x", "through link\n");
    ASSERT_EQ(RunTool({"bsdtar", "-cf", work / "evil.tar", "-s", ",^payload$,../../escaped,", "-P", "payload"}, nullptr,
                      work.Path()),
              0);
    ASSERT_EQ(
        RunTool({"bsdtar", "-cf", work / "link.tar", "-s", ",^x$,link/probe,", "-C", work / "build", "link", "x"}), 0);
    pellora::TZuvTar tar(true, true, LibraryDir());
    for (const char* archive : {"evil.tar", "link.tar"}) {
        SCOPED_TRACE(archive);
        std::string target = work / "a/b/target";
        std::filesystem::create_directories(target);
        std::string output;
        RunCommand(tar, "x \"" + work / archive + "\" " + target + "/ *.*\r\n", &output);
        EXPECT_FALSE(Exists(work / "a/escaped")) << output;
        EXPECT_FALSE(Exists(work / "outside/probe")) << output;
        for (auto& p : std::filesystem::recursive_directory_iterator(work / "a"))
            EXPECT_FALSE(p.is_symlink()) << p.path();
    }
}

TEST(ZuvTar, NotATarIsRefused) {
    TempDir work;
    WriteFile(work / "x.tar", std::string(2000, 'x'));
    pellora::TZuvTar tar(true, true, LibraryDir());
    EXPECT_EQ(tar.CheckArchive((work / "x.tar").c_str(), 0), 0);
}

TEST(ZuvTar, SizesAboveFourGigabytesThroughTheExCalls) {
    // A sparse 5 GiB member: bsdtar stores it with a pax size record.
    TempDir work;
    { std::ofstream big(work / "big.bin", std::ios::binary); }
    std::filesystem::resize_file(work / "big.bin", 5ull << 30);
    ASSERT_EQ(RunTool({"bsdtar", "--format", "pax", "--read-sparse", "-cf", work / "big.tar", "big.bin"}, nullptr,
                      work.Path()),
              0);
    pellora::TZuvTar tar(true, true, LibraryDir());
    HARC h = tar.OpenArchive(nullptr, (work / "big.tar").c_str(), 0);
    ASSERT_NE(h, nullptr);
    INDIVIDUALINFO info;
    ASSERT_EQ(tar.FindFirst(h, "*.*", &info), 0);
    std::uint64_t size = 0;
    EXPECT_TRUE(tar.GetOriginalSizeEx(h, &size));
    EXPECT_EQ(size, 5ull << 30);
    EXPECT_EQ(info.dwOriginalSize, 0xFFFFFFFFu);  // the 32-bit field is capped, not wrapped
    tar.CloseArchive(h);
}

TEST(ZuvTar, HardLinkedFilesAreExtractedAsCopies) {
    TempDir work;
    WriteFile(work / "src/one.txt", "shared data\n");
    std::filesystem::create_hard_link(work / "src/one.txt", work / "src/two.txt");
    ASSERT_EQ(RunTool({"bsdtar", "-cf", work / "h.tar", "src"}, nullptr, work.Path()), 0);
    pellora::TZuvTar tar(true, true, LibraryDir());
    TempDir out;
    std::string output;
    EXPECT_EQ(RunCommand(tar, "x \"" + work / "h.tar" + "\" " + out.Path() + "/ *.*\r\n", &output), 0) << output;
    EXPECT_EQ(ReadFile(out / "src/one.txt"), "shared data\n");
    EXPECT_EQ(ReadFile(out / "src/two.txt"), "shared data\n") << output;
}

namespace {

// Relative path -> "mode mtime" of every regular file below `root`.
std::map<std::string, std::string> FileMeta(const std::string& root) {
    std::map<std::string, std::string> meta;
    for (auto& p : std::filesystem::recursive_directory_iterator(root)) {
        if (!p.is_regular_file() || p.is_symlink()) continue;
        struct stat st {};
        stat(p.path().c_str(), &st);
        meta[std::filesystem::relative(p.path(), root).string()] =
            std::to_string(st.st_mode & 07777) + " " + std::to_string(st.st_mtime);
    }
    return meta;
}

std::string Pattern(std::size_t size, unsigned seed) {
    std::string data(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : data) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return data;
}

struct LargeCase {
    const char* label;
    std::vector<std::string> create;  // bsdtar arguments after "-cf archive"
    std::vector<std::string> append;  // a second bsdtar run with "-rf archive", if any
};

}  // namespace

// Members big enough to be copied straight from the archive (and by the second thread) come
// out as bsdtar makes them: contents, permission bits and times; a later member of the same
// name wins; hard links to them, sparse and compressed archives take the other ways.
TEST(ZuvTar, LargeMembersExtractLikeBsdtar) {
    ASSERT_TRUE(HaveTool("bsdtar"));
    const LargeCase cases[] = {
        {"ustar", {"--format", "ustar", "src"}, {}},
        {"pax", {"--format", "pax", "src"}, {}},
        {"gnutar", {"--format", "gnutar", "src"}, {}},
        {"gzip", {"-z", "src"}, {}},
        {"sparse", {"--format", "pax", "--read-sparse", "src"}, {}},
        {"same name twice", {"src"}, {"src/sub/big2.bin"}},
    };
    for (const LargeCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir work;
        WriteFile(work / "src/big1.bin", Pattern(3 << 20, 1));
        WriteFile(work / "src/sub/big2.bin", Pattern((5 << 20) + 17, 2));
        WriteFile(work / "src/sub/big3.bin", Pattern(2 << 20, 3));
        WriteFile(work / "src/mid.bin", Pattern(100000, 4));
        WriteFile(work / "src/small.txt", "small\n");
        std::filesystem::create_hard_link(work / "src/big1.bin", work / "src/sub/link.bin");
        chmod((work / "src/sub/big3.bin").c_str(), 0444);
        chmod((work / "src/big1.bin").c_str(), 0750);
        chmod((work / "src/mid.bin").c_str(), 0604);
        {
            std::ofstream sparse(work / "src/sparse.bin", std::ios::binary);
            sparse.seekp(3 << 20);
            sparse << "end";
        }
        std::vector<std::string> create = {"bsdtar", "-cf", work / "t.tar"};
        create.insert(create.end(), c.create.begin(), c.create.end());
        ASSERT_EQ(RunTool(create, nullptr, work.Path()), 0);
        if (!c.append.empty()) {
            WriteFile(work / "src/sub/big2.bin", Pattern(4 << 20, 9));
            std::vector<std::string> append = {"bsdtar", "-rf", work / "t.tar"};
            append.insert(append.end(), c.append.begin(), c.append.end());
            ASSERT_EQ(RunTool(append, nullptr, work.Path()), 0);
        }
        TempDir expected;
        ASSERT_EQ(RunTool({"bsdtar", "-xf", work / "t.tar"}, nullptr, expected.Path()), 0);

        pellora::TZuvTar tar(true, true, LibraryDir());
        TempDir out;
        // A file and a link to outside already at two of the names: both are replaced, and
        // nothing is written through the link.
        WriteFile(out / "src/big1.bin", "old");
        WriteFile(work / "outside.bin", "outside");
        std::filesystem::create_directories(out / "src/sub");
        std::filesystem::create_symlink(work / "outside.bin", out / "src/sub/big3.bin");
        std::string output;
        EXPECT_EQ(RunCommand(tar, "x \"" + work / "t.tar" + "\" " + out.Path() + "/ *.*\r\n", &output), 0) << output;
        EXPECT_EQ(TreeDiff(FileTree(out.Path()), FileTree(expected.Path())), "") << output;
        EXPECT_EQ(FileMeta(out.Path()), FileMeta(expected.Path()));
        EXPECT_EQ(ReadFile(work / "outside.bin"), "outside");
        EXPECT_FALSE(std::filesystem::is_symlink(out / "src/sub/big3.bin"));
        EXPECT_NE(output.find("file(s) extracted"), std::string::npos) << output;
        EXPECT_EQ(output.find("error"), std::string::npos) << output;
        for (auto& p : std::filesystem::recursive_directory_iterator(out.Path()))
            EXPECT_EQ(p.path().filename().string().rfind(".plr", 0), std::string::npos) << p.path();
    }
}

// A cut-off archive reports the damage instead of extracting the missing part as zeros.
TEST(ZuvTar, CutOffLargeMemberIsReported) {
    TempDir work;
    WriteFile(work / "src/big.bin", Pattern(4 << 20, 5));
    ASSERT_EQ(RunTool({"bsdtar", "-cf", work / "t.tar", "src"}, nullptr, work.Path()), 0);
    std::filesystem::resize_file(work / "t.tar", (2 << 20) + 1024);
    pellora::TZuvTar tar(true, true, LibraryDir());
    TempDir out;
    std::string output;
    EXPECT_NE(RunCommand(tar, "x \"" + work / "t.tar" + "\" " + out.Path() + "/ *.*\r\n", &output), 0) << output;
    EXPECT_FALSE(Exists(out / "src/big.bin")) << output;
}
