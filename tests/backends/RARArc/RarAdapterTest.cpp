// TRAR against Pellora's own RAR library and real archives of the corpus.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zlib.h>

#include "RarTestSupport.h"
#include "UnrarLibrary.h"

using pellora::TRAR;
using namespace rartest;

namespace {

// Gathers the names of the listed entries in the order they were reported, so the comparisons
// below check that order as well as the set of names.
QStringList Names(const std::vector<ListedEntry>& entries) {
    QStringList names;
    for (const auto& e : entries) names << e.name;
    return names;
}

// Copies the started names into a QStringList so they can be compared with QStringList literals,
// which keep the archive's order.
QStringList StartedNames(const Recorder& r) {
    QStringList names;
    for (const auto& n : r.started) names << n;
    return names;
}

}  // namespace

// Each operation reports code 50 exactly once; clearing the errors between calls makes every check
// count only the call just made.
TEST(RarAdapter, MissingLibraryReportsFiftyOncePerOperation) {
    TRAR rar(NoLibrary());
    Recorder rec(rar);
    EXPECT_FALSE(rar.LoadedDLL());
    rar.ArchiveName = Corpus("sharpcompress/Rar.rar");

    rar.List();
    EXPECT_EQ(rec.errors, std::vector<int>{50});
    rec.errors.clear();
    // Without a library, Extract and Test also return false, as well as reporting the error.
    EXPECT_FALSE(rar.Extract());
    EXPECT_EQ(rec.errors, std::vector<int>{50});
    rec.errors.clear();
    EXPECT_FALSE(rar.Test());
    EXPECT_EQ(rec.errors, std::vector<int>{50});
    EXPECT_TRUE(rec.listed.empty());
    EXPECT_TRUE(rec.started.empty());
    EXPECT_EQ(TRAR::ErrorText(50), "UNRAR.dll not found");
}

TEST(RarAdapter, LibraryWithoutAllEntryPointsIsNotUsed) {
    // libz is a real library, but not one with the RAR interface.
    TRAR rar(QStringList{QStringLiteral("libz.so.1")});
    // When no candidate library is accepted, LibraryFile stays empty instead of naming the
    // rejected one.
    EXPECT_FALSE(rar.LoadedDLL());
    EXPECT_TRUE(rar.LibraryFile().isEmpty());
}

TEST(RarAdapter, SearchesTheMakersLibraryFirstThenOwnOneInProgramFolder) {
    // The first candidate is the bare file name, and the second is a full path inside the folder
    // that was passed in.
    EXPECT_EQ(pellora::UnrarLibrary::DefaultFiles(QStringLiteral("/opt/pellora/lib/pellora")),
              (QStringList{"libunrar.so", "/opt/pellora/lib/pellora/libplr_unrar.so"}));
    TRAR rar(OwnLibrary());
    EXPECT_TRUE(rar.LoadedDLL());
    EXPECT_TRUE(rar.UsingOwnLibrary());
}

// ArchiveName is never set here, so Extract and Test each report 13, the same code as a file that
// is not an archive.
TEST(RarAdapter, EmptyArchiveNameIsReportedAsNotAnArchive) {
    TRAR rar(OwnLibrary());
    Recorder rec(rar);
    EXPECT_FALSE(rar.Extract());
    EXPECT_FALSE(rar.Test());
    EXPECT_EQ(rec.errors, (std::vector<int>{13, 13}));
}

TEST(RarAdapter, NotARarFileIsReportedOnOpen) {
    // The corpus requirement takes the "rar/" prefix, while Corpus() takes the path without it.
    PELLORA_REQUIRE_CORPUS("rar/phprar/rar_notrar.rar");
    TRAR rar(OwnLibrary());
    Recorder rec(rar);
    rar.ArchiveName = Corpus("phprar/rar_notrar.rar");
    rar.List();
    EXPECT_EQ(rec.errors, std::vector<int>{13});
    // Opening fails before any archive event is raised, so archiveCalls stays at zero.
    EXPECT_EQ(rec.archiveCalls, 0);
    EXPECT_EQ(TRAR::ErrorText(13), "File is not valid RAR archive");
}

// The names and sizes are parallel lists, each in the order the library returns the entries.
struct ListCase {
    const char* file;
    QStringList names;
    std::vector<std::uint64_t> sizes;
};

// Makes gtest name a failing parameter by its archive file.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.file; }

class RarListing : public ::testing::TestWithParam<ListCase> {};

TEST_P(RarListing, ListsEveryEntryWithNameAndSize) {
    const ListCase& c = GetParam();
    PELLORA_REQUIRE_CORPUS(CorpusName(c.file));
    TRAR rar(OwnLibrary());
    Recorder rec(rar);
    rar.ArchiveName = Corpus(c.file);
    rar.List();
    EXPECT_TRUE(rec.errors.empty());
    // A good archive raises exactly one archive event per listing.
    EXPECT_EQ(rec.archiveCalls, 1);
    EXPECT_EQ(Names(rec.listed), c.names);
    // Asserted rather than expected so that the loop below cannot index past the end of
    // rec.listed.
    ASSERT_EQ(rec.listed.size(), c.sizes.size());
    for (std::size_t i = 0; i < c.sizes.size(); ++i) EXPECT_EQ(rec.listed[i].unpSize, c.sizes[i]) << i;
}

// Folders are listed after the files with size 0, except in the 1.5 archive, where folders come
// between the upper-case names; self-extracting executables are listed like plain archives.
INSTANTIATE_TEST_SUITE_P(
    Corpus, RarListing,
    ::testing::Values(ListCase{"sharpcompress/Rar.rar",
                               {"тест.txt", "exe/test.exe", "jpg/test.jpg", "Empty", "exe", "jpg"},
                               {15498, 45056, 40372, 0, 0, 0}},
                      ListCase{"sharpcompress/Rar5.rar",
                               {"exe/test.exe", "jpg/test.jpg", "тест.txt", "Empty", "exe", "jpg"},
                               {45056, 40372, 15498, 0, 0, 0}},
                      ListCase{"sharpcompress/Rar15.rar",
                               {"EXE", "EXE/TEST.EXE", "JPG", "JPG/TEST.JPG", "TECT.TXT"},
                               {0, 45056, 0, 40372, 15498}},
                      ListCase{"ssokolow/testfile.rar5.linux_sfx.bin", {"testfile.txt", "acknow.txt"}, {12, 4189}},
                      ListCase{"ssokolow/testfile.rar3.wincon.sfx.exe", {"testfile.txt", "acknow.txt"}, {12, 4189}},
                      ListCase{"rarfile/rar3-subdirs.rar",
                               {"sub/dir2/file2.txt", "sub/with space/long fn.txt", "sub/üȵĩöḋè/file.txt",
                                "sub/dir1/file1.txt", "sub/dir2", "sub/with space", "sub/empty", "sub/üȵĩöḋè",
                                "sub/dir1", "sub"},
                               {6, 8, 5, 6, 0, 0, 0, 0, 0, 0}}));

TEST(RarListing, ArchiveFlagsComeFromTheMainHeader) {
    PELLORA_REQUIRE_CORPUS("rar/ssokolow/testfile.rar3.locked.rar", "rar/ssokolow/testfile.rar5.locked.rar",
                           "rar/ssokolow/testfile.rar5.rr.rar", "rar/phprar/latest_winrar.rar",
                           "rar/ssokolow/testfile.rar5.solid.rar", "rar/sharpcompress/Rar4.multi.part01.rar",
                           "rar/phprar/encrypted_headers.rar", "rar/sharpcompress/Rar.rar");
    struct Case {
        const char* file;
        unsigned flags;
    } cases[] = {
        {"ssokolow/testfile.rar3.locked.rar", ROADF_LOCK},
        {"ssokolow/testfile.rar5.locked.rar", ROADF_LOCK},
        {"ssokolow/testfile.rar5.rr.rar", ROADF_RECOVERY},
        {"phprar/latest_winrar.rar", ROADF_SOLID | ROADF_RECOVERY},
        {"ssokolow/testfile.rar5.solid.rar", ROADF_SOLID},
        {"sharpcompress/Rar4.multi.part01.rar", ROADF_VOLUME | ROADF_NEWNUMBERING | ROADF_FIRSTVOLUME},
        {"phprar/encrypted_headers.rar", ROADF_ENCHEADERS},
        {"sharpcompress/Rar.rar", 0},
    };
    // Each case uses a fresh TRAR and Recorder, so flags from one archive cannot carry into the
    // next.
    for (const Case& c : cases) {
        TRAR rar(OwnLibrary());
        Recorder rec(rar);
        rar.ArchiveName = Corpus(c.file);
        rar.List();
        EXPECT_EQ(rec.archiveFlags, c.flags) << c.file;
    }
}

struct CommentCase {
    const char* file;
    QString comment;  // empty: no comment event
};

void PrintTo(const CommentCase& c, std::ostream* os) { *os << c.file; }

class RarComments : public ::testing::TestWithParam<CommentCase> {};

// Both List and Test are run, because the comment must arrive exactly once on either path.
TEST_P(RarComments, CommentIsDeliveredOnceAfterOpening) {
    const CommentCase& c = GetParam();
    PELLORA_REQUIRE_CORPUS(CorpusName(c.file));
    for (bool listing : {true, false}) {
        TRAR rar(OwnLibrary());
        Recorder rec(rar);
        rar.ArchiveName = Corpus(c.file);
        if (listing)
            rar.List();
        else
            rar.Test();
        // An empty expected comment means no comment event at all, not an event with empty text.
        if (c.comment.isEmpty()) {
            EXPECT_TRUE(rec.comments.isEmpty()) << c.file;
        } else {
            EXPECT_EQ(rec.comments, QStringList{c.comment}) << c.file;
            // The archive event may be absent, but when it is raised, its flags must include
            // ROADF_COMMENT together with the comment.
            EXPECT_TRUE(rec.archiveCalls == 0 || (rec.archiveFlags & ROADF_COMMENT)) << c.file;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, RarComments,
    ::testing::Values(CommentCase{"phprar/commented.rar", "This is the comment of the file commented.rar."},
                      CommentCase{"rarfile/rar3-comment-plain.rar", "RARcomment\n"},
                      CommentCase{"sharpcompress/Rar5.comment.rar", "This is another comment\n"},
                      CommentCase{"pyrescene/store_utf8_comment.rar", "Test comment."},
                      CommentCase{"pyrescene/win_comment.rar", "Test comment."},  // stored as UTF-16
                      CommentCase{"sharpcompress/Rar.rar", ""}));

TEST(RarExtract, SelectionIgnoresLetterCase) {
    PELLORA_REQUIRE_CORPUS("rar/sharpcompress/Rar.rar");
    QTemporaryDir dir;
    TRAR rar(OwnLibrary());
    Recorder rec(rar);
    rar.ArchiveName = Corpus("sharpcompress/Rar.rar");
    rar.TargetDir = dir.path();
    // Upper-case Latin and Cyrillic names select the lower-case entries; the started list follows
    // archive order, not the order of this list.
    rar.FilesToExtract = QStringList{"EXE/TEST.EXE", "ТЕСТ.TXT"};
    EXPECT_TRUE(rar.Extract());
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_EQ(StartedNames(rec), (QStringList{"тест.txt", "exe/test.exe"}));
    EXPECT_EQ(QFileInfo(dir.filePath("exe/test.exe")).size(), 45056);
    EXPECT_EQ(QFileInfo(dir.filePath("тест.txt")).size(), 15498);
    // The entry that was not selected must not be written.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("jpg/test.jpg")));
}

TEST(RarExtract, ExtractedFilesMatchTheirStoredChecksums) {
    PELLORA_REQUIRE_CORPUS("rar/sharpcompress/Rar.rar", "rar/sharpcompress/Rar5.rar",
                           "rar/sharpcompress/Rar5.solid.rar", "rar/sharpcompress/Rar4.rar");
    for (const char* file : {"sharpcompress/Rar.rar", "sharpcompress/Rar5.rar", "sharpcompress/Rar5.solid.rar",
                             "sharpcompress/Rar4.rar"}) {
        QTemporaryDir dir;
        TRAR rar(OwnLibrary());
        Recorder rec(rar);
        rar.ArchiveName = Corpus(file);
        // The same TRAR first lists, to capture each entry's stored size and CRC, and then
        // extracts everything into the temporary folder.
        rar.List();
        rar.TargetDir = dir.path();
        EXPECT_TRUE(rar.Extract()) << file;
        EXPECT_TRUE(rec.errors.empty()) << file;
        for (const auto& e : rec.listed) {
            // Folder entries have no data to check; it is enough that they exist as folders.
            if (e.flags & RHDF_DIRECTORY) {
                EXPECT_TRUE(QFileInfo(dir.filePath(e.name)).isDir()) << file << " " << e.name.toStdString();
                continue;
            }
            EXPECT_EQ(QFileInfo(dir.filePath(e.name)).size(), static_cast<qint64>(e.unpSize)) << e.name.toStdString();
            // FileCrc of the written file must equal the CRC the header stored for that entry.
            EXPECT_EQ(FileCrc(dir.filePath(e.name)), e.crc) << file << " " << e.name.toStdString();
        }
    }
}

TEST(RarExtract, DamagedEntryIsReportedAndLaterEntriesAreStillExtracted) {
    PELLORA_REQUIRE_CORPUS("rar/sharpcompress/Rar.none.rar");
    QTemporaryDir dir;
    const QString copy = dir.filePath("damaged.rar");
    QByteArray bytes = ReadAll(Corpus("sharpcompress/Rar.none.rar"));
    ASSERT_FALSE(bytes.isEmpty());
    // First entry (exe/test.exe, stored): its data starts right after its header.
    const int fileHeaderAt = 7 + 13;
    // The header size is read as a little-endian 16-bit value from bytes 5 and 6 of the header;
    // for example, bytes 0x2E and 0x00 give 46.
    const int headerSize = static_cast<unsigned char>(bytes[fileHeaderAt + 5]) |
                           (static_cast<unsigned char>(bytes[fileHeaderAt + 6]) << 8);
    // XOR with 0x5A flips one byte 1000 bytes into the first entry's stored data, which is 45056
    // bytes long, so the damage lies inside that file only.
    bytes[fileHeaderAt + headerSize + 1000] = static_cast<char>(bytes[fileHeaderAt + headerSize + 1000] ^ 0x5A);
    QFile out(copy);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();

    TRAR rar(OwnLibrary());
    Recorder rec(rar);
    rar.ArchiveName = copy;
    rar.TargetDir = dir.filePath("out");
    EXPECT_FALSE(rar.Extract());
    // One error, code 12, is reported for the damaged entry, and the run still finishes the other
    // two entries successfully.
    EXPECT_EQ(rec.errors, std::vector<int>{12});
    ASSERT_GE(rec.finished.size(), 3u);
    EXPECT_EQ(rec.finished[0], std::make_pair(QString("exe/test.exe"), false));
    EXPECT_EQ(rec.finished[1], std::make_pair(QString("jpg/test.jpg"), true));
    EXPECT_EQ(rec.finished[2], std::make_pair(QString("тест.txt"), true));
    EXPECT_EQ(QFileInfo(dir.filePath("out/jpg/test.jpg")).size(), 40372);
    EXPECT_EQ(QFileInfo(dir.filePath("out/тест.txt")).size(), 15498);

    // Testing finds the same damage and goes on as well.
    Recorder testRec(rar);
    EXPECT_FALSE(rar.Test());
    EXPECT_EQ(testRec.errors, std::vector<int>{12});
    ASSERT_GE(testRec.finished.size(), 3u);
    EXPECT_FALSE(testRec.finished[0].second);
    EXPECT_TRUE(testRec.finished[1].second);
    EXPECT_TRUE(testRec.finished[2].second);
}

TEST(RarExtract, CreateErrorSkipsOnlyThatEntry) {
    PELLORA_REQUIRE_CORPUS("rar/sharpcompress/Rar.rar");
    QTemporaryDir dir;
    // A non-empty folder where the first file should go: that file cannot be created.
    ASSERT_TRUE(QDir(dir.path()).mkpath("тест.txt/keep"));
    TRAR rar(OwnLibrary());
    Recorder rec(rar);
    rar.ArchiveName = Corpus("sharpcompress/Rar.rar");
    rar.TargetDir = dir.path();
    EXPECT_FALSE(rar.Extract());
    // Only the blocked entry fails with 16; the later entries are written and the existing folder
    // is left in place.
    EXPECT_EQ(rec.errors, std::vector<int>{16});
    ASSERT_GE(rec.finished.size(), 3u);
    EXPECT_FALSE(rec.finished[0].second);
    EXPECT_TRUE(rec.finished[1].second);
    EXPECT_TRUE(rec.finished[2].second);
    EXPECT_EQ(QFileInfo(dir.filePath("jpg/test.jpg")).size(), 40372);
    EXPECT_TRUE(QFileInfo(dir.filePath("тест.txt/keep")).isDir());
}

TEST(RarExtract, StopInsideOnExtractingEndsAfterTheCurrentEntry) {
    PELLORA_REQUIRE_CORPUS("rar/sharpcompress/Rar.rar");
    QTemporaryDir dir;
    TRAR rar(OwnLibrary());
    Recorder rec(rar);
    // This handler replaces the extracting event, so it records the started name itself to keep
    // StartedNames working.
    rar.OnExtracting = [&rec](TRAR& sender, const RARHeaderDataEx& h) {
        rec.started.push_back(pellora::RarNameText(h.FileName, sizeof h.FileName));
        sender.Stop = true;
    };
    rar.ArchiveName = Corpus("sharpcompress/Rar.rar");
    rar.TargetDir = dir.path();
    // Stopping is not an error: Extract returns true, the current entry is finished successfully,
    // and no later entry starts.
    EXPECT_TRUE(rar.Extract());
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_EQ(StartedNames(rec), QStringList{"тест.txt"});
    ASSERT_EQ(rec.finished.size(), 1u);
    EXPECT_TRUE(rec.finished[0].second);
    EXPECT_EQ(QFileInfo(dir.filePath("тест.txt")).size(), 15498);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("exe/test.exe")));
    EXPECT_FALSE(rar.Stop);  // cleared by the component when it obeyed
}

TEST(RarProgress, PositionRestartsPerEntryOrRunsOverTheWholeRun) {
    PELLORA_REQUIRE_CORPUS("rar/sharpcompress/Rar.rar");
    // These are the three files of Rar.rar; they are the first three entries, followed by the
    // three folders.
    const std::vector<std::int64_t> sizes = {15498, 45056, 40372};  // the files of Rar.rar, in order
    for (bool complete : {false, true}) {
        TRAR rar(OwnLibrary());
        Recorder rec(rar);
        rar.ArchiveName = Corpus("sharpcompress/Rar.rar");
        rar.CompletePos = complete;
        EXPECT_TRUE(rar.Test());
        // blockStartOfEntry holds one index per entry into rec.blocks; a file's blocks run up to
        // the next entry's index.
        ASSERT_EQ(rec.blockStartOfEntry.size(), 6u);
        std::int64_t running = 0;
        for (std::size_t entry = 0; entry < sizes.size(); ++entry) {
            const std::size_t first = rec.blockStartOfEntry[entry];
            const std::size_t last = rec.blockStartOfEntry[entry + 1];
            // Each file must produce at least one data block.
            ASSERT_LT(first, last);
            // With CompletePos false, the position restarts at 0 for each file; with true, it
            // continues from the sizes of the earlier files.
            std::int64_t expected = complete ? running : 0;
            for (std::size_t b = first; b < last; ++b) {
                expected += rec.blocks[b].first;
                // Each block is a pair of its size and the reported position; for example, with
                // CompletePos true, a first block of n bytes in exe/test.exe must report 15498 +
                // n.
                EXPECT_EQ(rec.blocks[b].second, expected) << "complete=" << complete << " block " << b;
            }
            // The block sizes of one file add up exactly to its unpacked size.
            EXPECT_EQ(expected - (complete ? running : 0), sizes[entry]);
            running += sizes[entry];
        }
        // The final position covers the whole run: 15498 + 45056 + 40372 = 100926.
        if (complete) EXPECT_EQ(rec.blocks.back().second, 15498 + 45056 + 40372);
    }
}

TEST(RarProgress, ZeroFromOnProcessDataAbortsTheRun) {
    PELLORA_REQUIRE_CORPUS("rar/sharpcompress/Rar.rar");
    QTemporaryDir dir;
    TRAR rar(OwnLibrary());
    Recorder rec(rar);
    // Returning 0 for the first data block aborts the run, so only the first entry starts.
    rar.OnProcessData = [](TRAR&, const char*, std::int64_t, std::int64_t) { return 0; };
    rar.ArchiveName = Corpus("sharpcompress/Rar.rar");
    rar.TargetDir = dir.path();
    EXPECT_FALSE(rar.Extract());
    EXPECT_EQ(StartedNames(rec), QStringList{"тест.txt"});
    ASSERT_EQ(rec.errors.size(), 1u);
    // The abort is reported as exactly one error; only its non-zero value is checked, not a
    // particular code.
    EXPECT_NE(rec.errors[0], 0);
}

TEST(RarListing, StopInsideOnListFileEndsTheListing) {
    PELLORA_REQUIRE_CORPUS("rar/sharpcompress/Rar.rar");
    TRAR rar(OwnLibrary());
    Recorder rec(rar);
    int calls = 0;
    rar.OnListFile = [&calls](TRAR& sender, const RARHeaderDataEx&) {
        // Setting Stop on the second entry ends the listing after that entry, so the handler runs
        // exactly twice.
        if (++calls == 2) sender.Stop = true;
    };
    rar.ArchiveName = Corpus("sharpcompress/Rar.rar");
    rar.List();
    EXPECT_EQ(calls, 2);
    // Stop is cleared once it has been obeyed, and ending a listing this way reports no error.
    EXPECT_FALSE(rar.Stop);
    EXPECT_TRUE(rec.errors.empty());
}

struct VolumeCase {
    const char* first;
    QStringList names;
    // The volume file names are listed in the order the volumes are opened.
    QStringList notified;  // file names of the volumes opened after the first
};

void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.first; }

// Every volume of the set, as named in the corpus.
QStringList SetNames(const VolumeCase& c) {
    // The set is the first volume plus every notified volume, taken from the same corpus folder.
    const QString folder = QFileInfo(CorpusName(c.first)).path() + QLatin1Char('/');
    QStringList names{CorpusName(c.first)};
    for (const QString& volume : c.notified) names << folder + volume;
    return names;
}

class RarMultiVolume : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(RarMultiVolume, ListsTheWholeSetAndReportsEachVolume) {
    const VolumeCase& c = GetParam();
    PELLORA_REQUIRE_CORPUS(SetNames(c));
    TRAR rar(OwnLibrary());
    Recorder rec(rar);
    rar.ArchiveName = Corpus(c.first);
    rar.List();
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_EQ(Names(rec.listed), c.names);
    QStringList notified;
    for (const auto& [name, mode] : rec.volumes) {
        // All volumes are present, so each one is announced with RAR_VOL_NOTIFY rather than asked
        // for.
        EXPECT_EQ(mode, RAR_VOL_NOTIFY);
        notified << QFileInfo(name).fileName();
    }
    // The order is compared too: volumes must be reported in sequence.
    EXPECT_EQ(notified, c.notified);
    EXPECT_TRUE(rec.archiveFlags & ROADF_VOLUME);
}

TEST_P(RarMultiVolume, ExtractsFilesSpanningVolumes) {
    const VolumeCase& c = GetParam();
    PELLORA_REQUIRE_CORPUS(SetNames(c));
    QTemporaryDir dir;
    TRAR rar(OwnLibrary());
    Recorder rec(rar);
    rar.ArchiveName = Corpus(c.first);
    rar.List();
    // The listing is copied before the volume events are cleared and extraction runs.
    const auto listed = rec.listed;
    // Clearing the events makes the count below cover only the volumes opened by Extract.
    rec.volumes.clear();
    rar.TargetDir = dir.path();
    EXPECT_TRUE(rar.Extract());
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_EQ(static_cast<int>(rec.volumes.size()), c.notified.size());
    for (const auto& e : listed) {
        if (e.flags & RHDF_DIRECTORY) continue;
        EXPECT_EQ(QFileInfo(dir.filePath(e.name)).size(), static_cast<qint64>(e.unpSize)) << e.name.toStdString();
        // The first part of a split file carries the CRC of that part only.
        if (!(e.flags & RHDF_SPLITAFTER)) EXPECT_EQ(FileCrc(dir.filePath(e.name)), e.crc) << e.name.toStdString();
    }
}

// The three sets use the partNN.rar, .rNN and partN.rar naming of volumes.
INSTANTIATE_TEST_SUITE_P(Corpus, RarMultiVolume,
                         ::testing::Values(VolumeCase{"sharpcompress/Rar4.multi.part01.rar",
                                                      {"exe/test.exe", "jpg/test.jpg", "тест.txt", "exe", "jpg"},
                                                      {"Rar4.multi.part02.rar", "Rar4.multi.part03.rar",
                                                       "Rar4.multi.part04.rar", "Rar4.multi.part05.rar",
                                                       "Rar4.multi.part06.rar", "Rar4.multi.part07.rar"}},
                                           VolumeCase{"rarfile/rar3-old.rar",
                                                      {"vols/bigfile.txt", "vols/smallfile.txt"},
                                                      {"rar3-old.r00", "rar3-old.r01"}},
                                           VolumeCase{"rarfile/rar5-vols.part1.rar",
                                                      {"vols/bigfile.txt", "vols/smallfile.txt"},
                                                      {"rar5-vols.part2.rar", "rar5-vols.part3.rar"}}));

TEST(RarMultiVolume, MissingVolumeIsAskedForAndCancelIsReported) {
    PELLORA_REQUIRE_CORPUS("rar/phprar/multi_broken.part1.rar");
    QTemporaryDir dir;
    TRAR rar(OwnLibrary());
    Recorder rec(rar);
    // Answering 0 to the volume request cancels it.
    rec.volumeAnswer = 0;
    rar.ArchiveName = Corpus("phprar/multi_broken.part1.rar");
    rar.TargetDir = dir.path();
    EXPECT_FALSE(rar.Extract());
    ASSERT_FALSE(rec.volumes.empty());
    // The first volume event asks for part2, and the cancel ends extraction with code 15.
    EXPECT_EQ(rec.volumes.front().second, RAR_VOL_ASK);
    EXPECT_EQ(QFileInfo(rec.volumes.front().first).fileName(), "multi_broken.part2.rar");
    EXPECT_EQ(rec.errors, std::vector<int>{15});
}

// An entry encrypted with the cipher of format 1.5, which the own library does not have: the
// first file (not folder) header of a real 1.5 archive gets the encrypted flag (and its checksum again).
TEST(RarOwnLibraryLimits, RefusalIsAnErrorNamingTheMakersLibrary) {
    PELLORA_REQUIRE_CORPUS("rar/sharpcompress/Rar15.rar");
    QTemporaryDir dir;
    QByteArray bytes = ReadAll(Corpus("sharpcompress/Rar15.rar"));
    // Reads a little-endian 16-bit value at the given offset of the copy.
    auto u16 = [&bytes](int at) {
        return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    int at = 7;
    auto isFile = [&](int h) {
        // Looks for a header whose type byte at offset 2 is 0x74 and whose flag bits 0xE0 are not
        // all set.
        return static_cast<unsigned char>(bytes[h + 2]) == 0x74 && (u16(h + 3) & 0xE0) != 0xE0;
    };
    // Walks from header to header, starting after the 7-byte signature.
    while (at + 7 <= bytes.size() && !isFile(at)) {
        const int flags = u16(at + 3);
        // The next header starts after this header's size, plus the 32-bit size at offsets 7 to 10
        // when flag 0x8000 is set; for example, a 13-byte header without that flag moves from 7 to
        // 20.
        at += u16(at + 5) + ((flags & 0x8000) ? static_cast<int>(u16(at + 7) | (u16(at + 9) << 16)) : 0);
    }
    // The found header must lie well inside the data before it is patched.
    ASSERT_LT(at + 32, bytes.size());
    const int size = u16(at + 5);
    // Sets flag 0x04 in the low flag byte, the encrypted flag named in the comment above.
    bytes[at + 3] = static_cast<char>(bytes[at + 3] | 0x04);
    const unsigned crc = static_cast<unsigned>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.constData() + at + 2), static_cast<uInt>(size - 2)));
    bytes[at] = static_cast<char>(crc & 0xFF);
    bytes[at + 1] = static_cast<char>((crc >> 8) & 0xFF);
    const QString copy = dir.filePath("old-cipher.rar");
    QFile out(copy);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();

    TRAR rar(OwnLibrary());
    Recorder rec(rar);
    rar.ArchiveName = copy;
    // A password is given, so the refusal cannot be a request for a missing password.
    rar.ArcPassword = QStringLiteral("secret");
    rar.TargetDir = dir.filePath("out");
    EXPECT_FALSE(rar.Extract());
    ASSERT_FALSE(rec.errors.empty());
    EXPECT_EQ(rec.errors.front(), 14);
    // The message for 14 begins with the fixed text and adds the makers' library name; other codes
    // do not get that addition.
    EXPECT_TRUE(rar.ErrorMessage(14).contains("libunrar.so"));
    EXPECT_TRUE(rar.ErrorMessage(14).startsWith(TRAR::ErrorText(14)));
    EXPECT_FALSE(rar.ErrorMessage(12).contains("libunrar.so"));
}

TEST(RarSafety, SymlinkOutOfTheTargetIsNotFollowed) {
    PELLORA_REQUIRE_CORPUS("rar/rarfile/rar5-evil-symlink-traversal.rar");
    QTemporaryDir base;
    const QString target = base.filePath("target");
    TRAR rar(OwnLibrary());
    Recorder rec(rar);
    rar.ArchiveName = Corpus("rarfile/rar5-evil-symlink-traversal.rar");
    rar.TargetDir = target;
    // The link entry is refused with code 16, and nothing appears beside the target folder.
    EXPECT_FALSE(rar.Extract());
    EXPECT_EQ(rec.errors, std::vector<int>{16});
    EXPECT_FALSE(QFileInfo::exists(base.filePath("pwned.txt")));
    // QDir::System is included so that a broken symbolic link written outside the target would
    // also be listed.
    EXPECT_EQ(QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{"target"});
}

namespace {

void PutVint(QByteArray& out, std::uint64_t v) {
    // Writes 7 bits per byte, lowest bits first, and sets the high bit while more bytes follow;
    // for example, 300 becomes 0xAC 0x02, and 0 becomes one 0x00 byte.
    do {
        unsigned char b = v & 0x7F;
        v >>= 7;
        if (v) b |= 0x80;
        out.append(static_cast<char>(b));
    } while (v);
}

// One version 5 block: CRC-32, size, then the header fields.
QByteArray Block(const QByteArray& fields) {
    // The block size is written as a variable-length number in front of the fields.
    QByteArray sized;
    PutVint(sized, static_cast<std::uint64_t>(fields.size()));
    sized += fields;
    // The CRC covers the size and the fields but not itself, and is stored as four little-endian
    // bytes in front of them.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(sized.constData()), static_cast<uInt>(sized.size())));
    QByteArray block;
    for (int i = 0; i < 4; ++i) block.append(static_cast<char>((crc >> (8 * i)) & 0xFF));
    return block + sized;
}

// A small stored version 5 archive holding the given names, each with the same text.
QByteArray HandMadeRar5(const QStringList& names, const QByteArray& text) {
    // This is the 8-byte signature of version 5 archives.
    QByteArray archive("Rar!\x1A\x07\x01\x00", 8);
    archive += Block(QByteArray("\x01\x00\x00", 3));  // main header, no flags
    // Every entry holds the same text, so one CRC serves every file header.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text.constData()), static_cast<uInt>(text.size())));
    for (const QString& name : names) {
        const QByteArray utf8 = name.toUtf8();
        QByteArray f;
        // The fields follow in this order: type, header flags, data size, file flags, unpacked
        // size, attributes, CRC, method, host system, then the name length and the UTF-8 name.
        PutVint(f, 2);     // file header
        PutVint(f, 0x02);  // has data
        PutVint(f, static_cast<std::uint64_t>(text.size()));
        PutVint(f, 0x04);  // CRC present
        PutVint(f, static_cast<std::uint64_t>(text.size()));
        PutVint(f, 0x20);  // attributes
        for (int i = 0; i < 4; ++i) f.append(static_cast<char>((crc >> (8 * i)) & 0xFF));
        PutVint(f, 0);  // stored
        PutVint(f, 0);  // made on Windows
        PutVint(f, static_cast<std::uint64_t>(utf8.size()));
        f += utf8;
        // The stored data follows each header directly, since the method is 0.
        archive += Block(f) + text;
    }
    archive += Block(QByteArray("\x05\x00\x00", 3));  // end of archive
    return archive;
}

}  // namespace

TEST(RarSafety, NamesLeavingTheTargetAreRefused) {
    QTemporaryDir base;
    const QString archivePath = base.filePath("hostile.rar");
    QFile file(archivePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        HandMadeRar5({"../escaped.txt", "/tmp/absolute-from-rar-test.txt", "a/../../up.txt", "fine.txt"}, "hello\n"));
    file.close();

    TRAR rar(OwnLibrary());
    Recorder rec(rar);
    rar.ArchiveName = archivePath;
    rar.TargetDir = base.filePath("target");
    EXPECT_FALSE(rar.Extract());
    // Each refused name reports 16 separately, and the run goes on to the next entry.
    EXPECT_EQ(rec.errors, (std::vector<int>{16, 16, 16}));
    // All four entries are finished, and only the last one, fine.txt, succeeds.
    ASSERT_EQ(rec.finished.size(), 4u);
    EXPECT_TRUE(rec.finished[3].second);
    EXPECT_EQ(ReadAll(base.filePath("target/fine.txt")), "hello\n");
    EXPECT_FALSE(QFileInfo::exists(base.filePath("escaped.txt")));
    EXPECT_FALSE(QFileInfo::exists(base.filePath("up.txt")));
    // Checked at the absolute path, because that entry named a place outside the temporary folder.
    EXPECT_FALSE(QFileInfo::exists("/tmp/absolute-from-rar-test.txt"));
}

TEST(RarDamaged, BrokenArchivesEndWithAnErrorNotACrash) {
    PELLORA_REQUIRE_CORPUS("rar/sharpcompress/Rar.malformed_512byte.rar", "rar/libarchive/rar5_truncated_huff.rar",
                           "rar/libarchive/rar_invalid1.rar", "rar/phprar/corrupted.rar");
    for (const char* file : {"sharpcompress/Rar.malformed_512byte.rar", "libarchive/rar5_truncated_huff.rar",
                             "libarchive/rar_invalid1.rar", "phprar/corrupted.rar"}) {
        TRAR rar(OwnLibrary());
        Recorder rec(rar);
        rar.ArchiveName = Corpus(file);
        // List runs before Test on the same object, so the recorded errors may come from either
        // call.
        rar.List();
        const bool tested = rar.Test();
        // Whatever the damage, Test must return false and at least one error must be reported.
        EXPECT_FALSE(tested) << file;
        EXPECT_FALSE(rec.errors.empty()) << file;
    }
}

TEST(RarTest, GoodArchivePassesEveryEntry) {
    PELLORA_REQUIRE_CORPUS("rar/sharpcompress/Rar5.rar");
    TRAR rar(OwnLibrary());
    Recorder rec(rar);
    rar.ArchiveName = Corpus("sharpcompress/Rar5.rar");
    EXPECT_TRUE(rar.Test());
    EXPECT_TRUE(rec.errors.empty());
    // Rar5.rar has six entries, three files and three folders, and each one is finished
    // successfully.
    ASSERT_EQ(rec.finished.size(), 6u);
    for (const auto& [name, ok] : rec.finished) EXPECT_TRUE(ok) << name.toStdString();
}
