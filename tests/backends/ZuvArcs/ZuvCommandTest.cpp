// The command lines that the operations build for the libraries' command entry.
#include <gtest/gtest.h>

#include <filesystem>

#include "SafeExtract.h"
#include "ZuvCommand.h"
#include "ZuvTestUtil.h"

using namespace zuv;

// The cases cover quoted and bare archive and target names, switches starting with "-" or "/"
// (kept without the sign), names separated by CRLF, commands with no target, and a quoted password
// inside a switch.
TEST(ZuvCommand, ParsesTheOperationsCommandLines) {
    zuvtest::TempDir dir;
    // The folder is created on disk because a case below passes it unquoted with a blank in its
    // name.
    const std::string blanks = dir / "with blanks";
    std::filesystem::create_directories(blanks);
    struct Case {
        std::string text;
        char verb;
        std::vector<std::string> switches;
        std::string archive, destination;
        std::vector<std::string> names;
    } cases[] = {
        {"t \"/a/b c.lzh\"", 't', {}, "/a/b c.lzh", "", {}},
        {"t -v \"/a/x.arj\"", 't', {"v"}, "/a/x.arj", "", {}},
        {"x -m1 \"/a/x.lzh\" \"/out dir/\" *.*\r\n", 'x', {"m1"}, "/a/x.lzh", "/out dir/", {"*.*"}},
        {"e -m1 \"/a/x.lzh\" \"/o/\" SUB/F.TXT\r\nG H.TXT\r\n",
         'e',
         {"m1"},
         "/a/x.lzh",
         "/o/",
         {"SUB/F.TXT", "G H.TXT"}},
        {"x -y -v \"/a/x.arj\" " + blanks + "/ my file.txt\r\n",
         'x',
         {"y", "v"},
         "/a/x.arj",
         blanks + "/",
         {"my file.txt"}},
        {"x \"/a/t.tar\" /plain/ *.*\r\n", 'x', {}, "/a/t.tar", "/plain/", {"*.*"}},
        {"a /a /r /x \"/a/n.lzh\" \"/src dir/*.*\"\r\n", 'a', {"a", "r", "x"}, "/a/n.lzh", "", {"/src dir/*.*"}},
        {"a /a /z \"n.lzh\" \"f 1\"\r\n\"f2\"\r\n", 'a', {"a", "z"}, "n.lzh", "", {"f 1", "f2"}},
        {"d \"/a/n.lzh\" dir/x y.txt\r\n*.bak\r\n", 'd', {}, "/a/n.lzh", "", {"dir/x y.txt", "*.bak"}},
        {"t -g\"pass word\" -v \"/a/p.arj\"", 't', {"gpass word", "v"}, "/a/p.arj", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Command cmd;
        std::string error;
        ASSERT_TRUE(ParseCommand(c.text, cmd, error)) << error;
        EXPECT_EQ(cmd.verb, c.verb);
        EXPECT_EQ(cmd.switches, c.switches);
        EXPECT_EQ(cmd.archive, c.archive);
        EXPECT_EQ(cmd.destination, c.destination);
        EXPECT_EQ(cmd.names, c.names);
    }
    Command cmd;
    std::string error;
    // An empty line and a line with no archive are both refused.
    EXPECT_FALSE(ParseCommand("", cmd, error));
    EXPECT_FALSE(ParseCommand("x -y", cmd, error));
}

// The cases show that an empty pattern list selects everything, that a bare file name matches in
// any folder, that matching ignores case and backslashes, that a folder name selects what is
// inside it but not a longer name, that "?" stands for exactly one character, and that a leading
// "./" is ignored on either side while ".hidden" is not.
TEST(ZuvCommand, NameSelection) {
    struct Case {
        std::vector<std::string> patterns;
        const char* name;
        bool selected;
    } cases[] = {
        {{}, "a/b.txt", true},
        {{"*.*"}, "a/b", true},
        {{"a/b.txt"}, "a/b.txt", true},
        {{"A\\B.TXT"}, "a/b.txt", true},
        {{"b.txt"}, "a/b.txt", true},
        {{"*.txt"}, "a/b.txt", true},
        {{"a/*.txt"}, "c/b.txt", false},
        {{"a"}, "a/b.txt", true},
        {{"a"}, "ab/c.txt", false},
        {{"x?.bin"}, "x1.bin", true},
        {{"x?.bin"}, "x12.bin", false},
        // The list shows "./img/a.png" of a TAR as folder "img/": either form selects it.
        {{"img/a.png"}, "./img/a.png", true},
        {{"./img/a.png"}, "img/a.png", true},
        {{"img"}, "././img/a.png", true},
        {{"img/a.png"}, "./other/img/a.png", false},
        {{".hidden/x"}, ".hidden/x", true},
        {{"hidden/x"}, ".hidden/x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(NameSelected(c.patterns, c.name), c.selected) << c.name;
}

// The cases show that leading slashes, drive prefixes, "." and empty parts are dropped, and that a
// name going above its root with ".." is refused, as is an empty name.
TEST(ZuvCommand, SafeParts) {
    struct Case {
        std::string stored;
        std::vector<std::string> parts;  // empty: refused
    } cases[] = {
        {"a/b/c.txt", {"a", "b", "c.txt"}},
        {"/etc/passwd", {"etc", "passwd"}},
        {"C:/x/y", {"x", "y"}},
        {"./a//b", {"a", "b"}},
        {"a/../../b", {}},
        {"..", {}},
        {"", {}},
        {"dir\\name", {"dir\\name"}},                                  // a backslash is part of a Unix name
        {std::string("metadata.txt\0comment", 20), {"metadata.txt"}},  // a zero byte ends the name
    };
    for (const Case& c : cases) {
        std::vector<std::string> parts;
        std::string reason;
        bool ok = SafeParts(c.stored, parts, reason);
        EXPECT_EQ(ok, !c.parts.empty()) << c.stored;
        if (ok) EXPECT_EQ(parts, c.parts) << c.stored;
    }
}
