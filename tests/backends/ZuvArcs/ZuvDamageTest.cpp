// Damaged archives (cut short or with changed bytes) end with an error code or a clean
// result, never a crash or a hang, and nothing lands outside the target folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "ZuvTestUtil.h"

using namespace zuvtest;

namespace {

struct Source {
    const char* path;
    bool arj;
};

const Source kSources[] = {
    {"lha/lhasa/lha213/lh5_long.lzh", false},  {"lha/lhasa/lha_amiga_122/lh1.lzh", false},
    {"lha/lhasa/larc333/lz5.lzs", false},      {"lha/lhasa/lha_unix114i/lh7_long.lzh", false},
    {"lha/libarchive/lha_header3.lzh", false}, {"arj/unarc/method1.arj", true},
    {"arj/unarc/method4.arj", true},           {"arj/sharpcompress/Arj.method3.arj", true},
    {"arj/unarc/license_crypted.arj", true},
};

}  // namespace

TEST(ZuvDamage, CutAndChangedArchivesFailCleanly) {
    QStringList sources;
    for (const Source& s : kSources) sources << QString::fromUtf8(s.path);
    PELLORA_REQUIRE_CORPUS(sources);
    pellora::TZuvLha lha(true, true, LibraryDir());
    pellora::TZuvArj arj(true, true, LibraryDir());
    TempDir work;
    unsigned seed = 7;
    int runs = 0, failures = 0;
    for (const Source& s : kSources) {
        const std::string original = ReadFile(CorpusDir() + "/" + s.path);
        ASSERT_FALSE(original.empty()) << s.path;
        for (int variant = 0; variant < 24; ++variant) {
            std::string data = original;
            if (variant < 8) {
                data.resize(data.size() * (variant + 1) / 9);  // cut short
            } else {
                for (int k = 0; k < 1 + variant % 5; ++k) {  // a few changed bytes
                    seed = seed * 1103515245 + 12345;
                    size_t at = (seed >> 8) % data.size();
                    data[at] = static_cast<char>(data[at] ^ (1 + (seed >> 24) % 255));
                }
            }
            const std::string archive = work / (s.arj ? "d.arj" : "d.lzh");
            WriteFile(archive, data);
            std::string output;
            pellora::TZuvArchive& lib = s.arj ? static_cast<pellora::TZuvArchive&>(arj) : lha;
            std::string password = std::string(s.path).find("crypted") != std::string::npos ? "-gsecret " : "";
            int rc =
                RunCommand(lib, "x " + password + "\"" + archive + "\" \"" + work / "out/t" + "/\" *.*\r\n", &output);
            ListArchive(lib, archive);
            ++runs;
            failures += rc != 0;
        }
    }
    // Only the target folder (and the archive) were written.
    for (auto& p : std::filesystem::directory_iterator(work.Path())) {
        std::string name = p.path().filename().string();
        EXPECT_TRUE(name == "out" || name == "d.arj" || name == "d.lzh") << name;
    }
    EXPECT_GT(failures, runs / 3);  // the damage is noticed, not silently accepted
}
