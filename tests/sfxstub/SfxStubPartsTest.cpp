// The stub's parts on their own: the script grammar, the destination tokens, contained names,
// the image end and the password key.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "Destination.h"
#include "ImageEnd.h"
#include "Protection.h"
#include "SafeTarget.h"
#include "Script.h"
#include "Session.h"

#include <algorithm>
#include <vector>

using namespace dorvex;

namespace {

// Hands the bytes to ReadAppendedLayout one at a time through the callback, and returns nullopt
// past the end. This mimics reading the data that follows the stub's image.
std::optional<AppendedLayout> Parse(const std::string& bytes) {
    size_t pos = 0;
    return ReadAppendedLayout([&]() -> std::optional<uint8_t> {
        if (pos >= bytes.size()) return std::nullopt;
        return uint8_t(bytes[pos++]);
    });
}

std::string Repeat(const std::string& line, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += line;
    return s;
}

}  // namespace

// Data that starts with a cabinet signature has no script: the cabinet begins at offset 0, with no
// title and no commands.
TEST(SfxScript, CabinetDirectlyAtTheDataOffsetNeedsNoScript) {
    auto layout = Parse("MSCF rest of a cabinet");
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->cabinetOffset, 0u);
    EXPECT_FALSE(layout->script.title);
    EXPECT_TRUE(layout->script.runs.empty());
}

// Worked offsets: "MBSF\r\n" is 6 bytes and "Title=Setup\r\n" is 13, and with "END=" the plain
// case reaches 23. The filler case skips "\r\n\r\nxy" (6 bytes) to MSCF at 29. Three blanks and a
// tab give 26. LF-only endings save three bytes, giving 21.
TEST(SfxScript, ValidScriptsAndWhereTheirCabinetBegins) {
    struct Case {
        const char* label;
        std::string bytes;
        uint64_t cabinetOffset;
    } cases[] = {
        {"plain", "MBSF\r\nTitle=Setup\r\nEND=MSCF", 23},
        {"filler before the cabinet", "MBSF\r\nTitle=Setup\r\nEND=\r\n\r\nxyMSCF", 29},
        {"blanks and tabs before a key", "MBSF\r\n  \tTitle=Setup\r\nEND=MSCF", 26},
        {"entries separated by LF alone", "MBSF\nTitle=Setup\nEND=MSCF", 21},
    };
    for (const auto& c : cases) {
        auto layout = Parse(c.bytes);
        ASSERT_TRUE(layout) << c.label;
        EXPECT_EQ(layout->cabinetOffset, c.cabinetOffset) << c.label;
        EXPECT_EQ(layout->script.title.value_or(""), "Setup") << c.label;
    }
}

// Keys and values of 260 bytes are refused. Run, Open and their Del forms together allow eight
// entries, and WaitDel entries have their own limit of eight. Data too short for a signature is
// also refused.
TEST(SfxScript, InvalidScriptsAreRefused) {
    std::string longValue(260, 'x');
    struct Case {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"other bytes at the data offset", "MZ\x90\x00 more"},
        {"empty value", "MBSF\r\nTitle=\r\nEND=MSCF"},
        {"blank before =", "MBSF\r\nTitle =x\r\nEND=MSCF"},
        {"unknown key", "MBSF\r\nColour=red\r\nEND=MSCF"},
        {"keys are case-sensitive", "MBSF\r\ntitle=x\r\nEND=MSCF"},
        {"value longer than 259", "MBSF\r\nTitle=" + longValue + "\r\nEND=MSCF"},
        {"key longer than 259", "MBSF\r\n" + longValue + "=x\r\nEND=MSCF"},
        {"no END", "MBSF\r\nTitle=x\r\n"},
        {"nothing after END=", "MBSF\r\nTitle=x\r\nEND=\r\n"},
        {"ninth run entry", "MBSF\r\n" + Repeat("Run=a\r\n", 5) + Repeat("Open=b\r\n", 4) + "END=MSCF"},
        {"ninth wait entry", "MBSF\r\nRun=a\r\n" + Repeat("WaitDel=w\r\n", 9) + "END=MSCF"},
        {"too short", "MBS"},
    };
    // Each case must yield no layout at all, not a partly filled one.
    for (const auto& c : cases) EXPECT_FALSE(Parse(c.bytes)) << c.label;
}

// In Text, \n becomes a line break and a double backslash one backslash, while an unknown escape
// such as \x stays as written. Off=PathRun hides the path and run boxes but not the overwrite box.
// Run, OpenDel and RunDel go into `runs` in order, and WaitDel into `waits`.
TEST(SfxScript, KeysFillTheScript) {
    auto layout = Parse(
        "MBSF\r\nText=one\\ntwo \\\\ three \\x\r\nPrompt=Where:\r\nIDOK=Go\r\nRunText=Start %s now\r\n"
        "Over=1\r\nOverText=Replace\r\nOff=PathRun\r\nRun=setup.sh -q\r\nOpenDel=readme.txt\r\nRunDel=x\r\n"
        "WaitDel=lock\r\nPath= spaced\r\nEND=MSCF");
    ASSERT_TRUE(layout);
    const SfxScript& s = layout->script;
    EXPECT_EQ(s.text.value_or(""), "one\ntwo \\ three \\x");
    EXPECT_EQ(s.prompt.value_or(""), "Where:");
    EXPECT_EQ(s.idok.value_or(""), "Go");
    EXPECT_EQ(s.runText.value_or(""), "Start %s now");
    EXPECT_TRUE(s.overPreset);
    EXPECT_EQ(s.overText.value_or(""), "Replace");
    EXPECT_TRUE(s.hidePath);
    EXPECT_TRUE(s.hideRun);
    EXPECT_FALSE(s.hideOver);
    ASSERT_EQ(s.runs.size(), 3u);
    EXPECT_EQ(s.runs[0].kind, RunKind::run);
    EXPECT_EQ(s.runs[0].text, "setup.sh -q");
    EXPECT_EQ(s.runs[1].kind, RunKind::openDel);
    EXPECT_EQ(s.runs[2].kind, RunKind::runDel);
    EXPECT_EQ(s.waits, std::vector<std::string>{"lock"});
    EXPECT_EQ(s.path.value_or(""), " spaced");  // leading blanks belong to the value
    EXPECT_TRUE(s.DeleteAfter());
    EXPECT_TRUE(s.HasCommands());
}

TEST(SfxScript, OverOtherThanOneLeavesTheBoxClear) {
    // Over=0 leaves overPreset false, the same as no Over key.
    auto layout = Parse("MBSF\r\nOver=0\r\nEND=MSCF");
    ASSERT_TRUE(layout);
    EXPECT_FALSE(layout->script.overPreset);
}

// Bytes that are not valid UTF-8 are read in the Windows code page and converted. Text that is
// already valid UTF-8 passes unchanged.
TEST(SfxScript, WindowsCodePageTextBecomesUtf8) {
    EXPECT_EQ(ScriptTextToUtf8("Gr\xFC\xDF \x80"), "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC");
    EXPECT_EQ(ScriptTextToUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
}

// A leading colon names a base folder, and backslashes become slashes. *NAME* is replaced by that
// environment variable, or written as %NAME% when it is unset. A lone % stays and an unpaired *
// becomes %. The unknown :WINDOWS is refused. MakeAbsolute resolves . and .. by text, does not
// climb above /, and drops a trailing slash.
TEST(SfxDestination, TokensVariablesAndAbsolutePaths) {
    BaseFolders b;
    b.documents = "/home/u/Documents";
    b.desktop = "/home/u/Desktop";
    b.startup = "/home/u/.config/autostart";
    b.temp = "/tmp/u";
    b.programFiles = "/home/u/.local/opt";
    // Overwrite is set to 1 so that an earlier value of SFX_TEST_VAR cannot change the result.
    setenv("SFX_TEST_VAR", "/var/data", 1);
    unsetenv("SFX_TEST_UNSET");
    struct Case {
        const char* value;
        const char* expected;
    } cases[] = {
        {":PROGRAMFILES\\Tool", "/home/u/.local/opt/Tool"},
        {":PERSONAL", "/home/u/Documents"},
        {":DESKTOPDIRECTORY\\New", "/home/u/Desktop/New"},
        {":STARTUP", "/home/u/.config/autostart"},
        {":TEMP\\x", "/tmp/u/x"},
        {"*SFX_TEST_VAR*\\sub", "/var/data/sub"},
        {"*SFX_TEST_UNSET*\\sub", "%SFX_TEST_UNSET%/sub"},
        {"50%off", "50%off"},
        {"a*b", "a%b"},  // an unpaired asterisk ends as a percent sign
    };
    for (const auto& c : cases) {
        auto got = ExpandScriptPath(c.value, b);
        ASSERT_TRUE(got) << c.value;
        EXPECT_EQ(*got, c.expected) << c.value;
    }
    EXPECT_FALSE(ExpandScriptPath(":WINDOWS", b));
    EXPECT_EQ(MakeAbsolute("out/./a/../b", "/home/u"), "/home/u/out/b");
    EXPECT_EQ(MakeAbsolute("/x/../../y/", "/home/u"), "/y");
}

// Backslashes become slashes and "." parts are dropped. Any ".." that climbs is refused, even
// "a/..", which names the start folder itself. Absolute, UNC and drive-letter names are refused,
// and so is an empty name. "..foo" is an ordinary name.
TEST(SfxNames, OnlyNamesInsideTheDestinationAreKept) {
    struct Case {
        const char* name;
        const char* expected;  // nullptr: refused
    } cases[] = {
        {"a.txt", "a.txt"},
        {"dir\\sub\\a.txt", "dir/sub/a.txt"},
        {"dir/sub/a.txt", "dir/sub/a.txt"},
        {".\\a.txt", "a.txt"},
        {"a/./b", "a/b"},
        {"..foo", "..foo"},
        {"..\\evil.txt", nullptr},
        {"../evil.txt", nullptr},
        {"a\\..\\..\\evil.txt", nullptr},
        {"a/..", nullptr},
        {"\\abs.txt", nullptr},
        {"/etc/passwd", nullptr},
        {"\\\\server\\share\\x", nullptr},
        {"C:\\Windows\\x", nullptr},
        {"c:x", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        auto got = ContainedName(c.name);
        if (!c.expected) {
            EXPECT_FALSE(got) << c.name;
        } else {
            ASSERT_TRUE(got) << c.name;
            EXPECT_EQ(*got, c.expected);
        }
    }
    // With the flag false, the name is converted from the single-byte code page; with it true, the
    // name is kept as UTF-8.
    EXPECT_EQ(EntryNameToUtf8("caf\xE9", false), "caf\xC3\xA9");
    EXPECT_EQ(EntryNameToUtf8("caf\xC3\xA9", true), "caf\xC3\xA9");
}

TEST(SfxImage, DataBeginsWhereTheStubsImageEnds) {
    // Nothing has been appended to the built stub yet, so its ELF image must end exactly at its
    // file size.
    std::string stub = std::string(PELLORA_BINARY_DIR) + "/bin/Dorvex.bin";
    int fd = open(stub.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0) << stub;
    off_t size = lseek(fd, 0, SEEK_END);
    auto end = ElfImageEnd(fd);
    close(fd);
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, uint64_t(size));  // the shipped stub ends where its image ends
}

TEST(SfxImage, NotAnElfFileHasNoImageEnd) {
    char path[] = "/tmp/sfxpartsXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Eight bytes that start with a cabinet signature and not an ELF header.
    ASSERT_EQ(write(fd, "MSCF\0\0\0\0", 8), 8);
    EXPECT_FALSE(ElfImageEnd(fd));
    close(fd);
    unlink(path);
}

TEST(SfxPassword, KeyIsFortyBitsOfTheMd5AndZeroSalt) {
    // MD5("password") = 5f4dcc3b5aa765d61d8327deb882cf99
    auto key = DerivePasswordKey("password");
    // Only the first five of the 16 key bytes come from the hash; the remaining eleven must be
    // zero.
    const uint8_t expected[16] = {0x5f, 0x4d, 0xcc, 0x3b, 0x5a};
    EXPECT_TRUE(std::equal(key.begin(), key.end(), expected));
    // Characters with a Windows-1252 form are hashed in it; others keep UTF-8.
    EXPECT_EQ(PasswordBytes("\xC3\x84\xE2\x82\xAC"), "\xC4\x80");
    EXPECT_EQ(PasswordBytes("\xE2\x98\x83"), "\xE2\x98\x83");
}

namespace {

// Answers nothing; records what the session logs.
class SilentPrompts : public Prompts {
public:
    void Message(Icon, const std::string&) override {}
    bool Question(const std::string&) override { return false; }
    OverwriteChoice Overwrite(const std::string&, const std::string&, std::string&) override {
        return OverwriteChoice::skip;
    }
    std::optional<std::string> NextCabinet(const std::string&, const std::string&, const std::string&,
                                           const CheckCabinet&) override {
        return std::nullopt;
    }
    std::optional<std::string> Password() override { return std::nullopt; }
    std::optional<std::string> SaveAs(const std::string&) override { return std::nullopt; }
    // Keeps the largest log size ever passed, so the test can check that the log never reached
    // kLogLimit while it grew.
    void LogChanged(const std::string& log, const std::string&) override { longest = std::max(longest, log.size()); }
    void Pump(double) override {}
    size_t longest = 0;
};

// Writes the low `bytes` bytes of v at `at`, least significant first. The string must already be
// long enough.
void Put(std::string& b, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// An uncompressed cabinet of empty files with these names.
std::string EmptyFilesCabinet(const std::vector<std::string>& names) {
    // Each file record is 16 zero bytes, with size 0 and folder 0, followed by the name and a
    // terminating NUL. Only the attribute word at offset 14 is set, to 0x20.
    std::string files;
    for (const auto& n : names) {
        std::string f(16, '\0');
        Put(f, 14, 0x20, 2);
        files += f + n + '\0';
    }
    // The first 36 bytes are the header: the total size at 8, the offset of the first file record
    // (44) at 16, version bytes 3 and 1, one folder and the file count. Bytes 36–43 are the one
    // folder: its data start points past the file records, with no data blocks and no compression,
    // which suits files of size 0.
    std::string h(44, '\0');
    h.replace(0, 4, "MSCF");
    Put(h, 8, uint32_t(44 + files.size()), 4);
    Put(h, 16, 44, 4);
    h[24] = 3;
    h[25] = 1;
    Put(h, 26, 1, 2);
    Put(h, 28, uint32_t(names.size()), 2);
    Put(h, 36, uint32_t(44 + files.size()), 4);
    return h + files;
}

}  // namespace

TEST(SfxSession, LogKeepsItsNewestLinesBelowTheLimit) {
    char dir[] = "/tmp/sfxlogXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::vector<std::string> names;
    // Sixty long names each add a log line, which together outgrow kLogLimit, so the oldest lines
    // must be dropped.
    for (int i = 0; i < 60; ++i) names.push_back("file-with-a-fairly-long-name-" + std::to_string(i) + ".txt");
    std::string cabPath = std::string(dir) + "/t.cab";
    std::string cab = EmptyFilesCabinet(names);
    int fd = open(cabPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(write(fd, cab.data(), cab.size()), ssize_t(cab.size()));
    close(fd);

    char before[4096];
    ASSERT_TRUE(getcwd(before, sizeof before));  // the session makes its destination current
    Session session(OwnFile{cabPath, 0}, SfxScript{}, dir, BaseFolders::FromEnvironment());
    SilentPrompts prompts;
    session.SetPrompts(&prompts);
    ASSERT_EQ(session.AcceptDestination(std::string(dir) + "/out", false, false, true), Session::Accept::ok);
    EXPECT_TRUE(session.Unpack(prompts));
    EXPECT_EQ(session.FilesExtracted(), 60);
    const std::string& log = session.Log();
    // Every log passed to LogChanged stayed below the limit, while the final log is within 200
    // bytes of it, so trimming removes no more than it must.
    EXPECT_LT(prompts.longest, kLogLimit);
    EXPECT_GT(log.size(), kLogLimit - 200);
    // Trimmed at a line start, the newest entry last.
    EXPECT_EQ(log.rfind("Extracting  \"file-with-a-fairly-long-name-", 0), 0u) << log;
    EXPECT_NE(log.find("\"file-with-a-fairly-long-name-59.txt\" ... OK"), std::string::npos) << log;
    // The "Unpacking into" line is no longer in the log after trimming.
    EXPECT_EQ(log.find("Unpacking into"), std::string::npos);
    ASSERT_EQ(chdir(before), 0);
    // The session created the out folder inside `dir`, so the whole folder is removed with rm -rf.
    std::string cleanup = std::string("rm -rf ") + dir;
    EXPECT_EQ(system(cleanup.c_str()), 0);
}
