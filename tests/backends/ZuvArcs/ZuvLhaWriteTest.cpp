// Adding to and deleting from LHA archives with our -lh5- encoder; the results pass
// lhasa's test and extract to the original files.
#include <gtest/gtest.h>

#include <filesystem>

#include "ZuvTestUtil.h"

using namespace zuvtest;

namespace {

// Makes `size` bytes of one kind from a fixed-seed xorshift generator, so every run writes the
// same files. Each pass advances the generator once. "random" appends its low byte and "zeros" a
// zero byte. "text" appends a whole word such as "word137 ", ending it with ".\n" when x is a
// multiple of 7. Any other kind alternates 4096-byte stretches of noise with the letters a to m
// repeating.
std::string Sample(const std::string& kind, size_t size) {
    std::string s;
    unsigned x = 2463534242u;
    // The loop tests the length rather than i because a text pass appends several bytes; i counts
    // passes, and only for the one-byte kinds do passes equal byte positions.
    for (size_t i = 0; s.size() < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        if (kind == "random")
            s += static_cast<char>(x & 0xFF);
        else if (kind == "zeros")
            s += '\0';
        else if (kind == "text")
            s += "word" + std::to_string(x % 500) + (x % 7 ? " " : ".\n");
        else  // mixed: runs, text and noise
            s += (i / 4096) % 3 == 0 ? static_cast<char>(x & 0xFF) : static_cast<char>('a' + (i % 13));
    }
    // A text word can overshoot, so the result is cut to exactly `size`. A size of 0 skips the
    // loop and returns an empty string.
    s.resize(size);
    return s;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Uses EXPECT rather than ASSERT so the calling test goes on to its later checks. Both a non-zero
// exit and a "CRC error" line in lhasa's test output count as rejection, and the output is shown
// on failure.
void ExpectLhasaAccepts(const std::string& archive) {
    std::string out;
    EXPECT_EQ(RunTool({"lhasa", "t", archive}, &out), 0) << out;
    EXPECT_EQ(out.find("CRC error"), std::string::npos) << out;
}

}  // namespace

TEST(ZuvLhaWrite, EncodedFilesPassLhasaAndExtractUnchanged) {
    ASSERT_TRUE(HaveTool("lhasa"));
    TempDir work;
    // Covers an empty file, a one-byte file, short repeating text and large inputs of each Sample
    // kind, so both tiny and large encodes are checked.
    std::map<std::string, std::string> files = {
        {"empty.bin", ""},
        {"one.bin", "x"},
        {"text.txt", Sample("text", 200000)},
        {"random.bin", Sample("random", 100000)},
        {"zeros.bin", Sample("zeros", 300000)},
        {"mixed.bin", Sample("mixed", 1500000)},
        {"short.txt", "abcabcabcabcabc"},
    };
    std::string names;
    for (auto& [name, data] : files) {
        WriteFile(work / ("in/" + name), data);
        // Each path goes into the file list quoted and ended by CR LF, the same list form the
        // delete and extract commands below use.
        names += Quoted(work / ("in/" + name)) + "\r\n";
    }
    // The first flag loads the library at once and the second makes a failed load raise, so a
    // missing library stops the test here.
    pellora::TZuvLha lha(true, true, LibraryDir());
    std::string output;
    ASSERT_EQ(RunCommand(lha, "a /a " + Quoted(work / "new.lzh") + " " + names, &output), 0) << output;
    ExpectLhasaAccepts(work / "new.lzh");
    // Extraction is done by lhasa itself into work/out, so the round trip does not rest only on
    // our own reader.
    ASSERT_EQ(RunTool({"lhasa", "xqw=" + work / "out", work / "new.lzh"}), 0);
    // An empty difference means every file, the empty one included, came back with the same name
    // and bytes.
    EXPECT_EQ(TreeDiff(FileTree(work / "out"), files), "");

    // Compressible data really is compressed with -lh5-, noise is stored.
    std::map<std::string, Listed> listed;
    for (auto& e : ListArchive(lha, work / "new.lzh")) listed[e.name] = e;
    EXPECT_EQ(listed["text.txt"].method, "-lh5-");
    // Text must shrink below a third of its 200000 bytes, that is under 66667 bytes.
    EXPECT_LT(listed["text.txt"].packed, 200000u / 3);
    EXPECT_LT(listed["zeros.bin"].packed, 3000u);
    EXPECT_EQ(listed["random.bin"].method, "-lh0-");
    EXPECT_EQ(listed.size(), files.size());

    // Our own reader agrees.
    EXPECT_EQ(RunCommand(lha, "t " + Quoted(work / "new.lzh"), &output), 0) << output;
}

TEST(ZuvLhaWrite, RecursiveAddKeepsFoldersAndDeleteRemovesEntries) {
    TempDir work;
    WriteFile(work / "tree/a.txt", Sample("text", 5000));
    WriteFile(work / "tree/sub/b.txt", Sample("text", 7000));
    WriteFile(work / "tree/sub/deep/c.bin", Sample("mixed", 9000));
    pellora::TZuvLha lha(true, true, LibraryDir());
    std::string output;
    std::string archive = work / "r.lzh";
    ASSERT_EQ(RunCommand(lha, "a /a /r /x " + Quoted(archive) + " " + Quoted(work / "tree/*.*") + "\r\n", &output), 0)
        << output;
    std::vector<std::string> names;
    for (auto& e : ListArchive(lha, archive)) names.push_back(e.name);
    // Sorted because only the set of names is checked, not the archive's order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "sub/b.txt", "sub/deep/c.bin"})) << output;
    ExpectLhasaAccepts(archive);

    // The delete operation's command: "d", the quoted archive, names each ended by CR LF.
    ASSERT_EQ(RunCommand(lha, "d " + Quoted(archive) + " sub/b.txt\r\n", &output), 0) << output;
    names.clear();
    for (auto& e : ListArchive(lha, archive)) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "sub/deep/c.bin"}));
    ExpectLhasaAccepts(archive);
    TempDir out;
    // Extracts every entry into a fresh folder. Reading the deep file back shows the remaining
    // entry's folders are recreated and its data survived the rewrite of the archive.
    ASSERT_EQ(RunCommand(lha, "x -m1 " + Quoted(archive) + " " + Quoted(out.Path() + "/") + " *.*\r\n", &output), 0);
    EXPECT_EQ(ReadFile(out / "sub/deep/c.bin"), ReadFile(work / "tree/sub/deep/c.bin"));

    // Deleting everything leaves an empty archive that lists nothing.
    ASSERT_EQ(RunCommand(lha, "d " + Quoted(archive) + " *.*\r\n", &output), 0) << output;
    // With every entry deleted the file still passes CheckArchive, which returns non-zero for an
    // archive it accepts.
    EXPECT_NE(lha.CheckArchive(archive.c_str(), 0), 0);
    EXPECT_TRUE(ListArchive(lha, archive).empty());
}

TEST(ZuvLhaWrite, AddingToACorpusArchiveKeepsItsEntries) {
    PELLORA_REQUIRE_CORPUS("lha/lhasa/lha213/lh5.lzh");
    TempDir work;
    // Works on a copy so the corpus file itself is never rewritten.
    std::filesystem::copy_file(CorpusDir() + "/lha/lhasa/lha213/lh5.lzh", work / "old.lzh");
    WriteFile(work / "extra.txt", Sample("text", 30000));
    pellora::TZuvLha lha(true, true, LibraryDir());
    std::string output;
    ASSERT_EQ(RunCommand(lha, "a /a " + Quoted(work / "old.lzh") + " " + Quoted(work / "extra.txt") + "\r\n", &output),
              0);
    ExpectLhasaAccepts(work / "old.lzh");
    auto entries = ListArchive(lha, work / "old.lzh");
    // Exactly two entries: the corpus archive's one, followed by the added file.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "GPL-2");  // copied unchanged, in place
    EXPECT_EQ(entries[1].name, "extra.txt");
}

TEST(ZuvLhaWrite, FailuresLeaveTheArchiveUnchanged) {
    PELLORA_REQUIRE_CORPUS("lha/lhasa/lha213/lh5.lzh");
    TempDir work;
    pellora::TZuvLha lha(true, true, LibraryDir());
    std::string output;
    // Not an LHA archive: refused, file untouched.
    WriteFile(work / "bad.lzh", "definitely not an archive");
    WriteFile(work / "f.txt", "data");
    // The add is refused with a non-zero result, and the non-archive keeps its exact bytes.
    EXPECT_NE(RunCommand(lha, "a /a " + Quoted(work / "bad.lzh") + " " + Quoted(work / "f.txt") + "\r\n", &output), 0);
    EXPECT_EQ(ReadFile(work / "bad.lzh"), "definitely not an archive");
    // Deleting a name that is not there changes nothing.
    std::filesystem::copy_file(CorpusDir() + "/lha/lhasa/lha213/lh5.lzh", work / "keep.lzh");
    std::string before = ReadFile(work / "keep.lzh");
    // Deleting a name the archive lacks reports failure, and the whole file must compare equal to
    // the copy taken before.
    EXPECT_NE(RunCommand(lha, "d " + Quoted(work / "keep.lzh") + " nothere.txt\r\n", &output), 0);
    EXPECT_EQ(ReadFile(work / "keep.lzh"), before);
    // Update with a file no newer than the stored one adds nothing.
    WriteFile(work / "u/GPL-2", "older");
    ASSERT_EQ(RunTool({"touch", "-d", "2001-01-01", work / "u/GPL-2"}), 0);  // the stored one is from 2010
    // Update returns 0, yet with nothing newer to add it must leave the archive byte for byte as
    // before.
    EXPECT_EQ(RunCommand(lha, "u /a " + Quoted(work / "keep.lzh") + " " + Quoted(work / "u/GPL-2") + "\r\n", &output),
              0);
    EXPECT_EQ(ReadFile(work / "keep.lzh"), before) << output;
    // No temporary files are left behind.
    for (auto& p : std::filesystem::directory_iterator(work.Path()))
        EXPECT_EQ(p.path().filename().string().find(".lzh."), std::string::npos) << p.path();
}
