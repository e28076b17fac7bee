// Whole runs through the loaded library: request flows (next volume, overwrite,
// password), the early stop of the analyse messages, cancel, damaged archives, the
// missing library and extraction that must stay inside the destination.
#include <gtest/gtest.h>

#include "support/Corpus.h"

#include <QDirIterator>
#include <QFileInfo>

#include "AceTestSupport.h"
#include "AceOperation.h"
#include "AceVolume.h"
#include "host/UserInterface.h"

using namespace acetest;
using pellora::AceState;

namespace {

// Counts hidden and system files too, so a dot-named file that an archive writes is still counted.
int CountFiles(const QString& dir) {
    int n = 0;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

// Counts the lines that begin with prefix, for example the number of "Skip " lines in host.log.
int CountLines(const std::vector<QString>& lines, const QString& prefix) {
    int n = 0;
    for (const QString& l : lines) n += l.startsWith(prefix) ? 1 : 0;
    return n;
}

class AceFlow : public ::testing::Test {
protected:
    // Every test starts with a fresh session, the fake host attached, an empty out folder and the
    // library loaded from LibraryFolder.
    void SetUp() override {
        ResetSession();
        pellora::SetAceHost(&host);
        ASSERT_TRUE(temp.isValid());
        dest = temp.path() + QStringLiteral("/out");
        ASSERT_TRUE(QDir().mkpath(dest));
        AceState().AceLibraryReady = false;  // load again: a test may have unloaded it
        ASSERT_TRUE(pellora::EnsureAceLibrary(host, LibraryFolder(), temp.path()));
    }
    void TearDown() override { pellora::SetAceHost(nullptr); }

    // Copies a corpus file into the temporary folder under a new name, so a test can damage it or
    // place volumes beside it. A failed copy is recorded, but the path is still returned.
    QString Copy(const QString& corpusFile, const QString& name) {
        const QString to = temp.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(CopyFile(Corpus(corpusFile), to));
        return to;
    }
    // Flips bits at one offset by XOR: for example, an old byte 0x41 patched with 0x10 becomes
    // 0x51. The second seek is needed because getChar moves the position past the byte. The
    // ASSERTs return only from this helper, not from the test.
    static void Patch(const QString& path, qint64 offset, char value) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(offset));
        char old = 0;
        f.getChar(&old);
        f.seek(offset);
        f.putChar(char(old ^ value));
    }

    FakeAceHost host;
    QTemporaryDir temp;
    QString dest;
};

// Both a missing folder and a library without the entry points must produce exactly one error box
// "Unace.dll not found" and leave both ready flags false. The final load restores the library for
// the rest of the fixture.
TEST_F(AceFlow, MissingLibraryOrEntryPointsSaysNotFound) {
    AceState().AceLibraryReady = false;
    struct Case {
        const char* what;
        QString folder;
    };
    QTemporaryDir other;
    // A library without the five entry points counts as missing.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/lib/x86_64-linux-gnu/libz.so.1"),
                            other.path() + QStringLiteral("/libplr_unace.so")));
    for (const Case& c :
         {Case{"no file", temp.path() + QStringLiteral("/nowhere")}, Case{"no entry points", other.path()}}) {
        host.boxes.clear();
        EXPECT_FALSE(pellora::EnsureAceLibrary(host, c.folder, temp.path())) << c.what;
        ASSERT_EQ(host.boxes.size(), 1u) << c.what;
        EXPECT_EQ(host.boxes[0].text, QStringLiteral("Unace.dll not found"));
        EXPECT_EQ(host.boxes[0].kind, pellora::mkError);
        EXPECT_FALSE(AceState().AceLibraryReady);
        EXPECT_FALSE(pellora::UnAceDllLoaded());
    }
    EXPECT_TRUE(pellora::EnsureAceLibrary(host, LibraryFolder(), temp.path()));
    EXPECT_TRUE(AceState().AceLibraryReady);
}

// Only the first volume and .c00 are present. The prompt for .c01 must lead to a retry that finds
// the volume copied in meanwhile, with exactly one box shown and all 77 files intact.
TEST_F(AceFlow, NextVolumeInsertedAfterThePromptIsUsed) {
    PELLORA_REQUIRE_CORPUS("ace/unace/multivolume.ace", "ace/unace/multivolume.c00", "ace/unace/multivolume.c01");
    const QString first = Copy(QStringLiteral("ace/unace/multivolume.ace"), QStringLiteral("multivolume.ace"));
    Copy(QStringLiteral("ace/unace/multivolume.c00"), QStringLiteral("multivolume.c00"));
    // The hook runs while the box is shown, before its answer goes back to the run, so .c01 exists
    // by the time the library looks again.
    host.onBox = [&](const ShownBox& box) {
        if (box.text.startsWith(QLatin1String("Next Volume file not found")))
            CopyFile(Corpus(QStringLiteral("ace/unace/multivolume.c01")),
                     temp.path() + QStringLiteral("/multivolume.c01"));
    };
    EXPECT_EQ(pellora::AceExtract(first, dest, QString(), QString(), false), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, QStringLiteral("Next Volume file not found\n") + temp.path() +
                                      QStringLiteral("/multivolume.c01\nPlease change Disk"));
    EXPECT_EQ(AceState().AceCrcErrors, 0);
    EXPECT_EQ(CountFiles(dest), 77);
    // The volume found at once changed the caption; so did the inserted one.
    ASSERT_EQ(host.captions.size(), 2u);
    EXPECT_EQ(host.captions[0], QStringLiteral("Pellora v1.94  ") + temp.path() + QStringLiteral("/multivolume.c00"));
}

TEST_F(AceFlow, CancelAtTheVolumePromptEndsTheRun) {
    PELLORA_REQUIRE_CORPUS("ace/unace/multivolume.ace", "ace/unace/multivolume.c00");
    const QString first = Copy(QStringLiteral("ace/unace/multivolume.ace"), QStringLiteral("multivolume.ace"));
    Copy(QStringLiteral("ace/unace/multivolume.c00"), QStringLiteral("multivolume.c00"));
    // The first box is answered with 1; since the result must be ACE_ERROR_USER, that answer ends
    // the run as a user stop.
    host.boxAnswers = {1};
    EXPECT_EQ(pellora::AceTest(first, QString()), ACE_ERROR_USER);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_TRUE(host.boxes[0].text.startsWith(QLatin1String("Next Volume file not found")));
}

// A two-volume set without its second volume, answered as a run without a user answers
// (OK to every box): the volume is looked for once more after the question, and the run ends
// with the message instead of asking again and again.
TEST_F(AceFlow, MissingSecondVolumeAnsweredOkEndsWithTheMessage) {
    PELLORA_REQUIRE_CORPUS();
    const QString first = Copy(QStringLiteral("ace/unace/multivol2.ace"), QStringLiteral("multivol2.ace"));
    const QString missing = temp.path() + QStringLiteral("/multivol2.c00");
    const QString question =
        QStringLiteral("Next Volume file not found\n") + missing + QStringLiteral("\nPlease change Disk");
    const QString message = QStringLiteral("Next Volume file not found\n") + missing;
    struct Case {
        const char* what;
        std::function<int()> run;
    };
    const Case cases[] = {
        {"extract", [&] { return pellora::AceExtract(first, dest, QString(), QString(), false); }},
        {"test", [&] { return pellora::AceTest(first, QString()); }},
        {"list", [&] { return pellora::AceList(first); }},
    };
    // Each operation gets a fresh session, and the library is marked ready again after the reset,
    // so it starts with no leftover boxes, answers or log lines.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetSession();
        AceState().AceLibraryReady = true;
        host.boxes.clear();
        host.boxAnswers.clear();
        host.log.clear();
        int questions = 0;
        // Should the loop come back, Cancel after a few rounds makes the test fail, not hang.
        host.onBox = [&](const ShownBox& box) {
            // Only the volume question is counted. From the sixth one on, answer 1 is queued so
            // that a repeating loop ends instead of hanging.
            if (box.text == question && ++questions > 5) host.boxAnswers.push_back(1);
        };
        EXPECT_EQ(c.run(), ACE_ERROR_USER);
        // One question plus at most one more look is allowed, and the run must end on the error
        // box, logged exactly once.
        EXPECT_GE(questions, 1);
        EXPECT_LE(questions, 2);
        ASSERT_FALSE(host.boxes.empty());
        EXPECT_EQ(host.boxes.back().text, message);
        EXPECT_EQ(host.boxes.back().kind, pellora::mkError);
        EXPECT_EQ(CountLines(host.log, message), 1);
    }
    host.onBox = nullptr;
}

// The library on its own, with a caller that answers OK to everything: one question per
// missing volume, then the archive error "cannot open" on that volume and the open-error result.
namespace {
// The callbacks are plain function pointers with no user data, so the counters are static and are
// cleared before each operation.
struct AlwaysOk {
    static inline int requests = 0;
    static inline std::vector<std::pair<uint32_t, std::string>> errors;
    static int Request(pACECallbackStruc r) {
        // Only archive-type requests are counted. Past five of them, Cancel is returned so a
        // repeating request loop still ends.
        if (r->Global.StructureType == ACE_CALLBACK_TYPE_ARCHIVE && ++requests > 5) return ACE_CALLBACK_RETURN_CANCEL;
        return ACE_CALLBACK_RETURN_OK;
    }
    static int Error(pACECallbackStruc r) {
        // The archive name is recorded only for archive-type errors, since only then is the
        // Archive member read.
        const char* name =
            r->Global.StructureType == ACE_CALLBACK_TYPE_ARCHIVE ? r->Archive.ArchiveData->ArchiveName : "";
        errors.emplace_back(r->Global.Code, name);
        return ACE_CALLBACK_RETURN_OK;
    }
    static int Ok(pACECallbackStruc) { return ACE_CALLBACK_RETURN_OK; }
};
}  // namespace

// Drives plr::ace::AceOperation directly, without the pellora layer. For list, test and extract
// alike, the missing second volume must cause one request, one error of type open-archive-read
// naming that volume, and ACE_ERROR_OPEN.
TEST_F(AceFlow, LibraryLooksOnceMoreThenReportsTheMissingVolume) {
    PELLORA_REQUIRE_CORPUS();
    const QString first = Copy(QStringLiteral("ace/unace/multivol2.ace"), QStringLiteral("multivol2.ace"));
    const std::string missing = (temp.path() + QStringLiteral("/multivol2.c00")).toStdString();
    for (int operation : {ACE_CALLBACK_OPERATION_LIST, ACE_CALLBACK_OPERATION_TEST, ACE_CALLBACK_OPERATION_EXTRACT}) {
        SCOPED_TRACE(operation);
        AlwaysOk::requests = 0;
        AlwaysOk::errors.clear();
        tACEGlobalDataStruc global{};
        global.MaxArchiveTestBytes = 131071;
        global.InfoCallbackProc = &AlwaysOk::Ok;
        global.StateCallbackProc = &AlwaysOk::Ok;
        global.RequestCallbackProc = &AlwaysOk::Request;
        global.ErrorCallbackProc = &AlwaysOk::Error;
        plr::ace::OperationRequest request;
        request.operation = operation;
        request.archive = first.toStdString();
        request.destination = dest.toStdString();
        plr::ace::AceOperation run(global, request);
        EXPECT_EQ(run.Run(), ACE_ERROR_OPEN);
        EXPECT_EQ(AlwaysOk::requests, 1);
        ASSERT_EQ(AlwaysOk::errors.size(), 1u);
        EXPECT_EQ(AlwaysOk::errors[0].first, uint32_t(ACE_CALLBACK_ERROR_OPENARCHIVEREAD));
        EXPECT_EQ(AlwaysOk::errors[0].second, missing);
    }
}

// The answer codes as these cases use them are 0 for Yes, 1 for No and 2 for All. The first
// extraction runs into an empty folder and asks nothing; the three later runs meet all three files
// already present.
TEST_F(AceFlow, ExistingFileYesNoAll) {
    PELLORA_REQUIRE_CORPUS("ace/sharpcompress/Ace.method2.ace");
    const QString archive = Corpus(QStringLiteral("ace/sharpcompress/Ace.method2.ace"));
    ASSERT_EQ(pellora::AceExtract(archive, dest, QString(), QString(), false), 0);
    const QString exe = dest + QStringLiteral("/exe/test.exe");
    const QByteArray original = FileHash(exe, QCryptographicHash::Sha256);
    auto scribble = [&] {
        QFile f(exe);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("changed");
    };

    // No: the file stays as it is and the log says so.
    scribble();
    host.boxes.clear();
    // One No for each of the three existing files: nothing is written, and each file gets a "Skip
    // " log line.
    host.boxAnswers = {1, 1, 1};
    EXPECT_EQ(pellora::AceExtract(archive, dest, QString(), QString(), false), 0);
    EXPECT_EQ(host.boxes.size(), 3u);
    EXPECT_EQ(ReadAll(exe), QByteArray("changed"));
    EXPECT_EQ(CountLines(host.log, QStringLiteral("Skip ")), 3);

    // Yes: overwritten.
    host.boxes.clear();
    // Only the first question gets Yes. Restoring exe therefore shows that exe/test.exe is the
    // first existing file asked about.
    host.boxAnswers = {0, 1, 1};
    EXPECT_EQ(pellora::AceExtract(archive, dest, QString(), QString(), false), 0);
    EXPECT_EQ(FileHash(exe, QCryptographicHash::Sha256), original);

    // All: asked once, the rest is overwritten silently.
    scribble();
    // The session is reset so that no earlier answer carries over, and OverwriteAll then comes
    // only from the single All answer.
    ResetSession();
    host.boxes.clear();
    host.boxAnswers = {2};
    EXPECT_EQ(pellora::AceExtract(archive, dest, QString(), QString(), false), 0);
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_TRUE(AceState().OverwriteAll);
    EXPECT_EQ(FileHash(exe, QCryptographicHash::Sha256), original);
}

TEST_F(AceFlow, PasswordIsRequestedWhenNoneIsGiven) {
    PELLORA_REQUIRE_CORPUS("ace/sharpcompress/Ace.encrypted.ace");
    // The host returns the password with spaces around it. The run must still decrypt without CRC
    // errors, so the answer has to be trimmed before use.
    host.passwords = {QStringLiteral(" test ")};
    EXPECT_EQ(pellora::AceExtract(Corpus(QStringLiteral("ace/sharpcompress/Ace.encrypted.ace")), dest, QString(),
                                  QString(), false),
              0);
    EXPECT_EQ(host.passwordRequests, 1);  // the answer is kept for the following entries
    EXPECT_EQ(AceState().AceCrcErrors, 0);
    EXPECT_EQ(FileHash(dest + QStringLiteral("/jpg/test.jpg"), QCryptographicHash::Sha256),
              QByteArray("b251c7501fb0f55dd4a92feabe0a6f5733bc40a02679498155fae9b30138fc53"));
}

// A wrong password must surface as ACE_ERROR_CRC, with one CRC error counted and "CRC-Error" as
// the last log line, not as success.
TEST_F(AceFlow, WrongPasswordIsReportedAsCrcErrorNotSuccess) {
    PELLORA_REQUIRE_CORPUS("ace/unace/passwd2.ace");
    EXPECT_EQ(pellora::AceTest(Corpus(QStringLiteral("ace/unace/passwd2.ace")), QStringLiteral("wrong")),
              ACE_ERROR_CRC);
    EXPECT_EQ(AceState().AceCrcErrors, 1);
    ASSERT_FALSE(host.log.empty());
    EXPECT_EQ(host.log.back(), QStringLiteral("CRC-Error"));
}

TEST_F(AceFlow, AnalyseStopsTheScanOnceTheSelectedFilesAreOut) {
    PELLORA_REQUIRE_CORPUS("ace/unace/ZGFX2.ace");
    const QString archive = Corpus(QStringLiteral("ace/unace/ZGFX2.ace"));
    // The selected names use backslash paths separated by '\r'. AceFilesLeft starts at their
    // count, 3, and falls to 0 once all three are out.
    const QString list =
        QStringLiteral("ZGFX2\\extra\\back.DSL\rZGFX2\\extra\\clubstil.DSL\rZGFX2\\extra\\CLUBSCRN.DSL");
    AceState().AceFilesLeft = 3;
    EXPECT_EQ(pellora::AceExtract(archive, dest, QString(), list, false), ACE_ERROR_USER);
    EXPECT_EQ(CountFiles(dest), 3);
    EXPECT_EQ(AceState().AceFilesLeft, 0);
    EXPECT_TRUE(QFile::exists(dest + QStringLiteral("/ZGFX2/extra/CLUBSCRN.DSL")));
    // After the third file only one more entry was looked at: the one that stopped the run.
    auto third = std::find(host.status.begin(), host.status.end(), QStringLiteral("ZGFX2\\extra\\CLUBSCRN.DSL"));
    ASSERT_NE(third, host.status.end());
    // end minus the iterator equal to 2 means the third file plus exactly one later status line,
    // and that line must be a "Skip ".
    ASSERT_EQ(host.status.end() - third, 2);
    EXPECT_TRUE(host.status.back().startsWith(QLatin1String("Skip ")));
}

TEST_F(AceFlow, AllFilesNeverStopEarly) {
    PELLORA_REQUIRE_CORPUS("ace/unace/ZGFX2.ace");
    // -1 selects every file. The counter still falls once per file, to -1 - 223 = -224, and never
    // reaches 0, so the run does not stop early.
    AceState().AceFilesLeft = -1;
    EXPECT_EQ(pellora::AceExtract(Corpus(QStringLiteral("ace/unace/ZGFX2.ace")), dest, QString(), QString(), false), 0);
    EXPECT_EQ(CountFiles(dest), 223);
    EXPECT_EQ(AceState().AceFilesLeft, -1 - 223);
}

TEST_F(AceFlow, EscDuringExtractionCancels) {
    PELLORA_REQUIRE_CORPUS("ace/unace/zdir.ace");
    int extracting = 0;
    // Called from the run's event processing. When the second "Extracting " line appears, a cancel
    // is requested, as pressing Esc would.
    host.onProcessEvents = [&] {
        if (CountLines(host.log, QStringLiteral("Extracting ")) != extracting) {
            extracting = CountLines(host.log, QStringLiteral("Extracting "));
            if (extracting == 2) AceState().CancelRequested = true;
        }
    };
    EXPECT_EQ(pellora::AceExtract(Corpus(QStringLiteral("ace/unace/zdir.ace")), dest, QString(), QString(), false),
              ACE_ERROR_USER);
    // The run must answer the cancel with ACE_ERROR_USER, clear the flag afterwards, and leave
    // fewer than all 20 files of zdir.ace.
    EXPECT_FALSE(AceState().CancelRequested);
    EXPECT_LT(CountFiles(dest), 20);
}

TEST_F(AceFlow, BrokenHeaderShowsArchiveIsBroken) {
    PELLORA_REQUIRE_CORPUS("ace/unace/onefile.ace");
    const QString copy = Copy(QStringLiteral("ace/unace/onefile.ace"), QStringLiteral("broken.ace"));
    Patch(copy, 0x40, 0x5A);  // inside the entry header, after the main header
    EXPECT_NE(pellora::AceList(copy), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, QStringLiteral("This archive is broken\n") + copy);
}

TEST_F(AceFlow, DamagedDataGivesCrcErrors) {
    PELLORA_REQUIRE_CORPUS("ace/unace/onefile.ace");
    const QString copy = Copy(QStringLiteral("ace/unace/onefile.ace"), QStringLiteral("damaged.ace"));
    // Flips the lowest bit of byte 6000 in the copy. Testing must count one CRC error without
    // showing a box.
    Patch(copy, 6000, 0x01);
    EXPECT_EQ(pellora::AceTest(copy, QString()), ACE_ERROR_CRC);
    EXPECT_EQ(AceState().AceCrcErrors, 1);
    EXPECT_TRUE(host.boxes.empty());

    ResetSession();
    // During extraction the CRC error asks whether to continue. Answer 1 stops the run with
    // ACE_ERROR_USER.
    host.boxAnswers = {1};
    EXPECT_EQ(pellora::AceExtract(copy, dest, QString(), QString(), false), ACE_ERROR_USER);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, QStringLiteral("CRC-Error ! CHANGES.LOG\nContinue with next file ?"));
}

// A flipped bit in the middle of one entry's packed data, for each way of packing.
TEST_F(AceFlow, DamagedDataIsCaughtInEveryPackingMode) {
    PELLORA_REQUIRE_CORPUS("ace/unace/onefile.ace", "ace/sharpcompress/Ace.method2.ace", "ace/unace/dir2.ace",
                           "ace/unace/multivol2.ace", "ace/unace/multivol2.c00", "ace/sharpcompress/Ace.store.ace",
                           "ace/sharpcompress/Ace.encrypted.ace");
    struct Case {
        const char* archive;
        const char* entry;
        const char* what;
    } cases[] = {
        {"ace/unace/onefile.ace", "CHANGES.LOG", "ACE 1.0 LZ77"},
        {"ace/sharpcompress/Ace.method2.ace", "exe\\test.exe", "ACE 2.0 exe mode"},
        {"ace/unace/dir2.ace", "dir2\\notification.wav", "ACE 2.0 sound mode"},
        {"ace/unace/multivol2.ace", "multivol2\\lib-link.m4", "ACE 2.0 LZ77"},
        {"ace/sharpcompress/Ace.store.ace", "jpg\\test.jpg", "stored"},
        {"ace/sharpcompress/Ace.encrypted.ace", "jpg\\test.jpg", "encrypted"},
    };
    for (const Case& c : cases) {
        const QString copy =
            Copy(QLatin1String(c.archive), QStringLiteral("damaged-") + QFileInfo(QLatin1String(c.archive)).fileName());
        // The second volume is copied beside the first, named to match, so the damaged set stays
        // complete.
        if (QLatin1String(c.archive).contains(QLatin1String("multivol2")))
            Copy(QStringLiteral("ace/unace/multivol2.c00"), QStringLiteral("damaged-multivol2.c00"));
        // Reads the copy's headers to find the named entry and aims at the middle of its packed
        // data. If the name appears more than once, the last match wins.
        plr::ace::AceVolume volume;
        ASSERT_TRUE(volume.Open(copy.toStdString(), 131072)) << c.what;
        plr::ace::FileHeader h;
        qint64 offset = -1;
        while (volume.NextFile(h))
            if (h.name == c.entry) offset = qint64(h.dataOffset + h.packedSize / 2);
        volume.Close();
        ASSERT_GE(offset, 0) << c.what;
        Patch(copy, offset, 0x10);
        ResetSession();
        host.boxes.clear();
        // Every case is tested with the password "test", which the encrypted archive needs.
        EXPECT_EQ(pellora::AceTest(copy, QStringLiteral("test")), ACE_ERROR_CRC) << c.what;
        EXPECT_GE(AceState().AceCrcErrors, 1) << c.what;
    }
}

TEST_F(AceFlow, TruncatedArchiveIsNeverReportedAsGood) {
    PELLORA_REQUIRE_CORPUS("ace/unace/onefile.ace");
    // Cut inside the only entry's data, and inside its header.
    for (qint64 size : {8000, 80}) {
        ResetSession();
        host.boxes.clear();
        const QString copy = Copy(QStringLiteral("ace/unace/onefile.ace"), QStringLiteral("short.ace"));
        QFile::resize(copy, size);
        EXPECT_NE(pellora::AceTest(copy, QString()), 0) << size;
        // A CRC error or a box both count as reporting the damage. Only a silent success fails.
        EXPECT_TRUE(AceState().AceCrcErrors > 0 || !host.boxes.empty()) << size;
    }
}

TEST_F(AceFlow, NotAnAceArchiveOrMissingFile) {
    const QString text = temp.path() + QStringLiteral("/plain.ace");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4000 bytes of 'x' contain no ACE header, which must produce the "not an ACE archive" box. A
    // missing path instead yields ACE_ERROR_OPEN and its own message.
    f.write(QByteArray(4000, 'x'));
    f.close();
    EXPECT_NE(pellora::AceList(text), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, QStringLiteral("This archive is not an ACE archive\n") + text);

    host.boxes.clear();
    const QString missing = temp.path() + QStringLiteral("/missing.ace");
    EXPECT_EQ(pellora::AceList(missing), ACE_ERROR_OPEN);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, QStringLiteral("Could not open archive for reading\n") + missing);
}

// Each archive's entry must land below dest as tmp/unace-dir-traversal. The real /tmp path is
// checked only if it did not exist before the run, and the temporary folder must still hold
// nothing but "out".
TEST_F(AceFlow, HostileNamesStayInsideTheDestination) {
    PELLORA_REQUIRE_CORPUS("ace/unace/dirtraversal1.ace", "ace/unace/dirtraversal2.ace");
    for (const char* archive : {"ace/unace/dirtraversal1.ace", "ace/unace/dirtraversal2.ace"}) {
        const bool existedBefore = QFile::exists(QStringLiteral("/tmp/unace-dir-traversal"));
        EXPECT_EQ(pellora::AceExtract(Corpus(QLatin1String(archive)), dest, QString(), QString(), false), 0);
        EXPECT_TRUE(QFile::exists(dest + QStringLiteral("/tmp/unace-dir-traversal"))) << archive;
        if (!existedBefore) EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/unace-dir-traversal")));
        EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"out"});
    }
}

TEST_F(AceFlow, SymbolicLinkInTheDestinationIsNotFollowed) {
    PELLORA_REQUIRE_CORPUS("ace/sflock/ace_nested.ace");
    QTemporaryDir outside;
    // dest/b00 links to a folder outside. Extraction must fail with a "Creation of failed" box
    // rather than write through the link.
    ASSERT_TRUE(QFile::link(outside.path(), dest + QStringLiteral("/b00")));
    EXPECT_NE(
        pellora::AceExtract(Corpus(QStringLiteral("ace/sflock/ace_nested.ace")), dest, QString(), QString(), false), 0);
    EXPECT_EQ(CountFiles(outside.path()), 0);
    ASSERT_FALSE(host.boxes.empty());
    EXPECT_TRUE(host.boxes[0].text.startsWith(QLatin1String("Creation of failed")));
}

TEST_F(AceFlow, MissingDestinationFolderIsCreated) {
    PELLORA_REQUIRE_CORPUS("ace/sflock/ace_plain.ace");
    // Two missing levels below dest must be created before the file can be written.
    const QString deep = dest + QStringLiteral("/new/folder");
    EXPECT_EQ(
        pellora::AceExtract(Corpus(QStringLiteral("ace/sflock/ace_plain.ace")), deep, QString(), QString(), false), 0);
    EXPECT_EQ(ReadAll(deep + QStringLiteral("/ace.txt")), QByteArray("wow .ace"));
}

TEST_F(AceFlow, ExcludePathPutsFilesDirectlyIntoTheDestination) {
    PELLORA_REQUIRE_CORPUS("ace/sflock/ace_nested2.ace");
    // The last argument true drops stored folders, so the single file lands directly in dest and
    // the derp folder is never created.
    EXPECT_EQ(
        pellora::AceExtract(Corpus(QStringLiteral("ace/sflock/ace_nested2.ace")), dest, QString(), QString(), true), 0);
    EXPECT_EQ(ReadAll(dest + QStringLiteral("/ace.txt")), QByteArray("wow .ace"));
    EXPECT_EQ(CountFiles(dest), 1);
    EXPECT_FALSE(QFile::exists(dest + QStringLiteral("/derp")));
}

TEST_F(AceFlow, CraftedSizesDoNotCrashOrHang) {
    PELLORA_REQUIRE_CORPUS("ace/unace/out_of_bounds.ace");
    EXPECT_EQ(pellora::AceList(Corpus(QStringLiteral("ace/unace/out_of_bounds.ace"))), 0);
    // Only list must succeed. Test and extract are checked just for returning, and for writing at
    // most one file.
    pellora::AceTest(Corpus(QStringLiteral("ace/unace/out_of_bounds.ace")), QString());
    pellora::AceExtract(Corpus(QStringLiteral("ace/unace/out_of_bounds.ace")), dest, QString(), QString(), false);
    EXPECT_LE(CountFiles(dest), 1);
}

}  // namespace
