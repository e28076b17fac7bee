// The ZIP self-extractor's own parts: its properties block, its ZIP reader, which hands every
// entry to the same notifications as a cabinet's, and the choice of entries typed on a terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "CabDirectory.h"
#include "FileChoice.h"
#include "Script.h"
#include "SfxTestSupport.h"
#include "ZipReader.h"

using namespace dorvex;

namespace {

// Feeds the string to ReadAppendedLayout one byte per call; `pos` lives only for this call, so
// each parse starts again at byte 0.
std::optional<AppendedLayout> ParseZip(const std::string& bytes) {
    size_t pos = 0;
    return ReadAppendedLayout(
        [&]() -> std::optional<uint8_t> {
            // Past the last byte the reader gets nullopt, which is how a block cut short shows up
            // as end of input.
            if (pos >= bytes.size()) return std::nullopt;
            return uint8_t(bytes[pos++]);
        },
        ArchiveFlavour::zip);
}

// Keeps what the reader hands over in memory.
class Recorder : public FdiClient {
public:
    // Data per entry name, appended by Write to the entry named in the latest copy-file
    // notification.
    std::map<std::string, std::string> files;
    std::map<std::string, uint16_t> attribs;
    // Names in the order the reader announced them, which lets tests check both order and which
    // entries were skipped.
    std::vector<std::string> order;
    std::string current;
    // Open, Read and Seek refuse with -1, so the reader is tested only through notifications and
    // Write.
    FdiHandle Open(const std::string&, bool) override { return -1; }
    int64_t Read(FdiHandle, void*, size_t) override { return -1; }
    int64_t Write(FdiHandle, const void* data, size_t size) override {
        files[current].append(static_cast<const char*>(data), size);
        return int64_t(size);
    }
    int Close(FdiHandle) override { return 0; }
    int64_t Seek(FdiHandle, int64_t, int) override { return -1; }
    FdiHandle Notify(FdiNotificationType type, FdiNotification& n) override {
        if (type == fdintCopyFile) {
            current = n.name;
            order.push_back(current);
            // Creates an empty entry even when no data follows, so directories and empty files
            // still appear in `files`.
            files[current];
            attribs[current] = n.attribs;
            // Hands back handle 7 for the new entry; the close notification below accepts only
            // that handle, so a mixed-up handle fails the entry.
            return 7;
        }
        if (type == fdintCloseFileInfo) return n.handle == 7 ? 1 : -1;
        return 0;
    }
};

// ASSERT_TRUE inside a void helper ends only this helper, not the calling test, so later steps run
// on a missing file.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// An unreadable file gives an empty array rather than failing here.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns the exit code, -1 when the tool does not finish within 60 seconds or never starts, and
// -2 when it crashes.
int RunTool(const QString& program, const QStringList& args, const QString& workDir = QString()) {
    QProcess p;
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.start(program, args);
    if (!p.waitForFinished(60000)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

// A ZIP written by zip from a small tree; its bytes.
QByteArray ZipOf(const QTemporaryDir& dir, const QString& name, const QStringList& extraArgs = {}) {
    // Builds a.txt with 30,000 bytes (6 × 5000) and sub/b.txt, then zips from inside `tree`, so
    // the stored names are a.txt, sub/ and sub/b.txt.
    QDir().mkpath(dir.filePath("tree/sub"));
    WriteBytes(dir.filePath("tree/a.txt"), QByteArray("alpha ").repeated(5000));
    WriteBytes(dir.filePath("tree/sub/b.txt"), "b");
    // EXPECT rather than ASSERT because this helper returns a value; a failed zip shows up as an
    // empty or missing archive.
    EXPECT_EQ(RunTool("zip", QStringList{"-q", "-r", "-X"} + extraArgs + QStringList{dir.filePath(name), "a.txt", "sub"},
                  dir.filePath("tree")),
              0);
    return ReadBytes(dir.filePath(name));
}

// Little-endian read; each char is cast to uint8_t first so bytes of 0x80 and above do not
// sign-extend into the upper bits.
uint32_t At32(const QByteArray& b, qsizetype at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
// Set32 and Set64 write little-endian, the byte order ZIP uses for all its fields.
void Set32(QByteArray& b, qsizetype at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}
void Set64(QByteArray& b, qsizetype at, uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

}  // namespace

TEST(ZipSfxBlock, KeysOfTheZipStubAndWhereTheArchiveBegins) {
    // Without a properties block the archive begins at byte 0 and the run question is not hidden.
    auto bare = ParseZip("PK\x03\x04 rest");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->cabinetOffset, 0u);
    EXPECT_FALSE(bare->script.hideRun);

    auto full = ParseZip(
        "MBZS\r\nTitle=T\r\nText=a\\nb\r\nPath=/x\r\nCommand=prog|><f\r\nAutoRun=1\r\n"
        "AskCommand=1\r\nAskFiles=1\r\nNoSuccessMsg=1\r\nEND=PK\x03\x04");
    ASSERT_TRUE(full);
    // The archive offset is the length of the block up to and including "END=", so the "PK"
    // signature is the first byte of the archive.
    EXPECT_EQ(full->cabinetOffset,
              std::string("MBZS\r\nTitle=T\r\nText=a\\nb\r\nPath=/x\r\nCommand=prog|><f\r\nAutoRun=1\r\n"
                          "AskCommand=1\r\nAskFiles=1\r\nNoSuccessMsg=1\r\nEND=")
                  .size());
    EXPECT_EQ(*full->script.title, "T");
    // The source string holds a backslash and an n, which the parser turns into a real line break.
    EXPECT_EQ(*full->script.text, "a\nb");
    ASSERT_EQ(full->script.runs.size(), 1u);
    EXPECT_EQ(full->script.runs[0].kind, RunKind::zipCommand);
    EXPECT_EQ(full->script.runs[0].text, "prog|><f");
    // AutoRun=1 hides both the folder question and the overwrite question, while AskCommand=1
    // keeps the run question shown.
    EXPECT_TRUE(full->script.hidePath);  // auto run: no folder question
    EXPECT_TRUE(full->script.hideOver);
    EXPECT_FALSE(full->script.hideRun);
    EXPECT_TRUE(full->script.noSuccessMessage);
    EXPECT_TRUE(full->script.askFiles);

    auto unasked = ParseZip("MBZS\r\nCommand=prog\r\nEND=PK");
    ASSERT_TRUE(unasked);
    // Without AskCommand the run question is hidden, and without AskFiles no choice of entries is
    // offered.
    EXPECT_TRUE(unasked->script.hideRun);
    EXPECT_FALSE(unasked->script.askFiles);

    // Keys of the cabinet script, and the cabinet block itself, are no part of the ZIP stub.
    EXPECT_FALSE(ParseZip("MBZS\r\nRun=prog\r\nEND=PK"));
    EXPECT_FALSE(ParseZip("MBSF\r\nTitle=T\r\nEND=PK"));
    EXPECT_FALSE(ParseZip("MSCF"));
    // A key with an empty value refuses the whole block.
    EXPECT_FALSE(ParseZip("MBZS\r\nTitle=\r\nEND=PK"));
}

TEST(ZipReader, EntriesDataAndAttributesAsUnzipHasThem) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("src/sub"));
    QFile a(dir.filePath("src/a.txt"));
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    a.write(QByteArray("alpha ").repeated(5000));
    a.close();
    QFile b(dir.filePath("src/sub/b.txt"));
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("b");
    b.close();
    // Owner-read-only is expected to come back as the read-only attribute bit 0x01 checked below.
    QFile::setPermissions(dir.filePath("src/sub/b.txt"), QFile::ReadOwner);
    QProcess zip;
    zip.setWorkingDirectory(dir.filePath("src"));
    zip.start("zip", {"-q", "-r", "-X", dir.filePath("t.zip"), "a.txt", "sub"});
    ASSERT_TRUE(zip.waitForFinished(60000));
    ASSERT_EQ(zip.exitCode(), 0);
    QFile t(dir.filePath("t.zip"));
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    const QByteArray bytes = t.readAll();
    // Behind 1000 bytes of something else, offsets not corrected: still found.
    QFile prefixed(dir.filePath("p.bin"));
    ASSERT_TRUE(prefixed.open(QIODevice::WriteOnly));
    prefixed.write(QByteArray(1000, 'x') + bytes);
    prefixed.close();

    Recorder r;
    // The 1000 passed in is where the ZIP starts; the offsets inside the archive still count from
    // its own first byte.
    ASSERT_TRUE(UnpackZip(r, dir.filePath("p.bin").toStdString(), 1000));
    EXPECT_EQ(r.files["a.txt"], QByteArray("alpha ").repeated(5000).toStdString());
    EXPECT_EQ(r.files["sub/b.txt"], "b");
    EXPECT_TRUE(r.attribs["sub/"] & kAttribDirectory);
    EXPECT_TRUE(r.attribs["sub/b.txt"] & 0x01);  // read-only
    EXPECT_FALSE(r.attribs["a.txt"] & 0x01);

    // A changed byte of compressed data fails the entry (-X: the data follows the name).
    QByteArray broken = bytes;
    // The first "a.txt" is the name in the first local header at offset 30, so `at` is 30 + 5 + 10
    // = 45, ten bytes into a.txt's deflated data; flipping bit 0x40 damages the data without
    // touching any header.
    const qsizetype at = broken.indexOf("a.txt") + 5 + 10;
    broken[at] = char(broken[at] ^ 0x40);
    QFile bad(dir.filePath("bad.zip"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(broken);
    bad.close();
    Recorder r2;
    EXPECT_FALSE(UnpackZip(r2, dir.filePath("bad.zip").toStdString(), 0));
    // Not a ZIP at all.
    Recorder r3;
    // A plain text file has no ZIP records at all and must be refused.
    EXPECT_FALSE(UnpackZip(r3, dir.filePath("src/a.txt").toStdString(), 0));
}

TEST(ZipReader, Zip64FormsThatUnzipAcceptsAreRead) {
    QTemporaryDir dir;
    std::string big;
    // 70,000 bytes, more than 65,535, cycling through the letters in steps of 7.
    for (int i = 0; i < 70000; ++i) big += char('a' + (i * 7) % 26);
    const std::vector<std::pair<QByteArray, QByteArray>> entries{
        {"a.txt", "alpha"}, {"dir/", ""}, {"dir/big.bin", QByteArray::fromStdString(big)}};
    // Every value marked wide; with extensible data in the ZIP64 end record (found through the
    // locator); behind 1000 bytes that the offsets do not count.
    struct Case {
        const char* what;
        QByteArray prefix;
        int extensible;
    } cases[] = {{"wide fields", {}, 0},
                 {"extensible data", {}, 12},
                 {"behind a stub", QByteArray(1000, 'x'), 0},
                 {"extensible data behind a stub", QByteArray(1000, 'x'), 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray zip = sfxtest::WideZip(entries, c.extensible);
        WriteBytes(dir.filePath("judge.zip"), zip);
        // unzip checks the archive without the prefix, so each form tested below is one that unzip
        // itself accepts.
        ASSERT_EQ(RunTool("unzip", {"-tqq", dir.filePath("judge.zip")}), 0) << "unzip does not take the archive";
        WriteBytes(dir.filePath("t.bin"), c.prefix + zip);
        std::vector<ListedEntry> listed;
        ASSERT_TRUE(ListZip(dir.filePath("t.bin").toStdString(), uint64_t(c.prefix.size()), listed));
        ASSERT_EQ(listed.size(), 3u);
        EXPECT_EQ(listed[2].name, "dir/big.bin");
        EXPECT_EQ(listed[2].size, 70000u);
        EXPECT_TRUE(listed[1].attribs & kAttribDirectory);
        Recorder r;
        ASSERT_TRUE(UnpackZip(r, dir.filePath("t.bin").toStdString(), uint64_t(c.prefix.size())));
        // Entries are handed over in directory order, including the directory entry, which carries
        // no data.
        EXPECT_EQ(r.order, (std::vector<std::string>{"a.txt", "dir/", "dir/big.bin"}));
        EXPECT_EQ(r.files["a.txt"], "alpha");
        EXPECT_EQ(r.files["dir/big.bin"], big);
    }
}

TEST(ZipReader, OnlyTheChosenEntriesAreHandedOver) {
    QTemporaryDir dir;
    ZipOf(dir, "t.zip");
    const std::string path = dir.filePath("t.zip").toStdString();
    std::vector<ListedEntry> listed;
    ASSERT_TRUE(ListZip(path, 0, listed));
    ASSERT_EQ(listed.size(), 3u);  // a.txt, sub/, sub/b.txt
    Recorder r;
    // The choice is indexed like `listed`, so only index 2, sub/b.txt, is handed over.
    std::vector<bool> chosen{false, false, true};
    ASSERT_TRUE(UnpackZip(r, path, 0, &chosen));
    EXPECT_EQ(r.order, std::vector<std::string>{"sub/b.txt"});
    EXPECT_EQ(r.files["sub/b.txt"], "b");
    // A choice made for another archive is refused as a whole.
    Recorder r2;
    std::vector<bool> shorter{true, true};
    // A choice vector whose length differs from the entry count is refused before any
    // notification.
    EXPECT_FALSE(UnpackZip(r2, path, 0, &shorter));
    EXPECT_TRUE(r2.order.empty());
}

TEST(ZipReader, DamagedOrHostileArchivesFailBeforeAnyDataIsWritten) {
    QTemporaryDir dir;
    // Two stored entries of 100 bytes. Layout: local headers at 0 and 155 (30 + name 5 + ZIP64
    // field 20 + data 100), central records at 310 and 389 (46 + 5 + 28), ZIP64 end record at
    // 468, locator at 524, end record at 544.
    const QByteArray good = sfxtest::WideZip({{"a.txt", QByteArray(100, 'a')}, {"b.txt", QByteArray(100, 'b')}});
    ASSERT_EQ(good.size(), 566);
    // 310 + 46 + 5 + 4 = 365: past the fixed central record, the 5-byte name and the extra field's
    // 4-byte header, where the ZIP64 data holds uncompressed size (+0), compressed size (+8) and
    // local-header offset (+16); the second record's field is at 444.
    const qsizetype field1 = 310 + 46 + 5 + 4, field2 = 389 + 46 + 5 + 4, zip64End = 468;
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
    } cases[] = {
        {"two entries share one local header", [&](QByteArray& b) { Set64(b, field2 + 16, 0); }},
        {"data runs into the directory",
         [&](QByteArray& b) {
             // b.txt's data starts at 155 + 30 + 5 + 20 = 210, and 200 bytes end at 410, past the
             // directory at 310.
             Set64(b, field2, 200);
             Set64(b, field2 + 8, 200);
         }},
        {"a marked value missing from the ZIP64 field", [&](QByteArray& b) { b[field2 - 2] = 16; }},
        {"more entries than the directory holds",
         [&](QByteArray& b) {
             // ZIP64 end record: entries on this disk at +24 and total entries at +32, directory
             // size at +40, disk number at +16.
             Set64(b, zip64End + 24, 1000);
             Set64(b, zip64End + 32, 1000);
         }},
        {"a directory larger than the file", [&](QByteArray& b) { Set64(b, zip64End + 40, 1ull << 40); }},
        {"the ZIP64 end record is not there", [&](QByteArray& b) { b[zip64End] = 'X'; }},
        {"the archive is on another disk", [&](QByteArray& b) { Set32(b, zip64End + 16, 1); }},
        {"stored sizes that differ", [&](QByteArray& b) { Set64(b, field1, 99); }},
        {"an offset beyond the directory", [&](QByteArray& b) { Set64(b, field2 + 16, uint64_t(-100)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = good;
        c.damage(bytes);
        WriteBytes(dir.filePath("bad.zip"), bytes);
        Recorder r;
        EXPECT_FALSE(UnpackZip(r, dir.filePath("bad.zip").toStdString(), 0));
        // Names may have been announced, but none may have received data: every check must come
        // before the first Write.
        for (const auto& [name, data] : r.files) EXPECT_TRUE(data.empty()) << name;
    }
}

TEST(ZipReader, ADeflateStreamLongerThanItsEntryStopsAtTheEntrysSize) {
    QTemporaryDir dir;
    QByteArray zip = ZipOf(dir, "t.zip");
    // The first central record is a.txt's (30,000 bytes): the directory now says 1,000.
    const qsizetype central = zip.indexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_GT(central, 0);
    // Offset 24 of a central record is the 32-bit uncompressed size; lowering it to 1000 leaves
    // the deflate stream longer than the entry.
    ASSERT_EQ(At32(zip, central + 24), 30000u);
    Set32(zip, central + 24, 1000);
    WriteBytes(dir.filePath("long.zip"), zip);
    Recorder r;
    EXPECT_FALSE(UnpackZip(r, dir.filePath("long.zip").toStdString(), 0));
    // The reader may have written up to the claimed size, never beyond it.
    EXPECT_LE(r.files["a.txt"].size(), 1000u);
}

// Numbers are 1-based and ranges are inclusive; patterns use * and ?, and an empty or blank answer
// chooses every entry.
TEST(ZipFileChoice, WordsNameEntriesByNumberRangeAndPattern) {
    std::vector<ListedEntry> entries{
        {"a.txt", 3, 0}, {"docs/", 0, kAttribDirectory}, {"docs/b.txt", 1, 0}, {"docs/c.md", 1, 0}, {"x y.txt", 1, 0}};
    struct Case {
        const char* answer;
        std::vector<bool> chosen;  // empty: refused
        const char* problem;
    } cases[] = {
        {"", {true, true, true, true, true}, ""},
        {"  \t ", {true, true, true, true, true}, ""},
        {"1", {true, false, false, false, false}, ""},
        {"2-4 1", {true, true, true, true, false}, ""},
        {"*.txt", {true, false, true, false, true}, ""},
        {"docs", {false, true, false, false, false}, ""},
        {"docs/*", {false, true, true, true, false}, ""},
        {"x?y.txt 4", {false, false, false, true, true}, ""},
        {"0", {}, "There is no entry \"0\" in the list"},
        {"6", {}, "There is no entry \"6\" in the list"},
        {"3-2", {}, "There is no entry \"3-2\" in the list"},
        {"1 *.pdf", {}, "No entry matches \"*.pdf\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::string problem;
        auto chosen = ParseFileChoice(c.answer, entries, problem);
        if (c.chosen.empty()) {
            EXPECT_FALSE(chosen);
        } else {
            ASSERT_TRUE(chosen);
            EXPECT_EQ(*chosen, c.chosen);
        }
        EXPECT_EQ(problem, c.problem);
    }
    // The list shows control characters, which could rewrite the terminal, as text.
    EXPECT_EQ(EntryListLine(12, {"evil\x1b[2Jname", 5, 0}), "    12  evil\\x1B[2Jname  (5 bytes)");
    EXPECT_EQ(EntryListLine(2, entries[1]), "     2  docs/");
}
