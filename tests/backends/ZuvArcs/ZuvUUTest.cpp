// UU encoding and decoding: exact encoded lines, round trips with uuencode/uudecode, the
// corpus, and every decoding message.
#include <gtest/gtest.h>
#include <filesystem>

#include "UUCode.h"
#include "ZuvTestUtil.h"

using namespace zuvtest;
using pellora::GetUUFileName;
using pellora::UUDecode;
using pellora::UUEncode;

namespace {

// The archive header carries mode 664 and the input's file name, so the expected text starts with
// "begin 664 in.bin".
std::string Encode(const TempDir& dir, const std::string& data) {
    WriteFile(dir / "in.bin", data);
    EXPECT_TRUE(UUEncode(dir / "in.bin", dir / "out.uue", 664));
    return ReadFile(dir / "out.uue");
}

// Each callback call overwrites the message, so a failed decode reports only the last message.
std::string DecodeMessage(const TempDir& dir, const std::string& text) {
    WriteFile(dir / "src.uue", text);
    std::string message;
    bool ok = UUDecode(dir / "src.uue", dir / "decoded.bin", [&](const std::string& m) { message = m; });
    return ok ? "OK" : message;
}

}  // namespace

TEST(ZuvUU, EncodesExactLines) {
    TempDir dir;
    // A zero-length "`" line comes before "end", and every line, header included, ends with CRLF.
    EXPECT_EQ(Encode(dir, "abc"), "begin 664 in.bin\r\n#86)C\r\n`\r\nend\r\n");
    std::string one = Encode(dir, "x");
    // A single byte still produces a full group of four characters, padded with "`", after the
    // length character.
    EXPECT_EQ(one.substr(one.find("\r\n") + 2, 7), "!>```\r\n");
    std::string text45 = Encode(dir, std::string(45, 'q'));
    auto lines45 = text45.substr(text45.find("\r\n") + 2);
    EXPECT_EQ(lines45[0], 'M');
    // 45 bytes make 15 groups of three, which is 60 characters plus the length character 'M', 61
    // in all before CRLF; offset 63 lands just past that CRLF.
    EXPECT_EQ(lines45.find("\r\n"), 61u);
    EXPECT_EQ(lines45.substr(63), "`\r\nend\r\n");
    std::string text46 = Encode(dir, std::string(46, 'q'));
    // At 46 bytes one byte spills onto a second data line, which starts with '!'.
    EXPECT_NE(text46.find("\r\n!"), std::string::npos);
}

TEST(ZuvUU, RoundTripsWithTheSystemTools) {
    ASSERT_TRUE(HaveTool("uuencode") && HaveTool("uudecode"));
    TempDir dir;
    // The sizes cover an empty file, partial groups, both sides of the 45-byte line, and a
    // multi-line file whose length is not a multiple of three.
    for (size_t size : {0u, 1u, 2u, 3u, 44u, 45u, 46u, 1000u, 100003u}) {
        SCOPED_TRACE(size);
        std::string data;
        for (size_t i = 0; i < size; ++i) data += static_cast<char>((i * 131 + i / 7) & 0xFF);
        WriteFile(dir / "data.bin", data);
        // Ours -> uudecode.
        ASSERT_TRUE(UUEncode(dir / "data.bin", dir / "ours.uue", 664));
        ASSERT_EQ(RunTool({"uudecode", "-o", dir / "theirs.bin", dir / "ours.uue"}), 0);
        EXPECT_EQ(ReadFile(dir / "theirs.bin"), data);
        // uuencode -> ours.
        std::string encoded;
        // The paths are passed as $0 and $1, not pasted into the script, so the shell never parses
        // them; uuencode writes to stdout, which the script redirects into the file.
        ASSERT_EQ(RunTool({"sh", "-c", "uuencode \"$0\" name.bin > \"$1\"", dir / "data.bin", dir / "sys.uue"}), 0);
        std::string message;
        EXPECT_TRUE(UUDecode(dir / "sys.uue", dir / "back.bin", [&](const std::string& m) { message = m; })) << message;
        EXPECT_EQ(ReadFile(dir / "back.bin"), data);
        EXPECT_EQ(GetUUFileName(dir / "sys.uue"), "name.bin");
    }
}

TEST(ZuvUU, DecodesCorpusFiles) {
    struct Case {
        const char* uue;
        const char* original;
        const char* name;
    } cases[] = {
        {"uue/libarchive/lha_lh0.lzh.uue", "lha/libarchive/lha_lh0.lzh", "test_read_format_lha_lh0.lzh"},
        {"uue/libarchive/rar_basic.rar.uue", "rar/libarchive/rar_basic.rar", nullptr},
        {"uue/libarchive/rar_multivolume.part0001.rar.uue", "rar/libarchive/rar_multivolume.part0001.rar", nullptr},
        {"uue/uudeview/uuencode-dos-crlf.good.msg", "uue/uudeview/test.txt", "test.txt"},
        {"uue/uudeview/uuencode-mac-cr.good.msg", "uue/uudeview/test.txt", "test.txt"},
        {"uue/uudeview/plain-uuencode.good.msg", "uue/uudeview/test.txt", "test.txt"},
    };
    // The malformed messages go into the same list, so PELLORA_REQUIRE_CORPUS checks every file
    // before any is read.
    QStringList files{"uue/uudeview/heap-oob-ScanData-truncated-headers-Content-Type.bad.msg",
                      "uue/uudeview/heap-oob-UUGetPartNo.bad.msg"};
    for (const Case& c : cases) files << QString::fromUtf8(c.uue) << QString::fromUtf8(c.original);
    PELLORA_REQUIRE_CORPUS(files);
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uue);
        std::string message;
        EXPECT_TRUE(UUDecode(CorpusDir() + "/" + c.uue, dir / "out", [&](const std::string& m) { message = m; }))
            << message;
        EXPECT_EQ(ReadFile(dir / "out"), ReadFile(CorpusDir() + "/" + c.original));
        // Cases with a null name skip the stored-name check.
        if (c.name) EXPECT_EQ(GetUUFileName(CorpusDir() + "/" + c.uue), c.name);
    }
    // Malformed messages end with a message, never a crash.
    for (const char* bad : {"uue/uudeview/heap-oob-ScanData-truncated-headers-Content-Type.bad.msg",
                            "uue/uudeview/heap-oob-UUGetPartNo.bad.msg"}) {
        std::string message;
        // A malformed message must both fail the decode and leave a non-empty message.
        EXPECT_FALSE(UUDecode(CorpusDir() + "/" + bad, dir / "bad", [&](const std::string& m) { message = m; }));
        EXPECT_FALSE(message.empty());
    }
}

TEST(ZuvUU, DecodingMessages) {
    TempDir dir;
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "Nothing to decode."},
        {"hello\r\nworld\r\n", "Line 2: Nothing to decode."},
        {"begin 644 x\r\n", "Line 1: Nothing to decode."},
        {"begin 644\r\n#86)C\r\nend\r\n", "Line 1: Incomplete header"},
        {"begin 644 x\r\n#86)C\r\n\r\nend\r\n", "Line 3: Blank line in file"},
        {"begin 644 x\r\n#86)\r\nend\r\n", "Line 2: Line too short."},
        {"begin 644 x\r\n#8~)C\r\nend\r\n", "Line 2: Illegal character in line."},
        {"begin 644 x\r\n#86)C\r\n \r\nend\r\n", "Line 3: Abnormal end"},
        {"begin 644 x\r\n#86)C\r\n", "Line 2: Abnormal end"},
        {"begin 644 x\r\n#86)C\r\n`\r\nend\r\n", "OK"},
        {"begin 644 x\r\n!8   \r\n`\r\nend\r\n", "OK"},  // blanks as padding
        {"begin 644 x\r\n!8```\r\n`\r\nend\r\n", "OK"},  // "`" as padding
        {"begin 644 x\r\n#86)Cjunk after the groups\r\nend\r\n", "OK"},
    };
    // Each message names the 1-based line where decoding stopped; a message with no line number
    // means no line was read at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DecodeMessage(dir, c.text), c.message);
    }
    // The return value is ignored here; only the decoded bytes are checked.
    DecodeMessage(dir, "begin 644 x\r\n#86)C\r\nend\r\n");
    EXPECT_EQ(ReadFile(dir / "decoded.bin"), "abc");
    // What was decoded before an error stays in the destination.
    DecodeMessage(dir, "begin 644 x\r\n#86)C\r\n\r\n");
    EXPECT_EQ(ReadFile(dir / "decoded.bin"), "abc");
}

TEST(ZuvUU, StoredNameNeverLeadsOutOfAFolder) {
    TempDir dir;
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {
        {"begin 644 ../../x\r\n", "x"},
        {"begin 644 /etc/passwd\r\n", "passwd"},
        {"begin 644 a\\..\\b.txt\r\n", "b.txt"},
        {"begin 644 ..\r\n", ""},
        {"begin 644 my file.txt\r\n", "my file.txt"},
        {"some text\r\nbegin 600 second.bin\r\nbegin 644 third\r\n", "second.bin"},
        {"begin 644\r\n", ""},
        {"no header at all\r\n", ""},
    };
    // Only the part after the last '/' or '\' is kept, ".." and an empty name give "", spaces are
    // kept, and the first "begin" line wins.
    for (const Case& c : cases) {
        WriteFile(dir / "f.uue", c.text);
        EXPECT_EQ(GetUUFileName(dir / "f.uue"), c.name) << c.text;
    }
    // A file that cannot be read gives an empty name rather than an error.
    EXPECT_EQ(GetUUFileName(dir / "missing.uue"), "");
}

// The decoded file replaces a link at its name instead of writing through it, and a failed
// write keeps nothing half done.
TEST(ZuvUU, DecodingNeverWritesThroughALink) {
    TempDir dir;
    WriteFile(dir / "victim.txt", "precious");
    // out.bin starts as a link to victim.txt; decoding must replace the link and leave the target
    // untouched.
    std::filesystem::create_symlink(dir / "victim.txt", dir / "out.bin");
    WriteFile(dir / "src.uue", "begin 644 x\r\n#86)C\r\n`\r\nend\r\n");
    std::string message;
    EXPECT_TRUE(UUDecode(dir / "src.uue", dir / "out.bin", [&](const std::string& m) { message = m; })) << message;
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "out.bin"));
    EXPECT_EQ(ReadFile(dir / "out.bin"), "abc");
    EXPECT_EQ(ReadFile(dir / "victim.txt"), "precious");
    // A destination in a folder that does not exist is not created anywhere else.
    EXPECT_FALSE(UUDecode(dir / "src.uue", dir / "missing/out.bin", [&](const std::string& m) { message = m; }));
    // The message quotes the full destination path as given.
    EXPECT_EQ(message, "Cannot create " + (dir / "missing/out.bin"));
    // rfind with position 0 matches only a ".plr" prefix, so this checks that no helper file with
    // that prefix is left behind after the failed write.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_NE(e.path().filename().string().rfind(".plr", 0), 0u) << e.path();
}
