// Pellora's TAR library through the adapter: archives made by bsdtar in each TAR variant
// list and extract to the original files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ZuvTestUtil.h"

using namespace zuvtest;

namespace {

// Six 33-character folder levels plus a 29-character file name make 227 characters (231 with
// "src/"), longer than the 100-byte name field of a plain tar header.
std::string LongName()
{
    std::string name;
    for (int i = 0; i < 6; ++i)
        name += "folder_with_a_rather_long_name_" + std::to_string(i) + "/";
    return name + "file_with_a_long_name_too.txt";
}

// The sizes the test checks: a.txt 6 bytes, b.bin 70,000 identical bytes plus "end" (70,003,
// spanning many 512-byte blocks), the deep file 5 bytes, and empty 0.
void MakeTree(const std::string& root)
{
    WriteFile(root + "/src/a.txt", "alpha\n");
    WriteFile(root + "/src/sub/b.bin", std::string(70000, '\x5a') + "end");
    WriteFile(root + "/src/" + LongName(), "deep\n");
    WriteFile(root + "/src/sub/empty", "");
}

}  // namespace

// The parameter is the name bsdtar takes after --format.
class ZuvTarFormats : public ::testing::TestWithParam<const char*> {};

TEST_P(ZuvTarFormats, ListsAndExtractsBsdtarArchives)
{
    ASSERT_TRUE(HaveTool("bsdtar"));
    TempDir work;
    MakeTree(work.Path());
    // The archive is made inside the work folder from the relative "src", so every entry name
    // starts with "src/".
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
    // Only checks that the folder entry is present; its size is not compared.
    EXPECT_TRUE(sizes.count("src/sub/"));  // folders end with '/'

    // The extract operation's command: verb, quoted archive, bare target, names.
    TempDir out;
    std::string output;
    // The command is the verb, the quoted archive, the unquoted target with a trailing slash, the
    // mask and a CRLF. The trees differ only by t.tar because the work folder also holds the
    // archive.
    EXPECT_EQ(RunCommand(tar, "x \"" + work / "t.tar" + "\" " + out.Path() + "/ *.*\r\n", &output), 0) << output;
    EXPECT_EQ(TreeDiff(FileTree(out.Path()), FileTree(work.Path())), "only in second: t.tar\n") << output;

    // "e" drops the folders; a selected name extracts only that entry.
    TempDir flat;
    // One named entry with "e" must yield just b.bin at the top of the target, without its
    // folders.
    EXPECT_EQ(RunCommand(tar, "e \"" + work / "t.tar" + "\" " + flat.Path() + "/ src/sub/b.bin\r\n", &output), 0);
    auto tree = FileTree(flat.Path());
    ASSERT_EQ(tree.size(), 1u) << output;
    EXPECT_EQ(tree.begin()->first, "b.bin");
}

INSTANTIATE_TEST_SUITE_P(Variants, ZuvTarFormats, ::testing::Values("ustar", "gnutar", "pax", "paxr"));

// The target path contains blanks yet is passed unquoted, and the file must still land inside it.
TEST(ZuvTar, TargetFolderWithBlanksUnquoted)
{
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

// evil.tar stores "../../escaped" (-s renames it, -P keeps it), which from work/a/b/target would
// resolve to work/a/escaped. link.tar holds a link to work/outside and then a file named
// link/probe.
TEST(ZuvTar, HostileNamesAndLinksStayInside)
{
    TempDir work;
    WriteFile(work / "payload", "evil\n");
    // An archive whose names climb out, and a link that points outside followed by a file
    // written "through" it.
    std::filesystem::create_directories(work / "build");
    std::filesystem::create_directories(work / "outside");
    std::filesystem::create_symlink(work / "outside", work / "build/link");
    WriteFile(work / "build/x", "through link\n");
    ASSERT_EQ(RunTool({"bsdtar", "-cf", work / "evil.tar", "-s", ",^payload$,../../escaped,", "-P", "payload"},
                      nullptr, work.Path()), 0);
    ASSERT_EQ(RunTool({"bsdtar", "-cf", work / "link.tar", "-s", ",^x$,link/probe,", "-C", work / "build", "link", "x"}), 0);
    pellora::TZuvTar tar(true, true, LibraryDir());
    for (const char* archive : {"evil.tar", "link.tar"}) {
        SCOPED_TRACE(archive);
        std::string target = work / "a/b/target";
        std::filesystem::create_directories(target);
        std::string output;
        // The result is not checked: the test only requires that nothing lands outside and no link
        // is made.
        RunCommand(tar, "x \"" + work / archive + "\" " + target + "/ *.*\r\n", &output);
        EXPECT_FALSE(Exists(work / "a/escaped")) << output;
        EXPECT_FALSE(Exists(work / "outside/probe")) << output;
        for (auto& p : std::filesystem::recursive_directory_iterator(work / "a"))
            EXPECT_FALSE(p.is_symlink()) << p.path();
    }
}

TEST(ZuvTar, NotATarIsRefused)
{
    TempDir work;
    WriteFile(work / "x.tar", std::string(2000, 'x'));
    pellora::TZuvTar tar(true, true, LibraryDir());
    // 2000 bytes of one letter; a result of 0 means the file is rejected as a TAR.
    EXPECT_EQ(tar.CheckArchive((work / "x.tar").c_str(), 0), 0);
}

TEST(ZuvTar, SizesAboveFourGigabytesThroughTheExCalls)
{
    // A sparse 5 GiB member: bsdtar stores it with a pax size record.
    TempDir work;
    {
        // The scope closes the empty file before it is resized.
        std::ofstream big(work / "big.bin", std::ios::binary);
    }
    // 5 << 30 is 5,368,709,120 bytes, made sparse by resize_file.
    std::filesystem::resize_file(work / "big.bin", 5ull << 30);
    ASSERT_EQ(RunTool({"bsdtar", "--format", "pax", "--read-sparse", "-cf", work / "big.tar", "big.bin"}, nullptr, work.Path()), 0);
    pellora::TZuvTar tar(true, true, LibraryDir());
    HARC h = tar.OpenArchive(nullptr, (work / "big.tar").c_str(), 0);
    ASSERT_NE(h, nullptr);
    INDIVIDUALINFO info;
    ASSERT_EQ(tar.FindFirst(h, "*.*", &info), 0);
    std::uint64_t size = 0;
    EXPECT_TRUE(tar.GetOriginalSizeEx(h, &size));
    EXPECT_EQ(size, 5ull << 30);
    // The 32-bit field is capped at 0xFFFFFFFF, while the full size comes from GetOriginalSizeEx.
    EXPECT_EQ(info.dwOriginalSize, 0xFFFFFFFFu);  // the 32-bit field is capped, not wrapped
    tar.CloseArchive(h);
}

TEST(ZuvTar, HardLinkedFilesAreExtractedAsCopies)
{
    TempDir work;
    WriteFile(work / "src/one.txt", "shared data\n");
    // bsdtar stores the second name as a hard-link entry with no data, so extraction must copy the
    // contents of one.txt to both names.
    std::filesystem::create_hard_link(work / "src/one.txt", work / "src/two.txt");
    ASSERT_EQ(RunTool({"bsdtar", "-cf", work / "h.tar", "src"}, nullptr, work.Path()), 0);
    pellora::TZuvTar tar(true, true, LibraryDir());
    TempDir out;
    std::string output;
    EXPECT_EQ(RunCommand(tar, "x \"" + work / "h.tar" + "\" " + out.Path() + "/ *.*\r\n", &output), 0) << output;
    EXPECT_EQ(ReadFile(out / "src/one.txt"), "shared data\n");
    EXPECT_EQ(ReadFile(out / "src/two.txt"), "shared data\n") << output;
}
