/*
 * Tests TZipMaster extraction against archives made by the zip, 7za and bsdtar tools, by libzip
 * (for names no tool would write) and from a test corpus. Several tests damage archives afterwards
 * by patching raw header or data bytes, found through the offsets of the ZIP format. Each test
 * sets the archive name, the target folder, options, name patterns, the password and the
 * OnCRC32Error, OnExtractOverwrite or OnProgress handlers before calling Extract. It then checks
 * the returned count, ErrCode, log lines gathered by EventLog and the files left on disk via
 * TreeContents. One TZipMaster may run Extract several times, with its settings changed in
 * between.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <functional>

#include "ZipTestSupport.h"

using namespace pellora;
using namespace ziptest;

namespace {

// Writes an archive with libzip whose entries carry exactly the given names (hostile ones too).
void MakeRawArchive(const QString& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    // A fatal assertion here returns only from this helper, not from the calling test.
    int error = 0;
    // ZIP_CREATE | ZIP_TRUNCATE creates the file, or empties it if it already exists.
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    for (const auto& [name, data] : entries) {
        // The extra byte keeps the request non-zero when an entry's data is empty.
        char* copy = static_cast<char*>(malloc(data.size() + 1));
        memcpy(copy, data.data(), data.size());
        // The final 1 hands the buffer to libzip, which frees it when the source is no longer
        // needed.
        zip_source_t* src = zip_source_buffer(za, copy, data.size(), 1);
        ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_RAW), 0) << name;
    }
    // zip_close is where libzip writes the archive to disk, so its result is the real success
    // check.
    ASSERT_EQ(zip_close(za), 0);
}

// Flips one byte of the first entry's stored data so that its CRC no longer matches.
void CorruptFirstEntryData(const QString& path, int dataOffset) {
    // The first local header is taken to start at byte 0. Its file name length sits at offsets
    // 26–27 and its extra field length at 28–29, both little-endian.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const int nameLength = static_cast<unsigned char>(bytes[26]) | (static_cast<unsigned char>(bytes[27]) << 8);
    const int extraLength = static_cast<unsigned char>(bytes[28]) | (static_cast<unsigned char>(bytes[29]) << 8);
    // The entry's data starts after the 30-byte fixed header, the name and the extra field. For
    // "a.txt" (5 bytes) with no extra field, dataOffset 10 lands at byte 45.
    const int at = 30 + nameLength + extraLength + dataOffset;
    // XOR with 0x55 always changes the byte, whatever its value was.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    f.seek(0);
    // The buffer keeps its length, so writing it back from offset 0 replaces the file in place.
    f.write(bytes);
}

}  // namespace

// Extracting archives made by the three tools reproduces the source tree byte for byte.
TEST(ZipExtract, RoundTripWithRealTools) {
    // Each tool packs the same sample tree into its own archive, which is extracted into its own
    // out folder and compared file by file with the source.
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    MakeSampleTree(src);
    const auto expected = TreeContents(src);
    struct Tool {
        QString program;
        QStringList args;
    } tools[] = {
        {QStringLiteral("zip"), {QStringLiteral("-qr"), tmp.filePath(QStringLiteral("a.zip")), QStringLiteral(".")}},
        {QStringLiteral("7za"),
         {QStringLiteral("a"), QStringLiteral("-tzip"), tmp.filePath(QStringLiteral("b.zip")), QStringLiteral(".")}},
        {QStringLiteral("bsdtar"),
         {QStringLiteral("--format"), QStringLiteral("zip"), QStringLiteral("-cf"),
          tmp.filePath(QStringLiteral("c.zip")), QStringLiteral("readme.txt"), QStringLiteral("data")}},
    };
    // n gives each tool its own output folder (out0, out1, out2).
    int n = 0;
    for (const Tool& tool : tools) {
        ASSERT_EQ(RunTool(tool.program, tool.args, src).exitCode, 0) << tool.program.toStdString();
        // The archive path is the second-to-last argument for zip (index 1 of 3) and 7za (index 2
        // of 4). bsdtar names its files after the archive, so its archive is index 3.
        const QString archive =
            tool.program == QLatin1String("bsdtar") ? tool.args[3] : tool.args[tool.args.size() - 2];
        TZipMaster zip;
        zip.SetZipFileName(archive);
        const QString out = tmp.filePath(QStringLiteral("out%1").arg(n++));
        zip.ExtrBaseDir = out;
        // ExtrDirNames keeps the folder part of each name, and "*.*" selects every entry.
        zip.ExtrOptions = ExtrDirNames;
        zip.FSpecArgs = QStringList{QStringLiteral("*.*")};
        zip.Extract();
        EXPECT_EQ(zip.ErrCode(), 0) << tool.program.toStdString();
        EXPECT_EQ(TreeContents(out), expected) << tool.program.toStdString();
    }
}

// Selected entries are extracted without their folders, straight into the target folder.
TEST(ZipExtract, SelectedNamesAndFlatExtraction) {
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    MakeSampleTree(src);
    const QString archive = tmp.filePath(QStringLiteral("a.zip"));
    ASSERT_EQ(RunTool(QStringLiteral("zip"), {QStringLiteral("-qr"), archive, QStringLiteral(".")}, src).exitCode, 0);
    TZipMaster zip;
    zip.SetZipFileName(archive);
    // Names as the list hands them over: folder with backslashes, then the name.
    zip.FSpecArgs = QStringList{QStringLiteral("data\\blob.bin"), QStringLiteral("readme.txt"),
                                QString::fromUtf8("data\\deep\\\xC3\x9C"
                                                  "bersicht.txt")};
    zip.ExtrBaseDir = tmp.filePath(QStringLiteral("flat"));
    // Without ExtrDirNames, every selected file is expected to land directly in ExtrBaseDir under
    // its bare name.
    zip.ExtrOptions = 0;
    // Extract is expected to return the number of files it extracted, here all three selected.
    EXPECT_EQ(zip.Extract(), 3);
    const auto out = TreeContents(zip.ExtrBaseDir);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_TRUE(
        out.count(QString::fromUtf8("\xC3\x9C"
                                    "bersicht.txt")));
    EXPECT_EQ(out.at(QStringLiteral("blob.bin")), ReadFile(src + QStringLiteral("/data/blob.bin")));
    EXPECT_TRUE(out.count(QStringLiteral("readme.txt")));
}

TEST(ZipExtract, EncryptedEntriesWithRightAndWrongPassword) {
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    WriteFile(src + QStringLiteral("/secret.txt"), QByteArray("top secret\n").repeated(100));
    const QString aes = tmp.filePath(QStringLiteral("aes.zip")), trad = tmp.filePath(QStringLiteral("trad.zip"));
    ASSERT_EQ(RunTool(QStringLiteral("7za"),
                      {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mem=AES256"),
                       QStringLiteral("-pgeheim42"), aes, QStringLiteral("secret.txt")},
                      src)
                  .exitCode,
              0);
    ASSERT_EQ(RunTool(QStringLiteral("zip"),
                      {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("geheim42"), trad,
                       QStringLiteral("secret.txt")},
                      src)
                  .exitCode,
              0);
    // The same password protects an AES entry made by 7za and a traditionally encrypted entry made
    // by zip. Each archive is tried first with the wrong password, then with the right one.
    for (const QString& archive : {aes, trad}) {
        TZipMaster zip;
        EventLog log;
        log.Attach(zip);
        zip.SetZipFileName(archive);
        ASSERT_EQ(zip.Count(), 1);
        EXPECT_TRUE(zip.DirEntry(0).Encrypted());
        const QString wrongOut = tmp.filePath(QStringLiteral("wrong"));
        zip.ExtrBaseDir = wrongOut;
        zip.Password = QStringLiteral("falsch");
        // A wrong password extracts nothing and must leave neither the file nor any partial file.
        EXPECT_EQ(zip.Extract(), 0) << archive.toStdString();
        EXPECT_FALSE(QFileInfo::exists(wrongOut + QStringLiteral("/secret.txt")));
        EXPECT_TRUE(TreeContents(wrongOut).empty()) << "no temporary files are left behind";
        const QString rightOut = tmp.filePath(QStringLiteral("right"));
        zip.ExtrBaseDir = rightOut;
        zip.Password = QStringLiteral("geheim42");
        EXPECT_EQ(zip.Extract(), 1) << archive.toStdString();
        EXPECT_EQ(ReadFile(rightOut + QStringLiteral("/secret.txt")), ReadFile(src + QStringLiteral("/secret.txt")));
        // Both folders are removed so that the next archive starts with empty targets.
        QDir(rightOut).removeRecursively();
        QDir(wrongOut).removeRecursively();
    }
}

// Each corpus archive is tested (not written) with its password, and the number of entries that
// pass is compared with ok.
TEST(ZipExtract, CorpusEncryptedArchivesDecrypt) {
    struct Case {
        const char* file;
        const char* password;
        int ok;
    } cases[] = {
        {"zip/libarchive/zip_traditional_encryption.zip", "12345678", 2},
        {"zip/libarchive/zip_winzip_aes128.zip", "password", 1},
        {"zip/libarchive/zip_winzip_aes256.zip", "password", 1},
        {"zip/libarchive/zip_winzip_aes256_stored.zip", "password", 1},
        // PKWARE strong encryption is beyond libzip: the plain entry still tests, the other is named.
        {"zip/libarchive/zip_encryption_partially.zip", "12345678", 1},
    };
    PELLORA_REQUIRE_CORPUS(pellora::test::CorpusFiles(cases, &Case::file));
    for (const Case& c : cases) {
        TZipMaster zip;
        EventLog log;
        log.Attach(zip);
        zip.SetZipFileName(Corpus(QString::fromUtf8(c.file)));
        zip.Password = QString::fromUtf8(c.password);
        zip.FSpecArgs = QStringList{QStringLiteral("*.*")};
        // ExtrTest only tests the entries, so Extract's count is the number of entries that pass.
        zip.ExtrOptions = ExtrTest;
        EXPECT_EQ(zip.Extract(), c.ok) << c.file;
        // The message check runs only when fewer entries pass than the archive holds.
        if (c.ok < zip.Count())
            EXPECT_EQ(log.messages.filter(QStringLiteral("foo.txt: Encryption method not supported")).size(), 1);
    }
}

// A CRC error raises OnCRC32Error; the handler's answer decides whether the file stays.
TEST(ZipExtract, CrcErrorWhileTestingAndExtracting) {
    QTemporaryDir tmp;
    const QString archive = tmp.filePath(QStringLiteral("bad.zip"));
    // Stored (not deflated), so that a flipped byte still reads and only the CRC tells.
    {
        // The sources live in a nested temporary folder that is removed at the end of this block;
        // only the archive stays.
        QTemporaryDir src;
        WriteFile(src.filePath(QStringLiteral("a.txt")), QByteArray(5000, 'a'));
        WriteFile(src.filePath(QStringLiteral("b.txt")), QByteArray("bbbb"));
        ASSERT_EQ(
            RunTool(QStringLiteral("zip"),
                    {QStringLiteral("-q0"), archive, QStringLiteral("a.txt"), QStringLiteral("b.txt")}, src.path())
                .exitCode,
            0);
    }
    // a.txt holds 5000 bytes of 'a', stored, so byte 10 of its data is changed while b.txt stays
    // intact.
    CorruptFirstEntryData(archive, 10);

    TZipMaster zip;
    QStringList crcFor;
    bool answer = false;
    // The handler records the file name and returns whatever the answer variable holds at that
    // moment, so each later case can change the answer without setting a new handler.
    zip.OnCRC32Error = [&](TZipMaster&, const QString& forFile, bool& doExtract) {
        crcFor.append(forFile);
        doExtract = answer;
    };
    zip.SetZipFileName(archive);
    zip.FSpecArgs = QStringList{QStringLiteral("*.*")};
    zip.ExtrOptions = ExtrTest;
    // In test mode only b.txt passes, and the question is raised once, for a.txt.
    EXPECT_EQ(zip.Extract(), 1);
    EXPECT_EQ(crcFor, QStringList{QStringLiteral("a.txt")});

    struct Case {
        bool answer;
        bool kept;
    } cases[] = {{false, false}, {true, true}};
    // The same component is reused. ExtrOptions switches from testing to extracting, and each case
    // writes into its own folder (yes or no).
    for (const Case& c : cases) {
        crcFor.clear();
        answer = c.answer;
        const QString out = tmp.filePath(c.answer ? QStringLiteral("yes") : QStringLiteral("no"));
        zip.ExtrOptions = 0;
        zip.ExtrBaseDir = out;
        zip.Extract();
        EXPECT_EQ(crcFor, QStringList{QStringLiteral("a.txt")});
        EXPECT_EQ(QFileInfo::exists(out + QStringLiteral("/a.txt")), c.kept);
        EXPECT_EQ(ReadFile(out + QStringLiteral("/b.txt")), QByteArray("bbbb"));
        // Counting the folder's files shows that no temporary copy of a.txt stays behind when it
        // is refused.
        EXPECT_EQ(TreeContents(out).size(), c.kept ? 2u : 1u) << "no temporary files left";
    }
}

TEST(ZipExtract, OverwriteAsksUnlessOverwriteIsSet) {
    QTemporaryDir tmp;
    const QString archive = tmp.filePath(QStringLiteral("a.zip"));
    // Both entries are written by libzip under exactly these names.
    MakeRawArchive(archive, {{"one.txt", "new one"}, {"two.txt", "new two"}});
    const QString out = tmp.filePath(QStringLiteral("out"));
    struct Case {
        unsigned options;
        bool answer;
        int asks;
        const char* content;
    } cases[] = {
        {0, false, 2, "old"},
        {0, true, 2, "new one"},
        {ExtrOverWrite, false, 0, "new one"},
    };
    for (const Case& c : cases) {
        // Both files are rewritten as "old" before every case, so each case starts with both
        // targets present.
        WriteFile(out + QStringLiteral("/one.txt"), QByteArray("old"));
        WriteFile(out + QStringLiteral("/two.txt"), QByteArray("old"));
        TZipMaster zip;
        QStringList asked;
        // Each question is recorded as the full target path and the directory index, joined by
        // '#', and answered with the case's answer.
        zip.OnExtractOverwrite = [&](TZipMaster&, const QString& forFile, int dirIndex, bool& doOverwrite) {
            asked.append(forFile + QLatin1Char('#') + QString::number(dirIndex));
            doOverwrite = c.answer;
        };
        zip.SetZipFileName(archive);
        zip.ExtrBaseDir = out;
        zip.ExtrOptions = c.options;
        zip.Extract();
        // Without ExtrOverWrite, a question is asked for each existing file (two) whatever the
        // answer is. With ExtrOverWrite, no question is asked and the file is replaced.
        EXPECT_EQ(asked.size(), c.asks);
        // The first question is expected to name the full target path of one.txt and directory
        // index 0.
        if (c.asks) EXPECT_EQ(asked.first(), out + QStringLiteral("/one.txt#0"));
        EXPECT_EQ(ReadFile(out + QStringLiteral("/one.txt")), QByteArray(c.content));
    }
}

// Hostile names and planted links never lead to a write outside the target folder.
TEST(ZipExtract, NothingIsWrittenOutsideTheTarget) {
    QTemporaryDir tmp;
    const QString outside = tmp.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    const QString target = tmp.filePath(QStringLiteral("target"));
    QDir().mkpath(target);
    // A link inside the target that points outside, as an earlier extraction might have left.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                        QFile::encodeName(target + QStringLiteral("/link")).constData()),
              0);
    // A second link stands where the entry victim.txt will be extracted, pointing at a real file
    // outside.
    ASSERT_EQ(::symlink(QFile::encodeName(outside + QStringLiteral("/victim.txt")).constData(),
                        QFile::encodeName(target + QStringLiteral("/victim.txt")).constData()),
              0);
    // This writes the real file outside; its content must still be "untouched" at the end.
    WriteFile(outside + QStringLiteral("/victim.txt"), QByteArray("untouched"));

    const QString archive = tmp.filePath(QStringLiteral("evil.zip"));
    // This entry's name is the absolute path of a file in the outside folder.
    const std::string abs = QFile::encodeName(outside + QStringLiteral("/abs.txt")).toStdString();
    MakeRawArchive(archive, {
                                {"../outside/dotdot.txt", "x"},
                                {"a/../../outside/dotdot2.txt", "x"},
                                {abs, "x"},
                                {"..\\outside\\back.txt", "x"},
                                {"link/through.txt", "x"},
                                {"victim.txt", "replaced"},
                                {"good/ok.txt", "fine"},
                            });
    TZipMaster zip;
    EventLog log;
    log.Attach(zip);
    // Every overwrite question is answered yes, so victim.txt must be replaced, and the checks
    // below show whether the new data went into the link or replaced it.
    zip.OnExtractOverwrite = [](TZipMaster&, const QString&, int, bool& doOverwrite) { doOverwrite = true; };
    zip.SetZipFileName(archive);
    zip.ExtrBaseDir = target;
    // ExtrDirNames makes the folder parts of the names count, which is where the ".." parts and
    // the link folder come into play.
    zip.ExtrOptions = ExtrDirNames;
    zip.Extract();
    EXPECT_EQ(ReadFile(target + QStringLiteral("/good/ok.txt")), QByteArray("fine"));
    // The outside folder holds exactly what it held before.
    const auto after = TreeContents(outside);
    // The outside folder must still hold only victim.txt: none of the entries aimed at it may
    // appear there.
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.at(QStringLiteral("victim.txt")), QByteArray("untouched"));
    // The planted file link was replaced by a plain file, not written through.
    EXPECT_FALSE(QFileInfo(target + QStringLiteral("/victim.txt")).isSymLink());
    EXPECT_EQ(ReadFile(target + QStringLiteral("/victim.txt")), QByteArray("replaced"));
    // The refused entries give ZipErrSomeFailed, while good/ok.txt and victim.txt are still
    // extracted.
    EXPECT_EQ(zip.ErrCode(), ZipErrSomeFailed);
    // At least four refused names must each be reported with this phrase.
    EXPECT_GE(log.messages.filter(QStringLiteral("leaves the target folder")).size(), 4);
}

TEST(ZipExtract, CancelStopsAndLeavesNoPartialFile) {
    QTemporaryDir tmp;
    const QString archive = tmp.filePath(QStringLiteral("a.zip"));
    // Two entries of 3 MiB each.
    MakeRawArchive(archive, {{"big1.bin", std::string(3 << 20, 'x')}, {"big2.bin", std::string(3 << 20, 'y')}});
    TZipMaster zip;
    int updates = 0;
    zip.OnProgress = [&](TZipMaster& sender, int type, std::int64_t, const QString&) {
        // The handler cancels through the sender on the second ProgressUpdate, while the first
        // file is still being written.
        if (type == ProgressUpdate && ++updates == 2) sender.Cancel();
    };
    zip.SetZipFileName(archive);
    zip.ExtrBaseDir = tmp.filePath(QStringLiteral("out"));
    // A cancelled run counts no extracted file, sets ZipErrCancelled and leaves the target folder
    // without any partial file.
    EXPECT_EQ(zip.Extract(), 0);
    EXPECT_EQ(zip.ErrCode(), ZipErrCancelled);
    EXPECT_TRUE(TreeContents(zip.ExtrBaseDir).empty());
}

// AE-2 entries have no CRC; a changed byte must still be caught (by the authentication code).
TEST(ZipExtract, TamperedAesEntryIsReported) {
    QTemporaryDir tmp;
    WriteFile(tmp.filePath(QStringLiteral("s.txt")), QByteArray("confidential data\n").repeated(40));
    const QString archive = tmp.filePath(QStringLiteral("aes.zip"));
    // -mx0 stores the data without compression, so a changed byte is still read back and only the
    // entry's check can catch it.
    ASSERT_EQ(RunTool(QStringLiteral("7za"),
                      {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mx0"),
                       QStringLiteral("-mem=AES256"), QStringLiteral("-pgeheim42"), archive, QStringLiteral("s.txt")},
                      tmp.path())
                  .exitCode,
              0);
    // Corruption is written into the archive itself and stays, so the untampered case must come
    // first.
    struct Case {
        bool tamper;
        int ok;
        int crcEvents;
    } cases[] = {{false, 1, 0}, {true, 0, 1}};
    for (const Case& c : cases) {
        // Offset 100 into the entry's data. The extra-length read in CorruptFirstEntryData skips
        // the extra field 7za writes in the local header.
        if (c.tamper) CorruptFirstEntryData(archive, 100);
        TZipMaster zip;
        int crcEvents = 0;
        zip.OnCRC32Error = [&](TZipMaster&, const QString&, bool& doExtract) {
            ++crcEvents;
            doExtract = false;
        };
        zip.SetZipFileName(archive);
        zip.Password = QStringLiteral("geheim42");
        zip.ExtrOptions = ExtrTest;
        // The tampered entry is expected to fail once through OnCRC32Error, and no file passes.
        EXPECT_EQ(zip.Extract(), c.ok);
        EXPECT_EQ(crcEvents, c.crcEvents);
    }
}

// Names written by DOS tools are CP437 bytes; they are shown and written as proper Unicode names.
TEST(ZipExtract, Cp437NamesExtractAsUnicode) {
    QTemporaryDir tmp;
    const QString archive = tmp.filePath(QStringLiteral("dos.zip"));
    // libzip writes these bytes as the name unchanged, including a backslash between the folder
    // and file parts.
    MakeRawArchive(archive, {{"\x81"
                              "ber\\gr\x94\xE1"
                              "e.txt",
                              "dos"}});
    TZipMaster zip;
    zip.SetZipFileName(archive);
    ASSERT_EQ(zip.Count(), 1);
    const QString expected = QString::fromUtf8(
        "\xC3\xBC"
        "ber\\gr\xC3\xB6\xC3\x9F"
        "e.txt");
    // EntryName converts the name to Unicode but keeps the backslash as it is.
    EXPECT_EQ(zip.EntryName(0), expected);
    zip.ExtrBaseDir = tmp.filePath(QStringLiteral("out"));
    zip.ExtrOptions = ExtrDirNames;
    EXPECT_EQ(zip.Extract(), 1);
    // On extraction with ExtrDirNames, the backslash becomes a folder level in the target path.
    EXPECT_EQ(ReadFile(zip.ExtrBaseDir + QString::fromUtf8("/\xC3\xBC"
                                                           "ber/gr\xC3\xB6\xC3\x9F"
                                                           "e.txt")),
              QByteArray("dos"));
}

TEST(ZipExtract, KeepsUnixModeAndDate) {
    QTemporaryDir tmp;
    const QString script = tmp.filePath(QStringLiteral("src/run.sh"));
    WriteFile(script, QByteArray("#!/bin/sh\n"));
    // Only the owner may read, write and execute; no one else gets any bit.
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // 30 is an even second count, so the time stays exact even at the two-second resolution of DOS
    // time stamps.
    const QDateTime when(QDate(2020, 5, 17), QTime(10, 20, 30));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    f.close();
    const QString archive = tmp.filePath(QStringLiteral("a.zip"));
    ASSERT_EQ(RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), archive, QStringLiteral("run.sh")},
                      tmp.filePath(QStringLiteral("src")))
                  .exitCode,
              0);
    TZipMaster zip;
    zip.SetZipFileName(archive);
    zip.ExtrBaseDir = tmp.filePath(QStringLiteral("out"));
    ASSERT_EQ(zip.Extract(), 1);
    const QFileInfo out(zip.ExtrBaseDir + QStringLiteral("/run.sh"));
    EXPECT_TRUE(out.permissions() & QFileDevice::ExeOwner);
    // The missing others-read bit shows that the recorded mode is applied as stored.
    EXPECT_FALSE(out.permissions() & QFileDevice::ReadOther);
    // The modification time is expected to be restored exactly.
    EXPECT_EQ(out.lastModified(), when);
}

// Large entries are read on two threads at once: every file still comes out whole, damaged
// entries raise the CRC question once each and stay out, no temporary file is left, and the
// progress adds up to the whole size.
TEST(ZipExtract, LargeEntriesOnTwoThreadsKeepEveryRule) {
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    std::map<QString, QByteArray> files;
    for (int i = 0; i < 5; ++i) {
        QByteArray data;
        // Each line carries the entry number and its offset, so a pattern with entry 1 or 3 is
        // found only inside that entry's data. Sizes start at 2 MiB and grow by 4096 bytes per
        // entry.
        const QByteArray mark = QByteArray("<entry ") + QByteArray::number(i) + "> ";
        while (data.size() < (2 << 20) + i * 4096) data += mark + QByteArray::number(data.size()) + '\n';
        files[QStringLiteral("big%1.bin").arg(i)] = data;
        WriteFile(src + QStringLiteral("/big%1.bin").arg(i), data);
    }
    // small.txt is placed between the large entries in the archive.
    files[QStringLiteral("small.txt")] = "small";
    WriteFile(src + QStringLiteral("/small.txt"), "small");
    const QString archive = tmp.filePath(QStringLiteral("big.zip"));
    // Stored, so that a changed byte still reads and only the CRC tells.
    ASSERT_EQ(RunTool(QStringLiteral("zip"),
                      {QStringLiteral("-q0"), archive, QStringLiteral("big0.bin"), QStringLiteral("big1.bin"),
                       QStringLiteral("small.txt"), QStringLiteral("big2.bin"), QStringLiteral("big3.bin"),
                       QStringLiteral("big4.bin")},
                      src)
                  .exitCode,
              0);
    {
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        // The second character of each marker becomes 'E', changing one byte inside big1.bin and
        // one inside big3.bin. The entries are stored, so only their CRCs tell.
        for (const char* damaged : {"<entry 1> 1000", "<entry 3> 2000"}) {
            const qsizetype at = bytes.indexOf(damaged);
            // A match at 0 is impossible, since the archive starts with a header, so at > 0 means
            // the marker was found.
            ASSERT_GT(at, 0);
            bytes[at + 1] = 'E';
        }
        f.seek(0);
        f.write(bytes);
    }
    // The total covers all six files, the damaged ones included.
    std::int64_t total = 0;
    for (const auto& [name, data] : files) total += data.size();

    // In both modes four of the six entries pass: the two damaged ones fail.
    struct Case {
        unsigned options;
        int succeeded;
    } cases[] = {{0, 4}, {ExtrTest, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        TZipMaster zip;
        QStringList crcFor;
        std::int64_t progressed = 0, announced = 0;
        zip.OnCRC32Error = [&](TZipMaster&, const QString& forFile, bool& doExtract) {
            crcFor.append(forFile);
            doExtract = false;
        };
        // Progress is summed from every ProgressUpdate, and the announced total is kept from
        // TotalSize2Process.
        zip.OnProgress = [&](TZipMaster&, int type, std::int64_t size, const QString&) {
            if (type == ProgressUpdate) progressed += size;
            if (type == TotalSize2Process) announced = size;
        };
        zip.SetZipFileName(archive);
        const QString out = tmp.filePath(QStringLiteral("out%1").arg(c.options));
        zip.ExtrBaseDir = out;
        zip.ExtrOptions = c.options;
        EXPECT_EQ(zip.Extract(), c.succeeded);
        // The two damaged entries may be reported in either order, so the list is sorted before it
        // is compared.
        crcFor.sort();
        EXPECT_EQ(crcFor, (QStringList{QStringLiteral("big1.bin"), QStringLiteral("big3.bin")}));
        EXPECT_EQ(announced, total);
        // The progress must also count the bytes of the two damaged entries.
        EXPECT_EQ(progressed, total);
        // Test mode writes nothing, so there are no files to compare.
        if (c.options & ExtrTest) continue;
        auto expected = files;
        expected.erase(QStringLiteral("big1.bin"));
        expected.erase(QStringLiteral("big3.bin"));
        const auto written = TreeContents(out);
        // Matching the exact file count shows that no temporary file is left beside the four good
        // files.
        ASSERT_EQ(written.size(), expected.size()) << "no temporary files left";
        for (const auto& [name, data] : expected) EXPECT_TRUE(written.at(name) == data) << name.toStdString();
    }
}

namespace {

// Text that deflates well but not to nothing: numbered lines.
QByteArray NumberedLines(qsizetype size) {
    QByteArray data;
    data.reserve(size + 64);
    // Each line appends about 25 bytes, so the last line may run past size. reserve leaves 64
    // bytes of slack for that.
    for (int line = 0; data.size() < size; ++line) data += "line " + QByteArray::number(line * 7919 % 100003) + " of a test entry\n";
    // The text is cut to exactly size bytes.
    data.truncate(size);
    return data;
}

// Sets a 32-bit field of the named entry in its local header and in the central directory.
void PatchEntryField(const QString& archive, const QByteArray& name, int localAt, int centralAt, quint32 value) {
    // A changed field must agree in both headers, because the reader may check either one. Both
    // are patched, and the assertion requires exactly one match of each kind.
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // Writes value little-endian: the low byte first, at offset at.
    auto put = [&](qsizetype at) {
        for (int k = 0; k < 4; ++k) bytes[at + k] = char((value >> (8 * k)) & 0xFF);
    };
    const QByteArray local = QByteArray("PK\x03\x04", 4);
    const QByteArray central = QByteArray("PK\x01\x02", 4);
    qsizetype patched = 0;
    // Each local-header signature is checked for the name at offset 30, where the name begins in a
    // local header.
    for (qsizetype at = bytes.indexOf(local); at >= 0; at = bytes.indexOf(local, at + 1))
        if (bytes.mid(at + 30, name.size()) == name) put(at + localAt), ++patched;
    // In a central directory header the name begins at offset 46.
    for (qsizetype at = bytes.indexOf(central); at >= 0; at = bytes.indexOf(central, at + 1))
        if (bytes.mid(at + 46, name.size()) == name) put(at + centralAt), ++patched;
    ASSERT_EQ(patched, 2) << name.toStdString();
    f.seek(0);
    f.write(bytes);
}

// Reads a 32-bit little-endian field from the named entry's central directory header. The bytes 05
// 00 10 00 give 0x00100005, which is (1 << 20) + 5. Returns 0 when the name is not found.
quint32 EntryField(const QString& archive, const QByteArray& name, int centralAt) {
    const QByteArray bytes = ReadFile(archive);
    const QByteArray central = QByteArray("PK\x01\x02", 4);
    for (qsizetype at = bytes.indexOf(central); at >= 0; at = bytes.indexOf(central, at + 1))
        if (bytes.mid(at + 46, name.size()) == name) {
            quint32 value = 0;
            // The loop runs from the highest byte down, shifting each one in, so the first byte of
            // the field ends up lowest.
            for (int k = 3; k >= 0; --k) value = (value << 8) | static_cast<unsigned char>(bytes[at + centralAt + k]);
            return value;
        }
    return 0;
}

}  // namespace

// The recorded sizes and CRC are promises the data must keep, whichever way it is inflated:
// whole in one call (entries up to tens of megabytes) or streamed (larger ones). An entry that
// holds more or less than its recorded size, or whose CRC differs, never stays under its name
// and leaves no temporary file; the good entry beside it comes out whole.
TEST(ZipExtract, DeflatedEntriesKeepTheirRecordedSizesAndCrc) {
    QTemporaryDir tmp;
    constexpr int kCrc = 0, kSize = 1;  // which field is changed
    // By the ZIP format, the CRC and the uncompressed size sit at offsets 14 and 22 of a local
    // header, and at 16 and 24 of a central directory header.
    constexpr int kLocal[] = {14, 22}, kCentral[] = {16, 24};
    struct Case {
        const char* what;
        qsizetype size;  // of the damaged entry
        int field;
        std::function<quint32(quint32)> change;
        const char* message;  // empty: the CRC question instead
    } cases[] = {
        {"whole, one byte more than recorded", (1 << 20) + 5, kSize, [](quint32 v) { return v - 1; },
         "more data than its recorded size"},
        {"whole, one byte less than recorded", (1 << 20) + 5, kSize, [](quint32 v) { return v + 1; },
         "less data than its recorded size"},
        {"whole, CRC differs", (1 << 20) + 5, kCrc, [](quint32 v) { return v ^ 1u; }, ""},
        {"streamed, one byte more than recorded", 40 << 20, kSize, [](quint32 v) { return v - 1; },
         "more data than its recorded size"},
        {"streamed, one byte less than recorded", 40 << 20, kSize, [](quint32 v) { return v + 1; },
         "less data than its recorded size"},
        {"streamed, CRC differs", 40 << 20, kCrc, [](quint32 v) { return v ^ 1u; }, ""},
        {"large entry recorded as small", 40 << 20, kSize, [](quint32) { return quint32(1 << 20); },
         "more data than its recorded size"},
    };
    // There are two sizes, so only two archives are built by zip; each case patches a fresh copy.
    std::map<qsizetype, QString> made;  // one archive per size, copied for each case
    const QByteArray good = NumberedLines(70000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!made.count(c.size)) {
            const QString src = tmp.filePath(QStringLiteral("src%1").arg(c.size));
            // a.txt is the entry to be damaged, and b.txt (70000 bytes) must come out whole in
            // every case.
            WriteFile(src + QStringLiteral("/a.txt"), NumberedLines(c.size));
            WriteFile(src + QStringLiteral("/b.txt"), good);
            made[c.size] = tmp.filePath(QStringLiteral("made%1.zip").arg(c.size));
            ASSERT_EQ(RunTool(QStringLiteral("zip"),
                              {QStringLiteral("-q"), made[c.size], QStringLiteral("a.txt"), QStringLiteral("b.txt")}, src)
                          .exitCode,
                      0);
            // The central size field must equal the real size, which proves the field at this
            // offset is the one being patched.
            ASSERT_EQ(EntryField(made[c.size], "a.txt", kCentral[kSize]), quint32(c.size));
        }
        // The patch is written in place, so each case starts again from a fresh copy of the
        // unpatched archive.
        const QString archive = tmp.filePath(QStringLiteral("case.zip"));
        QFile::remove(archive);
        ASSERT_TRUE(QFile::copy(made[c.size], archive));
        const quint32 before = EntryField(archive, "a.txt", kCentral[c.field]);
        // v - 1 records one byte less than the data holds ("more data"), v + 1 one byte more
        // ("less data"). v ^ 1 changes only the CRC. The last case records 40 MiB of data as 1
        // MiB.
        PatchEntryField(archive, "a.txt", kLocal[c.field], kCentral[c.field], c.change(before));

        // Every damaged archive is both extracted and tested.
        for (const unsigned options : {0u, unsigned(ExtrTest)}) {
            SCOPED_TRACE(options);
            TZipMaster zip;
            EventLog log;
            log.Attach(zip);
            QStringList crcFor;
            zip.OnCRC32Error = [&](TZipMaster&, const QString& forFile, bool& doExtract) {
                crcFor.append(forFile);
                doExtract = false;
            };
            zip.SetZipFileName(archive);
            const QString out = tmp.filePath(QStringLiteral("out"));
            // The output folder is emptied first, so the file count below sees only this run.
            QDir(out).removeRecursively();
            zip.ExtrBaseDir = out;
            zip.ExtrOptions = options;
            // In every case only b.txt succeeds.
            EXPECT_EQ(zip.Extract(), 1);
            // A size case must be reported once by a log line naming a.txt with its message and
            // must not raise the CRC question. A CRC case must raise the question exactly once,
            // for a.txt.
            if (*c.message) {
                EXPECT_TRUE(crcFor.isEmpty());
                EXPECT_EQ(log.messages.filter(QStringLiteral("a.txt: ")).filter(QLatin1String(c.message)).size(), 1)
                    << log.messages.join(QLatin1Char('\n')).toStdString();
            } else {
                EXPECT_EQ(crcFor, QStringList{QStringLiteral("a.txt")});
            }
            if (options & ExtrTest) continue;
            const auto written = TreeContents(out);
            // Only b.txt may be on disk: a.txt must not stay under its name, and no temporary file
            // may be left behind.
            ASSERT_EQ(written.size(), 1u) << "only the good entry, and no temporary file";
            EXPECT_TRUE(written.count(QStringLiteral("b.txt")) && written.at(QStringLiteral("b.txt")) == good);
        }
    }
}
