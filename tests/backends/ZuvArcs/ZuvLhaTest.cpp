// Pellora's LHA library read through the adapter: corpus archives list and extract to the
// same files as lhasa extracts; hostile archives never write outside the target.
#include <gtest/gtest.h>

#include <filesystem>

#include "ZuvTestUtil.h"

using namespace zuvtest;

namespace {

// Every corpus file with an LHA extension is collected, sorted so the run order stays the same.
std::vector<std::string> CorpusLhaFiles() {
    std::vector<std::string> files;
    for (auto& p : std::filesystem::recursive_directory_iterator(CorpusDir() + "/lha")) {
        std::string path = p.path().string();
        std::string ext = p.path().extension().string();
        // Archives under regression are the hostile ones, which have their own test.
        if (path.find("/regression/") != std::string::npos) continue;
        if (ext == ".lzh" || ext == ".lzs" || ext == ".lha") files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// lhasa lower-cases names that MS-DOS stored in capitals; the names are compared without case.
std::map<std::string, std::string> LowerNames(const std::map<std::string, std::string>& tree) {
    std::map<std::string, std::string> out;
    for (auto& [name, data] : tree) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out[lower] = data;
    }
    return out;
}

std::string ExtractCommand(const std::string& archive, const std::string& target) {
    // Both paths are quoted, and the target gets a trailing slash.
    return "x -m1 \"" + archive + "\" \"" + target + "/\" *.*\r\n";
}

}  // namespace

TEST(ZuvLha, CorpusExtractsLikeLhasa) {
    PELLORA_REQUIRE_CORPUS("lha");
    ASSERT_TRUE(HaveTool("lhasa"));
    pellora::TZuvLha lha(true, true, LibraryDir());
    int compared = 0;
    for (const std::string& archive : CorpusLhaFiles()) {
        SCOPED_TRACE(archive);
        TempDir ours, theirs;
        std::string lhasaOut;
        // "xqw=" makes lhasa extract quietly into the given folder.
        if (RunTool({"lhasa", "xqw=" + theirs.Path(), archive}, &lhasaOut) != 0)
            continue;  // methods lhasa cannot read (-lh2-, -lh3-, -pm2-) are not compared
        // -lhx- (a later extension of one Windows library) is not read; in the two archives
        // below lhasa itself stops early (folder entries it does not understand), so they
        // are checked by name further down.
        if (archive.find("/pmarc") != std::string::npos || archive.find("lhx") != std::string::npos ||
            archive.find("lh0_dirs_bug") != std::string::npos ||
            archive.find("osk_201/h0_subdir") != std::string::npos ||
            archive.find("unix114i/h0_subdir") != std::string::npos ||
            archive.find("/maclha_") != std::string::npos)  // lhasa unwraps MacBinary, we keep it
            continue;
        std::string output;
        int rc = RunCommand(lha, ExtractCommand(archive, ours.Path()), &output);
        EXPECT_EQ(rc, 0) << output;
        // Both trees are lower-cased before comparing, because lhasa changes the case of some
        // names.
        EXPECT_EQ(TreeDiff(LowerNames(FileTree(ours.Path())), LowerNames(FileTree(theirs.Path()))), "") << output;
        ++compared;
    }
    // More than 60 archives must be compared, so skips cannot quietly empty the test.
    EXPECT_GT(compared, 60);
}

TEST(ZuvLha, ListsNamesSizesAndRatio) {
    PELLORA_REQUIRE_CORPUS("lha/lhasa/lha213/subdir.lzh", "lha/lhasa/lha213/lh5.lzh");
    pellora::TZuvLha lha(true, true, LibraryDir());
    auto entries = ListArchive(lha, CorpusDir() + "/lha/lhasa/lha213/subdir.lzh");
    ASSERT_FALSE(entries.empty());
    bool found = false;
    for (auto& e : entries)
        if (e.name == "SUBDIR/SUBDIR2/HELLO.TXT") {
            found = true;
            EXPECT_EQ(e.size, 12u);
            EXPECT_EQ(e.packed, 12u);
            // The ratio is given in thousandths, so equal packed and unpacked sizes give 1000.
            EXPECT_EQ(e.ratio, 1000);
            EXPECT_EQ(e.method, "-lh0-");
        }
    EXPECT_TRUE(found) << entries.size() << " " << entries[0].name;

    entries = ListArchive(lha, CorpusDir() + "/lha/lhasa/lha213/lh5.lzh");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "GPL-2");
    EXPECT_EQ(entries[0].size, 18092u);
    EXPECT_GT(entries[0].packed, 6900u);
    EXPECT_LT(entries[0].packed, 7037u);  // the data without its header and end mark
    // The ratio is rounded to the nearest thousandth; a packed size of 7000 gives (7,000,000 +
    // 9046) / 18092 = 387.
    EXPECT_EQ(entries[0].ratio, static_cast<int>((entries[0].packed * 1000ull + 18092 / 2) / 18092));
}

TEST(ZuvLha, HeaderLevelsZeroToThreeList) {
    PELLORA_REQUIRE_CORPUS("lha/libarchive/lha_header0.lzh", "lha/libarchive/lha_header1.lzh",
                           "lha/libarchive/lha_header2.lzh", "lha/libarchive/lha_header3.lzh");
    pellora::TZuvLha lha(true, true, LibraryDir());
    for (const char* name : {"lha_header0.lzh", "lha_header1.lzh", "lha_header2.lzh", "lha_header3.lzh"}) {
        SCOPED_TRACE(name);
        auto entries = ListArchive(lha, CorpusDir() + "/lha/libarchive/" + name);
        std::vector<std::string> names;
        for (auto& e : entries) names.push_back(e.name);
        // At every header level the folder entry must be listed with its trailing slash.
        EXPECT_NE(std::find(names.begin(), names.end(), "dir/"), names.end());
        EXPECT_NE(std::find(names.begin(), names.end(), "file1"), names.end());
    }
}

TEST(ZuvLha, HostileArchivesStayInsideTarget) {
    PELLORA_REQUIRE_CORPUS("lha/lhasa/regression/dotdot.lzh", "lha/lhasa/regression/abspath.lzh",
                           "lha/lhasa/regression/symlink1.lzh", "lha/lhasa/regression/symlink2.lzh",
                           "lha/lhasa/regression/symlink3.lzh");
    pellora::TZuvLha lha(true, true, LibraryDir());
    for (const char* name : {"dotdot.lzh", "abspath.lzh", "symlink1.lzh", "symlink2.lzh", "symlink3.lzh"}) {
        SCOPED_TRACE(name);
        TempDir outer;
        // The target is two levels deep, so writes into the parent folders would also be caught.
        std::string target = outer / "inner/target";
        std::filesystem::create_directories(target);
        std::string output;
        RunCommand(lha, ExtractCommand(CorpusDir() + "/lha/lhasa/regression/" + name, target), &output);
        // Nothing may appear outside inner/target, and no link is created inside it.
        for (auto& p : std::filesystem::recursive_directory_iterator(outer.Path())) {
            std::string path = p.path().string();
            // Each path found must lie inside the target, except the inner folder that holds it.
            EXPECT_EQ(path.rfind(target, 0) == 0 || path == outer / "inner", true) << path << "\n" << output;
            // No extracted entry may be a symbolic link.
            EXPECT_FALSE(p.is_symlink()) << path;
        }
    }
}

TEST(ZuvLha, TruncatedArchiveReportsError) {
    PELLORA_REQUIRE_CORPUS("lha/lhasa/regression/truncated.lzh");
    pellora::TZuvLha lha(true, true, LibraryDir());
    std::string output;
    int rc = RunCommand(lha, "t \"" + CorpusDir() + "/lha/lhasa/regression/truncated.lzh\"", &output);
    EXPECT_NE(rc, 0) << output;
    // No entry may be reported OK in a truncated archive.
    EXPECT_EQ(output.find(" OK\r\n"), std::string::npos) << output;
}

TEST(ZuvLha, NotAnArchiveIsRefused) {
    pellora::TZuvLha lha(true, true, LibraryDir());
    TempDir dir;
    WriteFile(dir / "plain.lzh", "this is just some text, not an archive at all");
    // CheckArchive returns 0 both for plain text and for a file that does not exist.
    EXPECT_EQ(lha.CheckArchive((dir / "plain.lzh").c_str(), 0), 0);
    EXPECT_EQ(lha.CheckArchive((dir / "missing.lzh").c_str(), 0), 0);
}

TEST(ZuvLha, OddFolderEntriesKeepTheFilesAfterThem) {
    PELLORA_REQUIRE_CORPUS("lha/lhasa/lha_amiga_122/lh0_dirs_bug.lzh", "lha/lhasa/lha_osk_201/h0_subdir.lzh");
    pellora::TZuvLha lha(true, true, LibraryDir());
    TempDir out;
    std::string output;
    EXPECT_EQ(
        RunCommand(lha, ExtractCommand(CorpusDir() + "/lha/lhasa/lha_amiga_122/lh0_dirs_bug.lzh", out.Path()), &output),
        0)
        << output;
    auto tree = FileTree(out.Path());
    // The file stored after the odd folder entries must still be extracted.
    EXPECT_TRUE(tree.count("MainDir/04_File.txt")) << output;
    EXPECT_TRUE(std::filesystem::is_directory(out / "MainDir/02_EmptyDir")) << output;

    TempDir out2;
    EXPECT_EQ(
        RunCommand(lha, ExtractCommand(CorpusDir() + "/lha/lhasa/lha_osk_201/h0_subdir.lzh", out2.Path()), &output), 0)
        << output;
    // The file of the second archive lands at the top level of the target.
    EXPECT_EQ(FileTree(out2.Path())["hello.txt"], "hello world\n");
}
