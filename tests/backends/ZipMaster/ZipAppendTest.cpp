// Adding new files to an existing archive: the archive's own bytes stay where they are, the new
// entries follow, and the old central directory records are kept as they are. What this cannot
// do (a name that is there already) goes the library's way.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDirIterator>
#include <ctime>

#include "ZipLayout.h"
#include "ZipTestSupport.h"
#include "ZipWorkFolders.h"

using namespace pellora;
using namespace ziptest;

namespace {

// Everything in `folder` but `keep`, hidden names included.
QStringList Beside(const QString& folder, const QStringList& keep) {
    // Hidden is what lets dot-named work folders such as .plr-add-abc123 appear. NoDotAndDotDot
    // leaves out . and .., so an empty folder gives an empty list.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& k : keep) names.removeAll(k);
    return names;
}

// The archive's bytes before its central directory and the directory itself.
struct Parts {
    QByteArray entries;
    QByteArray directory;
};

// ReadEnd fills the layout from the end records; a nonzero result leaves both parts empty.
// Otherwise, with directoryAt 1200 and directorySize 300, entries are bytes 0 to 1199 and
// directory bytes 1200 to 1499. Anything after the directory, such as the end records and the
// comment, belongs to neither part.
Parts PartsOf(const QString& archive) {
    ZipLayout layout;
    Parts p;
    if (ZipLayout::ReadEnd(archive, layout) != 0) return p;
    const QByteArray bytes = ReadFile(archive);
    p.entries = bytes.left(qsizetype(layout.directoryAt));
    p.directory = bytes.mid(qsizetype(layout.directoryAt), qsizetype(layout.directorySize));
    return p;
}

// The old archive is inside the new one as it was: its entries at the start, its central
// directory records at the start of the new directory.
void ExpectKeptAsItWas(const Parts& before, const QString& archive) {
    const Parts after = PartsOf(archive);
    // An empty prefix would make both startsWith checks pass trivially, so the old archive must
    // have yielded at least one byte of entries.
    ASSERT_FALSE(before.entries.isEmpty());
    EXPECT_TRUE(after.entries.startsWith(before.entries)) << "the old entries' bytes moved or changed";
    EXPECT_TRUE(after.directory.startsWith(before.directory)) << "the old directory records changed";
    // The directory must also have grown, because equal prefixes alone would also hold for an
    // unchanged archive.
    EXPECT_GT(after.directory.size(), before.directory.size());
}

// Linear search by stored name; gives -1 when no entry carries the name.
int Index(const TZipMaster& zip, const QString& name) {
    for (int i = 0; i < zip.Count(); ++i)
        if (zip.EntryName(i) == name) return i;
    return -1;
}

// Access and modification time both become now minus secondsAgo. AT_SYMLINK_NOFOLLOW changes a
// link's own times, not its target's. The result is not checked.
void SetAge(const QString& path, std::time_t secondsAgo) {
    const std::time_t when = std::time(nullptr) - secondsAgo;
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

// New files with folder entries into archives written by zip: a plain one with a streamed entry
// (data descriptor) and a comment, and one with ZIP64 records.
TEST(ZipAppend, NewFilesFollowTheOldEntriesWhichStayAsTheyWere) {
    const struct Case {
        const char* what;
        QStringList zipArgs;
    } cases[] = {
        {"plain", {QStringLiteral("-r"), QStringLiteral("readme.txt"), QStringLiteral("data")}},
        {"ZIP64 records",
         {QStringLiteral("-fz"), QStringLiteral("-r"), QStringLiteral("readme.txt"), QStringLiteral("data")}},
    };
    // Each case builds its own temporary folder, sample tree and archive, so the two runs share
    // nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        const QString src = tmp.filePath(QStringLiteral("src"));
        MakeSampleTree(src);
        const QString archive = tmp.filePath(QStringLiteral("a.zip"));
        ASSERT_EQ(RunTool(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), archive} + c.zipArgs, src).exitCode,
                  0);
        // A file name of - makes zip read the entry's data from standard input, here 14 × 1000 =
        // 14,000 bytes. The entry is stored under the name -, as the expected map below records.
        ASSERT_EQ(RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), archive, QStringLiteral("-")}, src,
                          QByteArray("streamed data\n").repeated(1000))
                      .exitCode,
                  0);
        // -z makes zip read the archive comment from standard input, ending at the line that holds
        // a single dot.
        ASSERT_EQ(RunTool(QStringLiteral("zip"), {QStringLiteral("-qz"), archive}, src, QByteArray("the comment\n.\n"))
                      .exitCode,
                  0);
        // The snapshot is taken after all three zip runs, so the streamed entry is part of the
        // bytes that must be kept.
        const Parts before = PartsOf(archive);
        const QString more = tmp.filePath(QStringLiteral("more"));
        WriteFile(more + QStringLiteral("/new.txt"), QByteArray("new text\n").repeated(300));
        QByteArray noise(200000, '\0');
        // Each byte is derived from its index, so the file is not one repeated value.
        for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 2654435761u) >> 11);
        WriteFile(more + QStringLiteral("/sub/deep/noise.bin"), noise);
        // An empty file and a file whose name holds non-ASCII UTF-8 characters cover zero-length
        // data and UTF-8 names.
        WriteFile(more + QStringLiteral("/sub/empty.txt"), QByteArray());
        WriteFile(more + QString::fromUtf8("/sub/\xC3\xA9t\xC3\xA9.txt"), QByteArray("summer\n"));

        TZipMaster zip;
        EventLog log;
        // Attached before the archive is opened, so messages from every later step are available
        // for the failure text below.
        log.Attach(zip);
        zip.SetZipFileName(archive);
        const int old = zip.Count();
        // Names are stored relative to RootDir. With the trailing slash, more/new.txt becomes
        // new.txt, as the listing check below expects.
        zip.RootDir = more + QLatin1Char('/');
        zip.AddOptions = AddHiddenFiles | AddDirNames | AddRecurseDirs | AddSeparateDirs;
        zip.FSpecArgs = QStringList{more + QStringLiteral("/*.*")};
        // Add counts the four files only. The two folder entries appear in Count, not in the
        // return value.
        EXPECT_EQ(zip.Add(), 4);
        EXPECT_EQ(zip.ErrCode(), 0) << log.messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(zip.Count(), old + 4 + 2);  // and the folder entries "sub/" and "sub/deep/"
        EXPECT_EQ(log.progressBytes, log.progressTotal);
        ExpectKeptAsItWas(before, archive);
        // Only the three names the test created may remain, hidden ones included, so a work folder
        // left by the add would show up here.
        EXPECT_EQ(Beside(tmp.path(), {QStringLiteral("src"), QStringLiteral("more"), QStringLiteral("a.zip")}),
                  QStringList())
            << "no work folder is left";

        // Both external tools must accept the appended archive, not only this library's own
        // reader.
        EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}).exitCode, 0);
        EXPECT_EQ(RunTool(QStringLiteral("7za"), {QStringLiteral("t"), archive}).exitCode, 0);
        const QString listing = RunTool(QStringLiteral("unzip"), {QStringLiteral("-l"), archive}).output;
        for (const char* name : {"readme.txt", "data/blob.bin", "new.txt", "sub/", "sub/deep/", "sub/deep/noise.bin",
                                 "sub/empty.txt", "sub/\xC3\xA9t\xC3\xA9.txt"})
            EXPECT_TRUE(listing.contains(QString::fromUtf8(name))) << name;
        EXPECT_TRUE(RunTool(QStringLiteral("unzip"), {QStringLiteral("-z"), archive}).output.contains("the comment"));
        const QString out = tmp.filePath(QStringLiteral("out"));
        ASSERT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), out}).exitCode,
                  0);
        // Expected content: the original tree, then the new tree's files laid over it by relative
        // name, then the streamed entry under the name -.
        std::map<QString, QByteArray> expected = TreeContents(src);
        for (const auto& [name, bytes] : TreeContents(more)) expected[name] = bytes;
        expected[QStringLiteral("-")] = QByteArray("streamed data\n").repeated(1000);
        EXPECT_EQ(TreeContents(out), expected);
    }
}

// An appended entry carries what the library would have written for it: version, flags (the
// level and the UTF-8 mark), method, time, attributes, sizes and CRC.
TEST(ZipAppend, EntriesAreRecordedAsTheLibraryRecordsThem) {
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    // Three sources: compressible text, a one-byte file with a UTF-8 name, and an empty file.
    WriteFile(src + QStringLiteral("/plain.txt"), QByteArray("some text to squeeze\n").repeated(200));
    WriteFile(src + QString::fromUtf8("/na\xC3\xAFve.txt"), QByteArray("x"));
    WriteFile(src + QStringLiteral("/empty.txt"), QByteArray());
    // plain.txt gets owner execute and other read bits, which the ExternalAttributes comparison
    // then has to match in both archives.
    QFile::setPermissions(src + QStringLiteral("/plain.txt"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                  QFileDevice::ExeOwner | QFileDevice::ReadOther);
    WriteFile(tmp.filePath(QStringLiteral("first.txt")), QByteArray("first\n"));
    // For each level, a fresh archive (a) and an append to an archive made by zip (b) are written
    // from the same sources and compared entry by entry.
    for (int level : {0, 1, 2, 3, 6, 8, 9}) {
        SCOPED_TRACE(level);
        // library%1.zip does not exist yet, so a writes a new archive. appended%1.zip is created
        // by zip first.
        const QString library = tmp.filePath(QStringLiteral("library%1.zip").arg(level));
        const QString appended = tmp.filePath(QStringLiteral("appended%1.zip").arg(level));
        ASSERT_EQ(
            RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), appended, QStringLiteral("first.txt")}, tmp.path())
                .exitCode,
            0);
        const Parts before = PartsOf(appended);
        TZipMaster a, b;
        // Both objects get identical settings, so any difference found below comes from appending
        // versus writing a new archive.
        for (auto [zip, path] : {std::pair{&a, library}, std::pair{&b, appended}}) {
            zip->SetZipFileName(path);
            zip->AddCompLevel = level;
            zip->RootDir = src;
            zip->AddOptions = AddHiddenFiles;
            zip->FSpecArgs = QStringList{src + QStringLiteral("/*.*")};
            EXPECT_EQ(zip->Add(), 3);
        }
        ExpectKeptAsItWas(before, appended);
        for (const char* name : {"plain.txt", "na\xC3\xAFve.txt", "empty.txt"}) {
            SCOPED_TRACE(name);
            // Indexes are looked up by name because b also holds first.txt, so the same file may
            // sit at different positions in the two archives.
            const int i = Index(a, QString::fromUtf8(name)), k = Index(b, QString::fromUtf8(name));
            ASSERT_GE(i, 0);
            ASSERT_GE(k, 0);
            const TZipDirEntry &x = a.DirEntry(i), &y = b.DirEntry(k);
            EXPECT_EQ(x.VersionMadeBy, y.VersionMadeBy);
            EXPECT_EQ(x.Flags, y.Flags);
            EXPECT_EQ(x.Method, y.Method);
            EXPECT_EQ(x.DosDateTime, y.DosDateTime);
            EXPECT_EQ(x.ExternalAttributes, y.ExternalAttributes);
            EXPECT_EQ(x.CRC32, y.CRC32);
            EXPECT_EQ(x.UncompressedSize, y.UncompressedSize);
            EXPECT_EQ(x.CompressedSize, y.CompressedSize);
        }
        EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), appended}).exitCode, 0);
    }
}

// More than 65,535 entries: the end records are ZIP64 ones and stay so with the new entries.
TEST(ZipAppend, Zip64ArchiveOfManyEntriesTakesMore) {
    QTemporaryDir tmp;
    const QString many = tmp.filePath(QStringLiteral("many"));
    // 66 × 1000 = 66,000 entries, more than the 65,535 the classic end record can count.
    constexpr int kFolders = 66, kPerFolder = 1000;
    ASSERT_TRUE(MakeEmptyTree(many, kFolders, kPerFolder));
    const QString archive = tmp.filePath(QStringLiteral("many.zip"));
    // -D stores no folder entries, so the entry count is exactly the 66,000 files.
    ASSERT_EQ(RunTool(QStringLiteral("zip"),
                      {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-D"), QStringLiteral("-0"), archive,
                       QStringLiteral("many")},
                      tmp.path())
                  .exitCode,
              0);
    // The tree is removed once it is archived; from here on only the archive is read.
    QDir(many).removeRecursively();
    const Parts before = PartsOf(archive);
    WriteFile(tmp.filePath(QStringLiteral("one.txt")), QByteArray("one more file\n"));
    WriteFile(tmp.filePath(QStringLiteral("two.txt")), QByteArray("and another\n"));

    TZipMaster zip;
    zip.SetZipFileName(archive);
    ASSERT_EQ(zip.Count(), kFolders * kPerFolder);
    zip.RootDir = tmp.path();
    zip.FSpecArgs = QStringList{tmp.filePath(QStringLiteral("one.txt")), tmp.filePath(QStringLiteral("two.txt"))};
    EXPECT_EQ(zip.Add(), 2);
    EXPECT_EQ(zip.ErrCode(), 0);
    // 66,000 + 2 = 66,002, the same figure unzip -l must print in its summary line.
    EXPECT_EQ(zip.Count(), kFolders * kPerFolder + 2);
    EXPECT_TRUE(zip.Directory().IsZip64());
    ExpectKeptAsItWas(before, archive);
    EXPECT_EQ(RunTool(QStringLiteral("7za"), {QStringLiteral("t"), archive}).exitCode, 0);
    // Only the last 300 characters of unzip's output are shown on failure.
    const ToolRun test = RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive});
    EXPECT_EQ(test.exitCode, 0) << test.output.right(300).toStdString();
    const ToolRun list = RunTool(QStringLiteral("unzip"), {QStringLiteral("-l"), archive});
    EXPECT_TRUE(list.output.contains(QStringLiteral("66002 files"))) << list.output.right(200).toStdString();
    EXPECT_TRUE(list.output.contains(QStringLiteral("two.txt")));
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, QStringLiteral("one.txt")}).output,
              QStringLiteral("one more file\n"));
}

// A name the archive holds already is replaced (the library's way), never stored twice; a
// folder entry that is there already is not added again.
TEST(ZipAppend, ExistingNameIsReplaced) {
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    WriteFile(src + QStringLiteral("/a.txt"), QByteArray("old a\n"));
    WriteFile(src + QStringLiteral("/d/b.txt"), QByteArray("old b\n"));
    const QString archive = tmp.filePath(QStringLiteral("a.zip"));
    ASSERT_EQ(RunTool(QStringLiteral("zip"),
                      {QStringLiteral("-qr"), archive, QStringLiteral("a.txt"), QStringLiteral("d")}, src)
                  .exitCode,
              0);
    WriteFile(src + QStringLiteral("/a.txt"), QByteArray("new a\n"));
    WriteFile(src + QStringLiteral("/d/c.txt"), QByteArray("new c\n"));
    // The order matters. The first pass adds d/c.txt, and the second pass then replaces a.txt in
    // the archive that has already grown.
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "with a name already there" : "only new names");
        TZipMaster zip;
        zip.SetZipFileName(archive);
        const int old = zip.Count();
        zip.RootDir = src + QLatin1Char('/');
        // AddDirNames with AddSeparateDirs would add a d/ folder entry for d/c.txt. One exists
        // already, so only the file is added.
        zip.AddOptions = AddDirNames | AddSeparateDirs;
        zip.FSpecArgs =
            replace ? QStringList{src + QStringLiteral("/a.txt")} : QStringList{src + QStringLiteral("/d/c.txt")};
        EXPECT_EQ(zip.Add(), 1);
        EXPECT_EQ(zip.ErrCode(), 0);
        // Replacing keeps the count. The new name adds one entry and no folder entry.
        EXPECT_EQ(zip.Count(), replace ? old : old + 1) << "\"d/\" is there already";
    }
    const ToolRun list = RunTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
    // In directory order, exactly these four names: a single a.txt despite the replacement, and a
    // single d/.
    EXPECT_EQ(list.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("d/"), QStringLiteral("d/b.txt"),
                           QStringLiteral("d/c.txt")}));
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, QStringLiteral("a.txt")}).output,
              QStringLiteral("new a\n"));
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}).exitCode, 0);
}

// Cancelled while the folders are searched, or while the copy is written: the archive is as it
// was and nothing is left beside it.
TEST(ZipAppend, CancelLeavesTheArchiveAsItWas) {
    // FilesFound cancels during the folder search; ProgressUpdate cancels during the write.
    const struct Case {
        const char* what;
        int cancelAt;  // the progress type at which the add is cancelled
    } cases[] = {{"searching", FilesFound}, {"writing", ProgressUpdate}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        const QString src = tmp.filePath(QStringLiteral("src"));
        MakeSampleTree(src);
        // 24 << 20 = 25,165,824 bytes, each derived from its index.
        QByteArray big(24 << 20, '\0');
        for (int i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
        WriteFile(src + QStringLiteral("/big.bin"), big);
        const QString archive = tmp.filePath(QStringLiteral("a.zip"));
        WriteFile(tmp.filePath(QStringLiteral("first.txt")), QByteArray("first\n"));
        ASSERT_EQ(
            RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), archive, QStringLiteral("first.txt")}, tmp.path())
                .exitCode,
            0);
        // The whole file is kept, so the check below compares every byte, not only the entries and
        // the directory.
        const QByteArray original = ReadFile(archive);
        TZipMaster zip;
        bool seen = false;
        zip.SetZipFileName(archive);
        // Cancels at the first event of the chosen type and records it. seen proves the event
        // arrived, so the cancel happened inside the add.
        zip.OnProgress = [&](TZipMaster& sender, int type, std::int64_t, const QString&) {
            if (type != c.cancelAt) return;
            seen = true;
            sender.Cancel();
        };
        zip.RootDir = src;
        zip.FSpecArgs = QStringList{src + QStringLiteral("/*.*")};
        zip.AddOptions = AddDirNames | AddRecurseDirs;
        // A cancelled add reports zero files and ZipErrCancelled.
        EXPECT_EQ(zip.Add(), 0);
        EXPECT_TRUE(seen);
        EXPECT_EQ(zip.ErrCode(), ZipErrCancelled);
        EXPECT_TRUE(ReadFile(archive) == original) << "the archive changed";
        // first.txt is expected too, because it stays beside the archive as the source of its only
        // entry.
        EXPECT_EQ(Beside(tmp.path(), {QStringLiteral("src"), QStringLiteral("a.zip"), QStringLiteral("first.txt")}),
                  QStringList());
    }
}

// "Move" removes the sources once the archive holding them is written.
TEST(ZipAppend, MoveRemovesSourcesAfterTheArchiveIsWritten) {
    QTemporaryDir tmp;
    WriteFile(tmp.filePath(QStringLiteral("a.txt")), QByteArray("a\n"));
    WriteFile(tmp.filePath(QStringLiteral("b.txt")), QByteArray("b\n"));
    const QString archive = tmp.filePath(QStringLiteral("a.zip"));
    ASSERT_EQ(
        RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), archive, QStringLiteral("a.txt")}, tmp.path()).exitCode,
        0);
    const Parts before = PartsOf(archive);
    TZipMaster zip;
    zip.SetZipFileName(archive);
    // AddMove deletes each added source once the updated archive has been written.
    zip.AddOptions = AddMove;
    zip.FSpecArgs = QStringList{tmp.filePath(QStringLiteral("b.txt"))};
    EXPECT_EQ(zip.Add(), 1);
    ExpectKeptAsItWas(before, archive);
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("b.txt"))));
    // a.txt was in the archive already but not among the FSpecArgs, so the move must leave it.
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath(QStringLiteral("a.txt"))));
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, QStringLiteral("b.txt")}).output,
              QStringLiteral("b\n"));
}

// Work folders a killed add left: only abandoned ones of this user go, links are not followed
// and nothing but regular files is removed.
TEST(ZipAppend, AbandonedWorkFoldersAreCleared) {
    QTemporaryDir tmp;
    const QString base = tmp.path();
    const QString elsewhere = tmp.filePath(QStringLiteral("elsewhere"));
    WriteFile(elsewhere + QStringLiteral("/keep.txt"), QByteArray("keep"));
    struct Row {
        const char* name;
        const char* what;
        bool removed;
    };
    // Each row gives a folder name, its situation, and whether the cleanup must remove it. Exactly
    // two rows are true, matching the count checked below.
    const std::vector<Row> rows = {
        {".plr-add-abc123", "old, with an old file", true},
        {".plr-add-Zz9Yy8", "old and empty", true},
        {".plr-add-def456", "recent", false},
        {".plr-add-ghi789", "old, but a file in it is still written", false},
        {".plr-add-jkl012", "old, holding a link", false},
        {".plr-add-mno345", "old, holding a folder", false},
        {".plr-add-pqr678", "a link to an old folder", false},
        {".plr-add-toolong", "not the pattern", false},
        {"plr-add-stu901", "not hidden", false},
        {".plr-add-vw_x12", "not the pattern", false},
        {".plr-add-nob999", "another user's", false},
    };
    for (const Row& r : rows) {
        const QString path = base + QLatin1Char('/') + QLatin1String(r.name);
        const std::string what = r.what;
        // This row makes a symbolic link to elsewhere. It ages both the target folder and, through
        // AT_SYMLINK_NOFOLLOW, the link itself.
        if (what == "a link to an old folder") {
            ASSERT_TRUE(QFile::link(elsewhere, path));
            SetAge(elsewhere, 3600);
            SetAge(path, 3600);
            continue;
        }
        QDir().mkpath(path);
        // Every row but the empty one gets a file. Its age is an hour, or now for the row whose
        // file counts as still being written.
        if (what != "old and empty") WriteFile(path + QStringLiteral("/a.zip"), QByteArray("part of an archive"));
        SetAge(path + QStringLiteral("/a.zip"), what == "old, but a file in it is still written" ? 0 : 3600);
        if (what == "old, holding a link")
            ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/keep.txt"), path + QStringLiteral("/l")));
        if (what == "old, holding a folder") QDir().mkpath(path + QStringLiteral("/inner"));
        // The folder is handed to another user and group id. Without the superuser it stays the
        // test user's, and the continue also skips the aging below. It therefore stays recent and
        // is still expected to remain.
        if (what == "another user's") {
            if (::geteuid() != 0) continue;  // only the superuser can give a folder away
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
        // The folder's own time is set last, because creating entries inside it moves its
        // modification time to now.
        SetAge(path, what == "recent" ? 0 : 3600);
    }
    // 600 lies between the ages used here, now and 3600 seconds ago. Both expected removals are
    // among the rows aged 3600.
    EXPECT_EQ(RemoveStaleWorkFolders(base, 600), 2);
    for (const Row& r : rows) {
        const QString path = base + QLatin1Char('/') + QLatin1String(r.name);
        // exists() follows links, so a dangling link would look removed; isSymLink catches the
        // link itself.
        EXPECT_EQ(!QFileInfo(path).exists() && !QFileInfo(path).isSymLink(), r.removed) << r.name << ": " << r.what;
    }
    EXPECT_EQ(ReadFile(elsewhere + QStringLiteral("/keep.txt")), QByteArray("keep"));
    // The suffix after .plr-add- is checked for length: abc123 fits, while five characters (abc12)
    // and seven (toolong) do not.
    EXPECT_TRUE(IsWorkFolderName(QStringLiteral(".plr-add-abc123")));
    EXPECT_FALSE(IsWorkFolderName(QStringLiteral(".plr-add-abc12")));
}

// An add clears what a killed add left beside its archive.
TEST(ZipAppend, AddClearsAbandonedWorkFoldersBesideTheArchive) {
    QTemporaryDir tmp;
    const QString archive = tmp.filePath(QStringLiteral("a.zip"));
    WriteFile(tmp.filePath(QStringLiteral("a.txt")), QByteArray("a\n"));
    ASSERT_EQ(
        RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), archive, QStringLiteral("a.txt")}, tmp.path()).exitCode,
        0);
    // The name fits the work folder pattern. The file inside is aged before the folder, since
    // writing it would refresh the folder's time.
    const QString left = tmp.filePath(QStringLiteral(".plr-add-K1lled"));
    WriteFile(left + QStringLiteral("/a.zip"), QByteArray("half an archive"));
    SetAge(left + QStringLiteral("/a.zip"), 3600);
    SetAge(left, 3600);
    WriteFile(tmp.filePath(QStringLiteral("b.txt")), QByteArray("b\n"));
    TZipMaster zip;
    zip.SetZipFileName(archive);
    zip.FSpecArgs = QStringList{tmp.filePath(QStringLiteral("b.txt"))};
    EXPECT_EQ(zip.Add(), 1);
    EXPECT_FALSE(QFileInfo::exists(left));
    // The stale folder is gone, and nothing but the archive and its two sources is left.
    EXPECT_EQ(Beside(tmp.path(), {QStringLiteral("a.zip"), QStringLiteral("a.txt"), QStringLiteral("b.txt")}),
              QStringList());
}

// An appended entry of more than 4 GiB (a sparse file of zeros: no disk space) gets ZIP64 sizes
// in its local header and its record.
TEST(ZipAppend, EntryAbove4GiBGetsZip64Sizes) {
    QTemporaryDir tmp;
    const QString big = tmp.filePath(QStringLiteral("big.bin"));
    // 4 GiB + 4321 = 4,294,971,617 bytes, past the 4,294,967,295 a 32-bit size field can hold.
    const qint64 size = (qint64(4) << 30) + 4321;
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Resizing to all but the last 4 bytes extends the file without writing data. The 4 tail
        // bytes written next make it end in non-zero content.
        ASSERT_TRUE(f.resize(size - 4));
        f.seek(size - 4);
        f.write("tail", 4);
    }
    WriteFile(tmp.filePath(QStringLiteral("first.txt")), QByteArray("first\n"));
    const QString archive = tmp.filePath(QStringLiteral("a.zip"));
    ASSERT_EQ(RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), archive, QStringLiteral("first.txt")}, tmp.path())
                  .exitCode,
              0);
    const Parts before = PartsOf(archive);
    TZipMaster zip;
    zip.SetZipFileName(archive);
    zip.AddCompLevel = 1;
    zip.FSpecArgs = QStringList{big};
    ASSERT_EQ(zip.Add(), 1);
    ExpectKeptAsItWas(before, archive);
    const int i = Index(zip, QStringLiteral("big.bin"));
    ASSERT_GE(i, 0);
    // The stored size must be the full 64-bit value, not one cut to 32 bits.
    EXPECT_EQ(zip.DirEntry(i).UncompressedSize, std::uint64_t(size));
    EXPECT_EQ(RunTool(QStringLiteral("7za"), {QStringLiteral("t"), archive}).exitCode, 0);
    zip.FSpecArgs = QStringList{QStringLiteral("*.*")};
    zip.ExtrOptions = ExtrTest;
    // A test extract over *.* must pass both entries: first.txt and big.bin.
    EXPECT_EQ(zip.Extract(), 2);
}
