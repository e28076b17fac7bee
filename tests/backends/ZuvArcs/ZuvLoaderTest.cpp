// The common archiver adapter: loading, version check, missing libraries and functions,
// the exception messages and the 558-byte entry record.
#include <gtest/gtest.h>

#include <cstring>

#include "ZuvTestUtil.h"

using namespace zuvtest;
using namespace pellora;

namespace {

// Folder of library builds whose LHA library is expected to be refused as below the minimum
// version.
std::string OldLibraryDir() { return std::string(PELLORA_BINARY_DIR) + "/tests/zuv-oldlib"; }

// Runs f and returns the what() text of an E it throws; other exception types pass through. If f
// returns normally, "(nothing thrown)" comes back, so a failed EXPECT_EQ shows that plainly.
template <typename E, typename F>
std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

}  // namespace

// Building the base class directly raises EZuvArcAbstractClass at once; only the derived archivers
// can be made.
TEST(ZuvLoader, BaseClassRefusesToBeMade) {
    EXPECT_EQ(MessageOf<EZuvArcAbstractClass>([] { TZuvArchive a(false, true); }),
              "Raise Exception : TZuvArchiveは作成しないでね～");
}

TEST(ZuvLoader, BindingsCarryPrefixLibraryAndMinimumVersion) {
    struct Row {
        std::unique_ptr<TZuvArchive> lib;
        const char* prefix;
        const char* dll;
        WORD minVersion;
    };
    // Each archiver binds a function prefix, a library file name and the lowest library version it
    // accepts.
    Row rows[] = {
        {std::make_unique<TZuvLha>(false, true, LibraryDir()), "Unlha", "libplr_unlha32.so", 145},
        {std::make_unique<TZuvArj>(false, true, LibraryDir()), "Unarj", "libplr_unarj32j.so", 41},
        {std::make_unique<TZuvTar>(false, true, LibraryDir()), "Tar", "libplr_tar32.so", 53},
    };
    for (Row& r : rows) {
        EXPECT_EQ(r.lib->Prefix(), r.prefix);
        EXPECT_EQ(r.lib->DllName(), r.dll);
        EXPECT_EQ(r.lib->MinVersion(), r.minVersion);
        EXPECT_FALSE(r.lib->IsLoaded());
        // Load(true) raises on failure, so a true result here also means nothing was thrown.
        // Unload returns true and leaves the object unloaded again.
        EXPECT_TRUE(r.lib->Load(true)) << r.dll;
        EXPECT_TRUE(r.lib->IsVersionSupported());
        EXPECT_GE(r.lib->GetVersion(), r.minVersion);
        EXPECT_TRUE(r.lib->Unload());
        EXPECT_FALSE(r.lib->IsLoaded());
    }
}

TEST(ZuvLoader, VersionBelowMinimumIsRefusedAndUnloaded) {
    TZuvLha lha(false, true, OldLibraryDir());
    // A library older than the minimum is refused with the not-supported message and is not left
    // loaded. Load(false) then reports the same failure as false instead of raising.
    EXPECT_EQ(MessageOf<EZuvArcNoSuppVer>([&] { lha.Load(true); }), "not support version : libplr_unlha32.so");
    EXPECT_FALSE(lha.IsLoaded());
    EXPECT_FALSE(lha.Load(false));
    EXPECT_FALSE(lha.IsLoaded());
}

TEST(ZuvLoader, MissingLibraryWithAndWithoutRaising) {
    TempDir empty;
    TZuvArj arj(false, true, empty.Path());
    EXPECT_FALSE(arj.Load(false));
    EXPECT_FALSE(arj.IsLoaded());
    // Each adapter error's text is a fixed phrase, " : ", then the library file name, which the
    // base EZuvArchiveError also gives through DllName.
    EXPECT_EQ(MessageOf<EZuvArcNotLoad>([&] { arj.Load(true); }), "cannot load dll : libplr_unarj32j.so");
    try {
        arj.Load(true);
    } catch (const EZuvArchiveError& e) {
        EXPECT_EQ(e.DllName(), "libplr_unarj32j.so");
    }
    // Constructing with loading on raises the same error.
    EXPECT_EQ(MessageOf<EZuvArcNotLoad>([&] { TZuvTar t(true, true, empty.Path()); }),
              "cannot load dll : libplr_tar32.so");
    // Loading in the constructor raises only when the second flag is set; with it clear, a missing
    // library is silent.
    EXPECT_NO_THROW(TZuvTar t(true, false, empty.Path()));
}

TEST(ZuvLoader, SecondLoad) {
    TZuvLha lha(true, true, LibraryDir());
    ASSERT_TRUE(lha.IsLoaded());
    // A second Load(true) raises EZuvArcAlreadyLoaded, while Load(false) treats the library
    // already being loaded as success and keeps it.
    EXPECT_EQ(MessageOf<EZuvArcAlreadyLoaded>([&] { lha.Load(true); }), "already loaded : libplr_unlha32.so");
    EXPECT_TRUE(lha.Load(false));
    EXPECT_TRUE(lha.IsLoaded());
}

// An export the library lacks does not stop loading. Only calling it, or asking CheckEntry for it,
// raises EZuvArcNoImplement, and the other calls keep working.
TEST(ZuvLoader, MissingFunctionFailsOnlyWhenCalled) {
    PELLORA_REQUIRE_CORPUS("lha/lhasa/lha213/lh5.lzh");
    TZuvLha lha(true, true, LibraryDir());
    ZUV_FILETIME a{}, b{};
    EXPECT_EQ(MessageOf<EZuvArcNoImplement>([&] { lha.GetArcCreateTimeEx2(nullptr, &a, &b); }),
              "not implement this function : libplr_unlha32.so");
    EXPECT_THROW(lha.CheckEntry(zsGetArcCreateTimeEx2), EZuvArcNoImplement);
    EXPECT_NO_THROW(lha.CheckEntry(zsOpenArchive));
    EXPECT_GE(lha.GetVersion(), 145);
    // GetRunning gives 0 while no operation is under way.
    EXPECT_EQ(lha.GetRunning(), 0);
    std::string archive = CorpusDir() + "/lha/lhasa/lha213/lh5.lzh";
    EXPECT_NE(lha.CheckArchive(archive.c_str(), 0), 0);
}

TEST(ZuvLoader, CallsWhileNotLoadedRaise) {
    TZuvTar tar(false, true, LibraryDir());
    EXPECT_EQ(MessageOf<EZuvArcNoLoaded>([&] { tar.GetVersion(); }), "no loaded : libplr_tar32.so");
    EXPECT_EQ(MessageOf<EZuvArcNoLoaded>([&] { tar.CheckArchive("x.tar", 0); }), "no loaded : libplr_tar32.so");
    // IsVersionSupported answers false when nothing is loaded instead of raising.
    EXPECT_FALSE(tar.IsVersionSupported());
    tar.Load(true);
    tar.Unload();
    // FindNext raises again after Unload, as it would before any load.
    EXPECT_THROW(tar.FindNext(nullptr, nullptr), EZuvArcNoLoaded);
}

TEST(ZuvLoader, DefaultLibraryFolderIsBesideTheProgram) {
    std::string dir = ZuvDefaultLibraryDir();
    EXPECT_NE(dir.find("/../lib/pellora"), std::string::npos) << dir;
    // find and rfind agree only when "/tests/" occurs at most once, so the library path adds no
    // second tests folder.
    EXPECT_EQ(dir.find("/tests/"), dir.rfind("/tests/")) << dir;
}

// Checks the fixed 558-byte entry record byte by byte against the library's own per-field getters,
// using the one-entry corpus archive.
TEST(ZuvLoader, EntryRecordLayout) {
    PELLORA_REQUIRE_CORPUS("lha/lhasa/lha213/lh5.lzh");
    EXPECT_EQ(sizeof(INDIVIDUALINFO), 558u);
    TZuvLha lha(true, true, LibraryDir());
    // OpenArchive is given the path inside double quotes.
    std::string archive = "\"" + CorpusDir() + "/lha/lhasa/lha213/lh5.lzh\"";
    HARC h = lha.OpenArchive(nullptr, archive.c_str(), 0);
    ASSERT_NE(h, nullptr);
    unsigned char raw[558];
    // Filling the record with 0xEE first makes any field FindFirst leaves unwritten show up as
    // garbage rather than as chance zeros.
    std::memset(raw, 0xEE, sizeof raw);
    ASSERT_EQ(lha.FindFirst(h, "*.*", reinterpret_cast<INDIVIDUALINFO*>(raw)), 0);
    // Little-endian readers. The top byte is widened to unsigned before the 24-bit shift, so a
    // value of 0x80 or more does not shift into int's sign bit.
    auto le32 = [&](int o) { return raw[o] | raw[o + 1] << 8 | raw[o + 2] << 16 | unsigned(raw[o + 3]) << 24; };
    auto le16 = [&](int o) { return raw[o] | raw[o + 1] << 8; };
    EXPECT_EQ(le32(0), 18092u);  // uncompressed size
    EXPECT_EQ(le32(0), lha.GetOriginalSize(h));
    EXPECT_EQ(le32(4), lha.GetCompressedSize(h));
    EXPECT_EQ(le16(20), lha.GetRatio(h));  // tenths of a percent
    EXPECT_EQ(le16(22), lha.GetDate(h));
    EXPECT_EQ(le16(24), lha.GetTime(h));
    // The name starts at offset 26, the attribute text at 542 and the five-character method name
    // at 550.
    EXPECT_STREQ(reinterpret_cast<char*>(raw + 26), "GPL-2");
    EXPECT_EQ(std::strlen(reinterpret_cast<char*>(raw + 542)), 4u);  // attribute text
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw + 550), 5), "-lh5-");
    // -1 from FindNext marks that the single entry was the last.
    EXPECT_EQ(lha.FindNext(h, reinterpret_cast<INDIVIDUALINFO*>(raw)), -1);
    EXPECT_EQ(lha.CloseArchive(h), 0);
    EXPECT_NE(lha.CloseArchive(h), 0);  // a closed handle is refused, not used
}
