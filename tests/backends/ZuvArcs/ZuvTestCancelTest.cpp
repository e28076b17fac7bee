// The test verb of Pellora's LHA, ARJ and TAR libraries asks the caller's progress procedure
// before each entry and between the blocks of an entry; a FALSE answer ends the run with the
// cancel code, and the entry it was reading passes neither as OK nor as damaged.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZuvTestUtil.h"

using namespace zuvtest;

namespace {

// What the procedure saw, and when it says stop.
struct Script {
    int entries = 0;  // calls before an entry
    int blocks = 0;   // calls between blocks
    std::function<bool(unsigned state)> goOn;
};
Script* g_script = nullptr;

BOOL Procedure(HWND, unsigned, unsigned state, void*) {
    if (state == kArchiverProcNextEntry) ++g_script->entries;
    if (state == kArchiverProcInProgress) ++g_script->blocks;
    return g_script->goOn(state) ? 1 : 0;
}

struct KindCase {
    const char* name;
    std::function<std::unique_ptr<pellora::TZuvArchive>()> library;
    std::vector<std::string> make;  // in "src"; "%A" is the archive
    const char* archive;
    std::string verb;
};

// A small file and one large enough to come in many blocks.
void MakeSource(const TempDir& work) {
    WriteFile(work / "src/a.txt", std::string(3000, 'a'));
    std::string big(3'000'000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = char((i * 7919u) >> 5);
    WriteFile(work / "src/big.bin", big);
}

std::vector<KindCase> Cases() {
    const std::string lib = LibraryDir();
    return {
        {"lha",
         [lib] { return std::make_unique<pellora::TZuvLha>(false, true, lib); },
         {"lha", "a", "%A", "a.txt", "big.bin"},
         "t.lzh",
         "t "},
        {"arj",
         [lib] { return std::make_unique<pellora::TZuvArj>(false, true, lib); },
         {"arj", "a", "-y", "%A", "a.txt", "big.bin"},
         "t.arj",
         "t -v "},
        {"tar",
         [lib] { return std::make_unique<pellora::TZuvTar>(false, true, lib); },
         {"bsdtar", "-cf", "%A", "a.txt", "big.bin"},
         "t.tar",
         "t "},
    };
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(ZuvTestCancel, TheProcedureStopsATestBeforeAnEntryOrBetweenBlocks) {
    for (const KindCase& k : Cases()) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(HaveTool(k.make.front()));
        TempDir work;
        MakeSource(work);
        std::vector<std::string> argv = k.make;
        for (std::string& a : argv)
            if (a == "%A") a = work / k.archive;
        ASSERT_EQ(RunTool(argv, nullptr, work / "src"), 0);
        std::unique_ptr<pellora::TZuvArchive> lib = k.library();
        lib->Load(true);
        const std::string command = k.verb + "\"" + work / k.archive + "\"";

        // Going on all the way: every entry is asked for, the large one block by block.
        Script all;
        all.goOn = [](unsigned) { return true; };
        g_script = &all;
        ASSERT_TRUE(lib->SetOwnerWindowEx(nullptr, &Procedure));
        std::string output;
        EXPECT_EQ(RunCommand(*lib, command, &output), 0) << output;
        EXPECT_EQ(all.entries, 2) << output;
        EXPECT_GT(all.blocks, 2) << output;
        EXPECT_EQ(Count(output, "  OK\r\n"), 2) << output;

        // Stopped before the first entry: nothing is tested.
        Script first;
        first.goOn = [](unsigned) { return false; };
        g_script = &first;
        EXPECT_EQ(RunCommand(*lib, command, &output), ZUV_ERROR_USER_CANCEL) << output;
        EXPECT_EQ(first.entries, 1);
        EXPECT_EQ(Count(output, "Testing "), 0) << output;
        EXPECT_EQ(Count(output, "Cancelled by the user"), 1) << output;

        // Stopped at the first block of the second entry: the first is OK, the second is
        // named nowhere, and the run says it was cancelled.
        Script inside;
        inside.goOn = [&inside](unsigned state) { return state != kArchiverProcInProgress || inside.entries < 2; };
        g_script = &inside;
        EXPECT_EQ(RunCommand(*lib, command, &output), ZUV_ERROR_USER_CANCEL) << output;
        EXPECT_EQ(inside.entries, 2) << output;
        EXPECT_EQ(Count(output, "Testing "), 1) << output;
        EXPECT_EQ(Count(output, "  OK\r\n"), 1) << output;
        EXPECT_EQ(Count(output, "Cancelled by the user"), 1) << output;

        ASSERT_TRUE(lib->KillOwnerWindowEx(nullptr));
        g_script = nullptr;
        // Without a procedure the run goes to its end again.
        EXPECT_EQ(RunCommand(*lib, command, &output), 0) << output;
    }
}
