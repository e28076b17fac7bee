/*
 * These tests drive TZipMaster's writing operations (Add, Delete, SetZipComment) on archives in a
 * temporary folder and check the result twice: through the component's own counters and directory,
 * and through the external tools zip, unzip and 7za started with RunTool. Each test first names
 * the archive with SetZipFileName, then sets the option properties (RootDir, AddOptions,
 * FSpecArgs, Password and so on), calls one operation and reads ErrCode, SuccessCnt or Count
 * afterwards. An EventLog attached to the component gathers its messages, directory updates and
 * progress totals for the checks and for failure output. MakeSampleTree, TreeContents and the file
 * helpers come from ZipTestSupport.h.
 */
#include <gtest/gtest.h>

#include "ZipTestSupport.h"

using namespace pellora;
using namespace ziptest;

namespace {

// Adds the sample tree below `src` to `archive` with folder names, as the add window does.
void AddTree(TZipMaster& zip, const QString& archive, const QString& src) {
    zip.SetZipFileName(archive);
    // RootDir ends in a slash here, while the other tests set it without one, so both spellings of
    // the base folder are exercised.
    zip.RootDir = src + QLatin1Char('/');
    // AddSeparateDirs with AddDirNames stores folders as entries of their own, which is why the
    // test below expects Count to exceed the number of files.
    zip.AddOptions = AddHiddenFiles | AddDirNames | AddRecurseDirs | AddSeparateDirs;
    // With AddRecurseDirs, the "*.*" pattern also reaches the files in the subfolders of src.
    zip.FSpecArgs = QStringList{src + QStringLiteral("/*.*")};
    zip.Add();
}

}  // namespace

// What the component writes is accepted by unzip and 7za and extracts back to the source.
TEST(ZipWrite, AddedArchivePassesOtherTools) {
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    MakeSampleTree(src);
    const QString archive = tmp.filePath(QStringLiteral("new.zip"));
    TZipMaster zip;
    EventLog log;
    log.Attach(zip);
    AddTree(zip, archive, src);
    // On failure the gathered messages are printed, one per line, so the cause shows in the test
    // output.
    EXPECT_EQ(zip.ErrCode(), 0) << log.messages.join(QLatin1Char('\n')).toStdString();
    // SuccessCnt counts the four files of the sample tree, not the folder entries.
    EXPECT_EQ(zip.SuccessCnt(), 4);
    EXPECT_EQ(log.dirUpdates, 2);  // one for the name, one after the add
    EXPECT_GT(zip.Count(), 4);     // the files and their folder entries
    // Every byte announced as the progress total must also have been reported as done.
    EXPECT_EQ(log.progressTotal, log.progressBytes);

    // Exit code 0 from "unzip -t" and "7za t" means both tools read every entry without error.
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}).exitCode, 0);
    EXPECT_EQ(RunTool(QStringLiteral("7za"), {QStringLiteral("t"), archive}).exitCode, 0);
    const QString out = tmp.filePath(QStringLiteral("out"));
    // ASSERT, because comparing the trees is meaningless when extraction failed.
    ASSERT_EQ(RunTool(QStringLiteral("7za"), {QStringLiteral("x"), QStringLiteral("-o") + out, archive}).exitCode, 0);
    // TreeContents compares names and data, so both paths and bytes must survive the round trip.
    EXPECT_EQ(TreeContents(out), TreeContents(src));
}

TEST(ZipWrite, EncryptionWithBothMethods) {
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    MakeSampleTree(src);
    // Each case pairs an encryption method with whether unzip can check it.
    struct Case {
        TZipEncryption method;
        bool unzipCanTest;
    } cases[] = {
        {TZipEncryption::Aes256, false},  // unzip does not know WinZip AES
        {TZipEncryption::ZipCrypto, true},
    };
    // n gives each case its own archive, enc0.zip and enc1.zip.
    int n = 0;
    for (const Case& c : cases) {
        const QString archive = tmp.filePath(QStringLiteral("enc%1.zip").arg(n++));
        TZipMaster zip;
        zip.Password = QStringLiteral("s3cret!");
        zip.AddEncryptMethod = c.method;
        zip.SetZipFileName(archive);
        zip.RootDir = src;
        // AddEncrypt switches encryption on, and AddEncryptMethod picks which kind.
        zip.AddOptions = AddDirNames | AddRecurseDirs | AddEncrypt;
        zip.FSpecArgs = QStringList{src + QStringLiteral("/*.*")};
        EXPECT_EQ(zip.Add(), 4);
        // Each entry in the written directory must carry the encryption flag.
        for (int i = 0; i < zip.Count(); ++i) EXPECT_TRUE(zip.DirEntry(i).Encrypted());
        EXPECT_EQ(RunTool(QStringLiteral("7za"), {QStringLiteral("t"), QStringLiteral("-ps3cret!"), archive}).exitCode,
                  0);
        // Testing with a wrong password must fail, which shows the data is really encrypted and
        // not only flagged.
        EXPECT_NE(RunTool(QStringLiteral("7za"), {QStringLiteral("t"), QStringLiteral("-pwrong"), archive}).exitCode,
                  0);
        if (c.unzipCanTest)
            EXPECT_EQ(RunTool(QStringLiteral("unzip"),
                              {QStringLiteral("-t"), QStringLiteral("-P"), QStringLiteral("s3cret!"), archive})
                          .exitCode,
                      0);
        // And the component reads back what it wrote.
        zip.FSpecArgs = QStringList{QStringLiteral("*.*")};
        // Entries are now matched by their stored names, so "*.*" selects all of them, and
        // ExtrTest with the same Password must handle every entry, making Extract's result equal
        // Count.
        zip.ExtrOptions = ExtrTest;
        EXPECT_EQ(zip.Extract(), zip.Count());
    }
}

TEST(ZipWrite, DeleteSelectedAndAll) {
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    MakeSampleTree(src);
    const QString archive = tmp.filePath(QStringLiteral("a.zip"));
    // zip runs with src as its working folder, so the stored names are "readme.txt" and
    // "data/...".
    ASSERT_EQ(RunTool(QStringLiteral("zip"),
                      {QStringLiteral("-qr"), archive, QStringLiteral("readme.txt"), QStringLiteral("data")}, src)
                  .exitCode,
              0);
    TZipMaster zip;
    EventLog log;
    log.Attach(zip);
    zip.SetZipFileName(archive);
    // The count before deleting is kept, so both deletes can be checked against it.
    const int before = zip.Count();
    // Names as the delete window passes them: a top-level entry gets a single backslash as folder.
    zip.FSpecArgs = QStringList{QStringLiteral("\\readme.txt"), QStringLiteral("data\\blob.bin")};
    // Delete returns how many entries it removed.
    EXPECT_EQ(zip.Delete(), 2);
    EXPECT_EQ(zip.Count(), before - 2);
    // One update comes from reading the directory when the name is set and one after the delete.
    EXPECT_EQ(log.dirUpdates, 2);
    for (int i = 0; i < zip.Count(); ++i) {
        EXPECT_NE(zip.EntryName(i), QStringLiteral("readme.txt"));
        EXPECT_NE(zip.EntryName(i), QStringLiteral("data/blob.bin"));
    }
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}).exitCode, 0);

    // The second delete removes everything left, which is before - 2 entries.
    zip.FSpecArgs = QStringList{QStringLiteral("*.*")};
    EXPECT_EQ(zip.Delete(), before - 2);
    EXPECT_EQ(zip.Count(), 0);
    EXPECT_EQ(zip.ErrCode(), 0);
    // An archive with no entries must still be written, not removed.
    EXPECT_TRUE(QFileInfo::exists(archive)) << "an emptied archive stays a valid empty archive";
    EXPECT_EQ(RunTool(QStringLiteral("7za"), {QStringLiteral("t"), archive}).exitCode, 0);
}

TEST(ZipWrite, CommentIsWrittenAndReadBack) {
    QTemporaryDir tmp;
    const QString archive = tmp.filePath(QStringLiteral("a.zip"));
    // WriteFile puts a four-byte file next to the archive, so zip can store it under the bare name
    // "f.txt".
    WriteFile(tmp.filePath(QStringLiteral("f.txt")), QByteArray("data"));
    ASSERT_EQ(
        RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), archive, QStringLiteral("f.txt")}, tmp.path()).exitCode,
        0);
    TZipMaster zip;
    zip.SetZipFileName(archive);
    // The CRLF inside the comment checks that line breaks are stored and read back unchanged.
    const QString comment = QStringLiteral("First line\r\nSecond line");
    // SetZipComment returns 0 on success and rewrites the archive on disk.
    EXPECT_EQ(zip.SetZipComment(comment), 0);
    EXPECT_EQ(zip.ZipComment(), comment);
    // "unzip -z" prints the archive comment, so the second line must appear in its output.
    EXPECT_TRUE(RunTool(QStringLiteral("unzip"), {QStringLiteral("-z"), archive})
                    .output.contains(QStringLiteral("Second line")));
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}).exitCode, 0);
    // A fresh component reads the comment from the file, not from anything the first one kept in
    // memory.
    TZipMaster again;
    again.SetZipFileName(archive);
    EXPECT_EQ(again.ZipComment(), comment);
}

// A cancel or a failure leaves the archive byte for byte as it was.
TEST(ZipWrite, CancelledAddLeavesArchiveUntouched) {
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    MakeSampleTree(src);
    // 8 << 20 is 8,388,608 bytes, a file far larger than the rest of the sample tree.
    QByteArray big(8 << 20, '\0');
    // Each byte is derived from its index, so the file is not all zeros.
    for (int i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
    WriteFile(src + QStringLiteral("/big.bin"), big);
    const QString archive = tmp.filePath(QStringLiteral("a.zip"));
    // The archive starts with one entry, and its exact bytes are the reference for the check
    // below.
    ASSERT_EQ(
        RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), archive, QStringLiteral("readme.txt")}, src).exitCode, 0);
    const QByteArray original = ReadFile(archive);

    TZipMaster zip;
    // The handler cancels at the first ProgressUpdate event, so the add stops partway through.
    zip.OnProgress = [](TZipMaster& sender, int type, std::int64_t, const QString&) {
        if (type == ProgressUpdate) sender.Cancel();
    };
    zip.SetZipFileName(archive);
    zip.RootDir = src;
    zip.AddOptions = AddDirNames | AddRecurseDirs;
    zip.FSpecArgs = QStringList{src + QStringLiteral("/*.*")};
    // A cancelled add reports no files added.
    EXPECT_EQ(zip.Add(), 0);
    EXPECT_EQ(zip.ErrCode(), ZipErrCancelled);
    EXPECT_EQ(ReadFile(archive), original);
    // QDir::Files lists only files, so the src folder is not counted and a.zip must be the only
    // file left.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.zip")})
        << "no temporary file is left";
}

TEST(ZipWrite, FreshenMoveAndMissingSources) {
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    WriteFile(src + QStringLiteral("/a.txt"), QByteArray("a1"));
    WriteFile(src + QStringLiteral("/b.txt"), QByteArray("b1"));
    const QString archive = tmp.filePath(QStringLiteral("a.zip"));
    TZipMaster zip;
    EventLog log;
    log.Attach(zip);
    zip.SetZipFileName(archive);
    // missing.txt does not exist: the add still stores a.txt, and the failure shows up only as a
    // logged message.
    zip.FSpecArgs = QStringList{src + QStringLiteral("/a.txt"), src + QStringLiteral("/missing.txt")};
    EXPECT_EQ(zip.Add(), 1);
    EXPECT_FALSE(log.messages.filter(QStringLiteral("could not open for reading")).isEmpty());

    // Freshen replaces only entries already there: b.txt is not added.
    zip.FSpecArgs = QStringList{src + QStringLiteral("/*.txt")};
    // AddFreshen replaces AddOptions as a whole, and with "*.txt" it would match both a.txt and
    // b.txt.
    zip.AddOptions = AddFreshen;
    zip.Add();
    // Only a.txt was in the archive, so freshening adds nothing new.
    EXPECT_EQ(zip.Count(), 1);

    // Move deletes the sources after the archive was written.
    zip.AddOptions = AddMove;
    zip.FSpecArgs = QStringList{src + QStringLiteral("/b.txt")};
    EXPECT_EQ(zip.Add(), 1);
    EXPECT_EQ(zip.Count(), 2);
    // The source is gone once the move has finished.
    EXPECT_FALSE(QFileInfo::exists(src + QStringLiteral("/b.txt")));
}

TEST(ZipWrite, SelfExtractorIsNotRewrittenWithoutItsStub) {
    // The test is skipped when this corpus file is not present.
    PELLORA_REQUIRE_CORPUS("zip/libarchive/zip_sfx.exe");
    QTemporaryDir tmp;
    const QString copy = tmp.filePath(QStringLiteral("sfx.exe"));
    // Working on a copy keeps the corpus file unchanged.
    ASSERT_TRUE(QFile::copy(Corpus(QStringLiteral("zip/libarchive/zip_sfx.exe")), copy));
    // The copy is made writable for its owner, so the refusal checked below cannot come from file
    // permissions.
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray original = ReadFile(copy);
    TZipMaster zip;
    zip.SetZipFileName(copy);
    zip.FSpecArgs = QStringList{QStringLiteral("*.*")};
    // Delete refuses the self-extracting archive as a whole: no entry is removed and ErrCode names
    // the reason.
    EXPECT_EQ(zip.Delete(), 0);
    EXPECT_EQ(zip.ErrCode(), ZipErrSelfExtractor);
    EXPECT_EQ(ReadFile(copy), original);
}

TEST(ZipWrite, BusyOnlyWhileAnOperationRuns) {
    QTemporaryDir tmp;
    WriteFile(tmp.filePath(QStringLiteral("f.txt")), QByteArray("x"));
    TZipMaster zip;
    bool seenBusy = false;
    // The handler captures seenBusy by reference and records whether Busy was true at any progress
    // event.
    zip.OnProgress = [&](TZipMaster& sender, int, std::int64_t, const QString&) {
        seenBusy = seenBusy || sender.Busy();
    };
    zip.SetZipFileName(tmp.filePath(QStringLiteral("a.zip")));
    // Setting the archive name alone does not make the component busy.
    EXPECT_FALSE(zip.Busy());
    zip.FSpecArgs = QStringList{tmp.filePath(QStringLiteral("f.txt"))};
    EXPECT_EQ(zip.Add(), 1);
    EXPECT_TRUE(seenBusy);
    EXPECT_FALSE(zip.Busy());
}

// ZIP64 on the writing side: an entry of more than 4 GiB (a sparse file of zeros, so it costs
// no disk space) and more than 65,535 entries.
TEST(ZipWrite, Zip64EntryAbove4GiB) {
    QTemporaryDir tmp;
    const QString big = tmp.filePath(QStringLiteral("big.bin"));
    // 4 << 30 is 4,294,967,296, plus 12345 gives 4,294,979,641 bytes, just over what 32 bits can
    // hold.
    const qint64 size = (qint64(4) << 30) + 12345;
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Growing the file with resize leaves a run of zero bytes, and the four bytes written at
        // the end bring it to exactly size.
        ASSERT_TRUE(f.resize(size - 4));
        f.seek(size - 4);
        f.write("tail", 4);
    }
    const QString archive = tmp.filePath(QStringLiteral("big.zip"));
    TZipMaster zip;
    zip.SetZipFileName(archive);
    // The lowest compression level keeps the add of more than 4 GiB short.
    zip.AddCompLevel = 1;
    zip.FSpecArgs = QStringList{big};
    ASSERT_EQ(zip.Add(), 1);
    ASSERT_EQ(zip.Count(), 1);
    // The stored size must keep all of its bits, which needs the ZIP64 fields.
    EXPECT_EQ(zip.DirEntry(0).UncompressedSize, static_cast<std::uint64_t>(size));
    EXPECT_EQ(RunTool(QStringLiteral("7za"), {QStringLiteral("t"), archive}).exitCode, 0);
    zip.FSpecArgs = QStringList{QStringLiteral("*.*")};
    zip.ExtrOptions = ExtrTest;
    EXPECT_EQ(zip.Extract(), 1);
}

TEST(ZipWrite, Zip64MoreThan65535Entries) {
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("many"));
    // 66 folders of 1000 files is 66,000 entries, more than the 65,535 the plain directory records
    // can count.
    constexpr int kFolders = 66, kPerFolder = 1000;
    ASSERT_TRUE(MakeEmptyTree(src, kFolders, kPerFolder));
    const QString archive = tmp.filePath(QStringLiteral("many.zip"));
    TZipMaster zip;
    zip.SetZipFileName(archive);
    zip.RootDir = src;
    zip.AddOptions = AddDirNames | AddRecurseDirs;
    zip.FSpecArgs = QStringList{src + QStringLiteral("/*.*")};
    EXPECT_EQ(zip.Add(), kFolders * kPerFolder);
    EXPECT_EQ(zip.Count(), kFolders * kPerFolder);
    // IsZip64 confirms the archive was written with the ZIP64 end records.
    EXPECT_TRUE(zip.Directory().IsZip64());
    EXPECT_EQ(RunTool(QStringLiteral("7za"), {QStringLiteral("t"), archive}).exitCode, 0);
    const ToolRun list = RunTool(QStringLiteral("unzip"), {QStringLiteral("-l"), archive});
    // unzip prints the entry total on its last line, and on failure the last 200 characters of the
    // listing are shown.
    EXPECT_TRUE(list.output.contains(QStringLiteral("66000 files"))) << list.output.right(200).toStdString();
}

// Deleting copies the kept entries as they are and writes a new directory. Whatever the
// archive holds around them (data descriptors of a streamed entry, ZIP64 records, a comment,
// its permissions) comes through, and the kept entries extract to the same bytes.
TEST(ZipWrite, DeleteKeepsTheRestAsItWas) {
    struct Case {
        const char* what;
        QStringList zipArgs;  // after "zip -q a.zip"
        // The streamed case adds a stdin entry with a second zip run, so zipArgs holds only
        // readme.txt there.
        bool streamed;        // an entry "-" written from standard input (with a data descriptor)
    };
    const Case cases[] = {
        {"plain entries", {QStringLiteral("readme.txt"), QStringLiteral("-r"), QStringLiteral("data")}, false},
        {"ZIP64 records",
         {QStringLiteral("-fz"), QStringLiteral("readme.txt"), QStringLiteral("-r"), QStringLiteral("data")},
         false},
        {"a streamed entry", {QStringLiteral("readme.txt")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        const QString src = tmp.filePath(QStringLiteral("src"));
        MakeSampleTree(src);
        const QString archive = tmp.filePath(QStringLiteral("a.zip"));
        // The external zip makes the starting archive in src, so names are relative to it.
        ASSERT_EQ(RunTool(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), archive} + c.zipArgs, src).exitCode,
                  0);
        // The fifth argument is fed to zip's standard input: 1000 copies of a 14-byte line, 14,000
        // bytes in all.
        if (c.streamed)
            ASSERT_EQ(RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), archive, QStringLiteral("-")}, src,
                              QByteArray("streamed data\n").repeated(1000))
                          .exitCode,
                      0);
        // "zip -z" reads the comment from standard input, up to a line with a single dot.
        ASSERT_EQ(RunTool(QStringLiteral("zip"), {QStringLiteral("-qz"), archive}, src, QByteArray("the comment\n.\n"))
                      .exitCode,
                  0);
        // These unusual permissions must still be on the archive after it has been rewritten.
        QFile::setPermissions(archive, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        const QString before = tmp.filePath(QStringLiteral("before"));
        ASSERT_EQ(
            RunTool(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), before}).exitCode,
            0);
        // readme.txt is taken from the reference tree, since the delete removes it from the
        // archive.
        QFile::remove(before + QStringLiteral("/readme.txt"));

        TZipMaster zip;
        zip.SetZipFileName(archive);
        // The backslash marks readme.txt as a top-level entry, as the delete window passes it.
        zip.FSpecArgs = QStringList{QStringLiteral("\\readme.txt")};
        EXPECT_EQ(zip.Delete(), 1);
        EXPECT_EQ(zip.ErrCode(), 0);

        EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}).exitCode, 0);
        EXPECT_EQ(RunTool(QStringLiteral("7za"), {QStringLiteral("t"), archive}).exitCode, 0);
        EXPECT_TRUE(RunTool(QStringLiteral("unzip"), {QStringLiteral("-z"), archive}).output.contains("the comment"));
        // QFileInfo also reports the owner's rights as the user's rights, because the test process
        // owns the file.
        EXPECT_EQ(QFileInfo(archive).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                        QFileDevice::ReadGroup);
        const QString after = tmp.filePath(QStringLiteral("after"));
        ASSERT_EQ(
            RunTool(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), after}).exitCode, 0);
        // The kept entries must extract to the same files as before the delete.
        EXPECT_EQ(TreeContents(after), TreeContents(before));
    }
}
