// Stored names taken apart: what is kept, what marks a name as leading out, and the check
// of symbolic link texts.
#include <gtest/gtest.h>

#include "platform/safewrite/EntryName.h"

using namespace pellora::safewrite;

namespace {

using Steps = std::vector<std::string>;

}  // namespace

// Each row gives a stored name, the separators that split it, the steps kept and the expected
// flags.
TEST(EntryName, SplitTable) {
    struct Case {
        std::string stored;
        Separators separators;
        Steps steps;
        // Columns in order: rooted, drive letter, a ".." step seen, contained.
        bool rooted, drive, parent, contained;
    } cases[] = {
        {"a/b/c.txt", Separators::Slash, {"a", "b", "c.txt"}, false, false, false, true},
        {"a\\b\\c.txt", Separators::SlashOrBackslash, {"a", "b", "c.txt"}, false, false, false, true},
        // On Unix a backslash is part of the name.
        {"dir\\name", Separators::Slash, {"dir\\name"}, false, false, false, true},
        {"./a//b.txt", Separators::Slash, {"a", "b.txt"}, false, false, false, true},
        {"/etc/passwd", Separators::Slash, {"etc", "passwd"}, true, false, false, false},
        {"\\\\server\\share\\x", Separators::SlashOrBackslash, {"server", "share", "x"}, true, false, false, false},
        {"../evil.txt", Separators::Slash, {"evil.txt"}, false, false, true, false},
        {"a/../../b", Separators::Slash, {"a", "b"}, false, false, true, false},
        {"a/..", Separators::Slash, {"a"}, false, false, true, false},
        {"..\\x", Separators::SlashOrBackslash, {"x"}, false, false, true, false},
        {"..\\x", Separators::Slash, {"..\\x"}, false, false, false, true},
        {"C:\\evil.txt", Separators::SlashOrBackslash, {"evil.txt"}, false, true, false, false},
        {"C:/x/y", Separators::Slash, {"x", "y"}, false, true, false, false},
        {"c:evil.txt", Separators::SlashOrBackslash, {"c:evil.txt"}, false, true, false, false},
        // A colon anywhere else is an ordinary character on Linux.
        {"notes 10:30.txt", Separators::Slash, {"notes 10:30.txt"}, false, false, false, true},
        {"ab:c/d:e", Separators::SlashOrBackslash, {"ab:c", "d:e"}, false, false, false, true},
        {"1:/x", Separators::Slash, {"1:", "x"}, false, false, false, true},
        {"..a/b..", Separators::Slash, {"..a", "b.."}, false, false, false, true},
        {"", Separators::Slash, {}, false, false, false, false},
        {"/", Separators::Slash, {}, true, false, false, false},
        {"./.", Separators::Slash, {}, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Steps keep what remains once ".", empty and ".." parts are dropped: "a/../../b" keeps
        // {"a","b"} and sets the parent flag, and "./a//b.txt" keeps {"a","b.txt"}.
        const EntryPath path = SplitEntryName(c.stored, c.separators);
        EXPECT_EQ(path.steps, c.steps);
        EXPECT_EQ(path.rooted, c.rooted);
        EXPECT_EQ(path.drive, c.drive);
        EXPECT_EQ(path.parentStep, c.parent);
        // Contained is also false when no step is left, as for "", "/" and "./.", even though none
        // of the three flags is set.
        EXPECT_EQ(path.Contained(), c.contained);
        // Leading out is exactly one of rooted, drive or parent.
        EXPECT_EQ(path.LeadsOut(), c.rooted || c.drive || c.parent);
        // The one-call check must agree with splitting the name and asking Contained.
        EXPECT_EQ(IsContainedName(c.stored, c.separators), c.contained);
    }
}

// Names that name nothing ("", ".", a folder entry "./") are not contained, but they do not
// lead out either: listers warn only about names that do.
TEST(EntryName, NamesWithNothingLeftDoNotLeadOut) {
    // SlashOrBackslash makes ".\\" a lone dot step as well.
    for (const char* name : {"", ".", "./", ".\\"}) {
        const EntryPath path = SplitEntryName(name, Separators::SlashOrBackslash);
        EXPECT_FALSE(path.LeadsOut()) << name;
        EXPECT_FALSE(path.Contained()) << name;
    }
}

TEST(EntryName, ZeroByteIsNeverContained) {
    // The length is given explicitly because a string literal would stop at the zero byte.
    const std::string stored("a/b\0c", 5);
    const EntryPath path = SplitEntryName(stored, Separators::Slash);
    EXPECT_TRUE(path.zeroByte);
    EXPECT_FALSE(path.Contained());
    // The last step, which holds "b", the zero byte and "c", is not a plain step.
    EXPECT_FALSE(IsPlainStep(path.steps.back()));
}

TEST(EntryName, PlainSteps) {
    // A colon, a backslash or dots mixed with other characters are ordinary inside one step.
    for (const char* good : {"a", "a b", "a:b", "a\\b", "...", ".a", "a.", "\xC3\xBC"})
        EXPECT_TRUE(IsPlainStep(good)) << good;
    for (const char* bad : {"", ".", "..", "a/b", "/"}) EXPECT_FALSE(IsPlainStep(bad)) << bad;
}

TEST(EntryName, LinkTexts) {
    struct Case {
        // The link's own steps, the last being its own name; the text is resolved from its folder.
        // For {"a","b","l"}, "../../c/d" climbs twice to the root and ends inside, while for
        // {"a","l"}, "../.." ends one level above the root.
        Steps link;
        const char* text;
        bool inside;
    } cases[] = {
        {{"l"}, "file.txt", true},
        {{"l"}, ".", true},
        {{"l"}, "sub/x", true},
        {{"a", "l"}, "../b", true},
        {{"a", "b", "l"}, "../../c/d", true},
        {{"l"}, "..", false},
        {{"up"}, "../", false},
        {{"a", "l"}, "../..", false},
        {{"l"}, "/etc/passwd", false},
        {{"l"}, "", false},
        // ".." after a step that may itself be a link cannot be judged from the text.
        {{"l"}, "sub/../x", false},
        {{"a", "l"}, "x/../../y", false},
    };
    // Each case is run on its own, and the failure message names the link text.
    for (const Case& c : cases) EXPECT_EQ(LinkStaysInside(c.link, c.text), c.inside) << c.text;
}
