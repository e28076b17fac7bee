// The ZIP self-extractor's own parts: its properties block and its ZIP reader, which hands
// every entry to the same notifications as a cabinet's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <map>
#include <string>

#include "CabDirectory.h"
#include "Script.h"
#include "ZipReader.h"

using namespace dorvex;

namespace {

std::optional<AppendedLayout> ParseZip(const std::string& bytes) {
    size_t pos = 0;
    return ReadAppendedLayout(
        [&]() -> std::optional<uint8_t> {
            if (pos >= bytes.size()) return std::nullopt;
            return uint8_t(bytes[pos++]);
        },
        ArchiveFlavour::zip);
}

// Keeps what the reader hands over in memory.
class Recorder : public FdiClient {
public:
    std::map<std::string, std::string> files;
    std::map<std::string, uint16_t> attribs;
    std::string current;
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
            files[current];
            attribs[current] = n.attribs;
            return 7;
        }
        if (type == fdintCloseFileInfo) return n.handle == 7 ? 1 : -1;
        return 0;
    }
};

}  // namespace

TEST(ZipSfxBlock, KeysOfTheZipStubAndWhereTheArchiveBegins) {
    auto bare = ParseZip("PK\x03\x04 rest");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->cabinetOffset, 0u);
    EXPECT_FALSE(bare->script.hideRun);

    auto full = ParseZip(
        "MBZS\r\nTitle=T\r\nText=a\\nb\r\nPath=/x\r\nCommand=prog|><f\r\nAutoRun=1\r\n"
        "AskCommand=1\r\nNoSuccessMsg=1\r\nEND=PK\x03\x04");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->cabinetOffset,
              std::string("MBZS\r\nTitle=T\r\nText=a\\nb\r\nPath=/x\r\nCommand=prog|><f\r\nAutoRun=1\r\n"
                          "AskCommand=1\r\nNoSuccessMsg=1\r\nEND=")
                  .size());
    EXPECT_EQ(*full->script.title, "T");
    EXPECT_EQ(*full->script.text, "a\nb");
    ASSERT_EQ(full->script.runs.size(), 1u);
    EXPECT_EQ(full->script.runs[0].kind, RunKind::zipCommand);
    EXPECT_EQ(full->script.runs[0].text, "prog|><f");
    EXPECT_TRUE(full->script.hidePath);  // auto run: no folder question
    EXPECT_TRUE(full->script.hideOver);
    EXPECT_FALSE(full->script.hideRun);
    EXPECT_TRUE(full->script.noSuccessMessage);

    auto unasked = ParseZip("MBZS\r\nCommand=prog\r\nEND=PK");
    ASSERT_TRUE(unasked);
    EXPECT_TRUE(unasked->script.hideRun);

    // Keys of the cabinet script, and the cabinet block itself, are no part of the ZIP stub.
    EXPECT_FALSE(ParseZip("MBZS\r\nRun=prog\r\nEND=PK"));
    EXPECT_FALSE(ParseZip("MBSF\r\nTitle=T\r\nEND=PK"));
    EXPECT_FALSE(ParseZip("MSCF"));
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
    ASSERT_TRUE(UnpackZip(r, dir.filePath("p.bin").toStdString(), 1000));
    EXPECT_EQ(r.files["a.txt"], QByteArray("alpha ").repeated(5000).toStdString());
    EXPECT_EQ(r.files["sub/b.txt"], "b");
    EXPECT_TRUE(r.attribs["sub/"] & kAttribDirectory);
    EXPECT_TRUE(r.attribs["sub/b.txt"] & 0x01);  // read-only
    EXPECT_FALSE(r.attribs["a.txt"] & 0x01);

    // A changed byte of compressed data fails the entry (-X: the data follows the name).
    QByteArray broken = bytes;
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
    EXPECT_FALSE(UnpackZip(r3, dir.filePath("src/a.txt").toStdString(), 0));
}
