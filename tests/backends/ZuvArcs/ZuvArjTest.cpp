// Pellora's ARJ library through the adapter: archives made by Debian's arj (methods 1 to 4,
// folders, volumes, passwords) and the corpus extract to the same files as arj extracts.
#include <gtest/gtest.h>

#include <filesystem>

#include "ZuvTestUtil.h"

using namespace zuvtest;

namespace {

// The command the extract operation builds: verb, "-v", quoted archive, bare target, names.
std::string ExtractCommand(const std::string& archive, const std::string& target, const std::string& password = {}) {
    // A password becomes -g"..." with quotes, so a password with a blank stays one switch; for
    // "secret" the line starts with x -g"secret" -v.
    std::string switches = password.empty() ? "" : "-g\"" + password + "\" ";
    // The archive is quoted, but the target is passed bare with a trailing slash, and a CRLF ends
    // the name list.
    return "x " + switches + "-v \"" + archive + "\" " + target + "/ *.*\r\n";
}

void MakeSourceTree(const std::string& root) {
    std::string text;
    // Each of the 20,000 lines carries a different number, so the text does not repeat in one
    // simple pattern.
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + " of some text\n";
    WriteFile(root + "/src/text.txt", text);
    std::string binary;
    unsigned x = 12345;
    for (int i = 0; i < 150000; ++i) {
        x = x * 1103515245 + 12345;
        // When i is a multiple of three the byte keeps only its low four bits, so the data is
        // partly compressible.
        binary += static_cast<char>((x >> 16) & (i % 3 ? 0xFF : 0x0F));
    }
    WriteFile(root + "/src/sub/data.bin", binary);
    // The empty file in a deeper folder checks empty data and nested folders.
    WriteFile(root + "/src/sub/deeper/empty.txt", "");
}

std::map<std::string, std::string> ExtractWithArj(const std::string& archive, const std::string& password,
                                                  const TempDir& dir) {
    // "-y" answers yes to every question, and "-v" lets arj follow volumes.
    std::vector<std::string> argv = {"arj", "x", "-y", "-v", archive, dir.Path() + "/"};
    if (!password.empty()) argv.push_back("-g" + password);
    std::string out;
    // arj must succeed, or the reference tree is not worth comparing.
    EXPECT_EQ(RunTool(argv), 0);
    return FileTree(dir.Path());
}

}  // namespace

struct ArjCase {
    const char* name;
    std::vector<std::string> switches;
    const char* password;
};

class ZuvArjMade : public ::testing::TestWithParam<ArjCase> {};

TEST_P(ZuvArjMade, ExtractsLikeArj) {
    ASSERT_TRUE(HaveTool("arj"));
    const ArjCase& c = GetParam();
    TempDir work;
    MakeSourceTree(work.Path());
    std::vector<std::string> argv = {"arj", "a", "-y", "-r"};
    argv.insert(argv.end(), c.switches.begin(), c.switches.end());
    argv.push_back(work / "made.arj");
    argv.push_back("src");
    // arj runs in the work folder, so every stored name starts with "src/".
    ASSERT_EQ(RunTool(argv, nullptr, work.Path()), 0);

    pellora::TZuvArj arj(true, true, LibraryDir());
    TempDir ours, theirs;
    std::string output;
    int rc = RunCommand(arj, ExtractCommand(work / "made.arj", ours.Path(), c.password), &output);
    EXPECT_EQ(rc, 0) << output;
    auto expected = ExtractWithArj(work / "made.arj", c.password, theirs);
    // The source tree holds exactly three files.
    EXPECT_EQ(expected.size(), 3u);
    // An empty TreeDiff result means both trees hold the same names and data.
    EXPECT_EQ(TreeDiff(FileTree(ours.Path()), expected), "") << output;

    // "t -v" tests every entry.
    rc = RunCommand(arj,
                    "t " + std::string(*c.password ? "-g\"" + std::string(c.password) + "\" " : "") + "-v \"" +
                        work / "made.arj" + "\"",
                    &output);
    EXPECT_EQ(rc, 0) << output;
    EXPECT_NE(output.find("3 file(s) tested"), std::string::npos) << output;
}

// "-v60k" and "-v50k" split the archive into volumes of that size, and "-g" sets the password that
// arj garbles the data with.
INSTANTIATE_TEST_SUITE_P(Methods, ZuvArjMade,
                         ::testing::Values(ArjCase{"m1", {"-m1"}, ""}, ArjCase{"m2", {"-m2"}, ""},
                                           ArjCase{"m3", {"-m3"}, ""}, ArjCase{"m4", {"-m4"}, ""},
                                           ArjCase{"stored", {"-m0"}, ""}, ArjCase{"volumes", {"-m1", "-v60k"}, ""},
                                           ArjCase{"stored_volumes", {"-m0", "-v50k"}, ""},
                                           ArjCase{"garbled", {"-m1", "-gsecret"}, "secret"},
                                           ArjCase{"garbled_m4", {"-m4", "-gpass word"}, "pass word"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZuvArj, CorpusExtractsLikeArj) {
    ASSERT_TRUE(HaveTool("arj"));
    const std::vector<std::pair<std::string, std::string>> archives = {
        {"patool/t.arj", ""},
        {"patool/p.arj", "thereisnotry"},
        {"sharpcompress/Arj.encrypted.arj", "test"},
        {"sharpcompress/Arj.method1.arj", ""},
        {"sharpcompress/Arj.method2.arj", ""},
        {"sharpcompress/Arj.method3.arj", ""},
        {"sharpcompress/Arj.method4.arj", ""},
        {"sharpcompress/Arj.store.arj", ""},
        {"sharpcompress/Arj.method1.largefile.arj", ""},
        {"sharpcompress/Arj.method4.largefile.arj", ""},
        {"sharpcompress/Arj.store.split.arj", ""},
        {"unarc/license_crypted.arj", "secret"},
        {"unarc/method1.arj", ""},
        {"unarc/method2.arj", ""},
        {"unarc/method3.arj", ""},
        {"unarc/method4.arj", ""},
        {"unarc/stored.arj", ""},
        {"unarc/multi/test_file.arj", ""},
    };
    QStringList names;
    // The corpus check needs the paths under the "arj/" folder.
    for (auto& archive : archives) names << QString::fromStdString("arj/" + archive.first);
    PELLORA_REQUIRE_CORPUS(names);
    pellora::TZuvArj arj(true, true, LibraryDir());
    for (auto& [name, password] : archives) {
        SCOPED_TRACE(name);
        std::string archive = CorpusDir() + "/arj/" + name;
        TempDir ours, theirs;
        std::string output;
        EXPECT_EQ(RunCommand(arj, ExtractCommand(archive, ours.Path(), password), &output), 0) << output;
        auto expected = ExtractWithArj(archive, password, theirs);
        // A non-empty reference shows that arj itself extracted something.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(TreeDiff(FileTree(ours.Path()), expected), "") << output;
    }
}

TEST(ZuvArj, CrcErrorAndMissingPasswordAreReported) {
    PELLORA_REQUIRE_CORPUS("arj/unarc/wrongcrc32.arj", "arj/unarc/license_crypted.arj");
    pellora::TZuvArj arj(true, true, LibraryDir());
    std::string output;
    int rc = RunCommand(arj, "t -v \"" + CorpusDir() + "/arj/unarc/wrongcrc32.arj\"", &output);
    // A stored CRC that does not match must give ZUV_ERROR_FILE_CRC and say so in the output.
    EXPECT_EQ(rc, ZUV_ERROR_FILE_CRC) << output;
    EXPECT_NE(output.find("CRC error"), std::string::npos) << output;

    // The archive is encrypted and no password is given, which gives ZUV_ERROR_PASSWORD_FILE.
    rc = RunCommand(arj, "t -v \"" + CorpusDir() + "/arj/unarc/license_crypted.arj\"", &output);
    EXPECT_EQ(rc, ZUV_ERROR_PASSWORD_FILE) << output;
    rc = RunCommand(arj, "t -gwrong -v \"" + CorpusDir() + "/arj/unarc/license_crypted.arj\"", &output);
    EXPECT_NE(rc, 0) << output;

    // A failed entry leaves no file behind.
    TempDir out;
    // The result is not checked here; only the target folder's contents matter.
    RunCommand(arj, ExtractCommand(CorpusDir() + "/arj/unarc/wrongcrc32.arj", out.Path()), &output);
    EXPECT_TRUE(FileTree(out.Path()).empty()) << output;
}

TEST(ZuvArj, ListsVolumesAsOneEntryEach) {
    PELLORA_REQUIRE_CORPUS("arj/unarc/method1.arj", "arj/sharpcompress/Arj.store.split.arj",
                           "arj/sharpcompress/Arj.store.arj");
    pellora::TZuvArj arj(true, true, LibraryDir());
    auto entries = ListArchive(arj, CorpusDir() + "/arj/unarc/method1.arj");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "LICENSE");
    EXPECT_EQ(entries[0].size, 11357u);
    EXPECT_EQ(entries[0].method, "Method1");

    auto split = ListArchive(arj, CorpusDir() + "/arj/sharpcompress/Arj.store.split.arj");
    auto whole = ListArchive(arj, CorpusDir() + "/arj/sharpcompress/Arj.store.arj");
    // The split set also stores its folders; the files must match the unsplit archive.
    std::erase_if(split, [](const Listed& e) { return e.name.back() == '/'; });
    // Both lists are sorted by name, so a different storing order does not count as a difference.
    auto byName = [](const Listed& a, const Listed& b) { return a.name < b.name; };
    std::sort(split.begin(), split.end(), byName);
    std::sort(whole.begin(), whole.end(), byName);
    ASSERT_EQ(split.size(), whole.size());
    for (size_t i = 0; i < split.size(); ++i) {
        EXPECT_EQ(split[i].name, whole[i].name);
        EXPECT_EQ(split[i].size, whole[i].size);
    }
}
