// The four callbacks, driven with records built by hand: message code -> text and answer.
#include <gtest/gtest.h>

#include "AceTestSupport.h"
#include "host/UserInterface.h"

using namespace acetest;
using pellora::AceState;

namespace {

// Fixture that zeroes the record structures the ACE callbacks read, points them at its own
// buffers, and installs a FakeAceHost so each box, caption, log line, row and progress move is
// captured rather than shown.
class AceCallbacks : public ::testing::Test {
protected:
    // AceState() is a session shared across callbacks; ResetSession runs before each test so
    // values such as OverwriteAll or the counters set by one test do not carry into the next.
    void SetUp() override {
        ResetSession();
        pellora::SetAceHost(&host);
        std::memset(&global, 0, sizeof global);
        std::memset(&archive, 0, sizeof archive);
        std::memset(&file, 0, sizeof file);
        std::memset(&progress, 0, sizeof progress);
        global.CommentBuf = comment;
        // One byte is held back from the size the library is told, so a comment that fills
        // CommentBufSize still leaves room for a terminating zero.
        global.CommentBufSize = sizeof comment - 1;
        archive.ArchiveName = archiveName;
        archive.AV = av;
        file.SourceFileName = storedName;
        file.DestinationFileName = destName;
    }
    // The host is uninstalled after each test so nothing reaches this fixture's host once it is
    // destroyed.
    void TearDown() override { pellora::SetAceHost(nullptr); }

    // Fills the union member whose layout matches the callback type; global, archive and
    // archived-file records all take the ArchivedFile layout. Every layout begins with type, code,
    // operation, global and archive in that order, so a callback can read those from any member.
    tACECallbackStruc Record(uint32_t type, uint32_t code, uint32_t operation) {
        tACECallbackStruc r;
        std::memset(&r, 0, sizeof r);
        switch (type) {
            case ACE_CALLBACK_TYPE_PROGRESS:
                r.Progress = {type, code, operation, &global, &archive, &file, &progress};
                break;
            case ACE_CALLBACK_TYPE_CRCCHECK:
                r.CRCCheck = {type, code, operation, &global, &archive, &file, crcOk};
                break;
            case ACE_CALLBACK_TYPE_REALFILE:
            case ACE_CALLBACK_TYPE_SFXFILE:
                r.RealFile = {type, code, operation, &global, &archive, realName};
                break;
            case ACE_CALLBACK_TYPE_SPACE:
                r.Space = {type, code, operation, &global, &archive, realName, 0};
                break;
            default:
                r.ArchivedFile = {type, code, operation, &global, &archive, &file};
        }
        return r;
    }

    FakeAceHost host;
    tACEGlobalDataStruc global;
    tACEArchiveDataStruc archive;
    tACEFileDataStruc file;
    tACEProgressDataStruc progress;
    // Handed to the CRC-check record: 1 reports a matching CRC, 0 a failed one.
    int32_t crcOk = 1;
    char comment[8192] = {};
    char archiveName[64] = "/data/set.ace";
    char av[64] = "*UNREGISTERED VERSION*";
    char storedName[64] = "docs\\readme.txt";
    char destName[256] = "/nonexistent/readme.txt";
    char realName[32] = "/tmp/x";
};

// One row of the error table: the record type and code given, the exact box text expected, and the
// value AceErrorCallback must return.
struct ErrorCase {
    uint32_t type;
    uint32_t code;
    const char* text;
    int answer;
};

// Known codes answer 0 and unknown ones 2. Archive messages add a line break and the archive name;
// archived-file messages append the stored name with no separator; real-file, space and SFX
// records show "unknown" followed by the real name.
const ErrorCase kErrorCases[] = {
    {ACE_CALLBACK_TYPE_GLOBAL, 512, "Error: Not enough memory", 0},
    {ACE_CALLBACK_TYPE_GLOBAL, 518, "Error: Could not detect available space on network drive", 0},
    {ACE_CALLBACK_TYPE_GLOBAL, 999, "Error: Unknown", 2},
    {ACE_CALLBACK_TYPE_ARCHIVE, 546, "AV of archive invalid\n/data/set.ace", 0},
    {ACE_CALLBACK_TYPE_ARCHIVE, 550, "Could not open archive for reading\n/data/set.ace", 0},
    {ACE_CALLBACK_TYPE_ARCHIVE, 552, "Could not read form archive\n/data/set.ace", 0},
    {ACE_CALLBACK_TYPE_ARCHIVE, 556, "This archive is broken\n/data/set.ace", 0},
    {ACE_CALLBACK_TYPE_ARCHIVE, 558, "No files specified\n/data/set.ace", 0},
    {ACE_CALLBACK_TYPE_ARCHIVE, 559, "This archive is not an ACE archive\n/data/set.ace", 0},
    {ACE_CALLBACK_TYPE_ARCHIVE, 561, "This Dll version is not able to handle the archive\n/data/set.ace", 0},
    {ACE_CALLBACK_TYPE_ARCHIVE, 560, "Unknown Error\n/data/set.ace", 2},
    {ACE_CALLBACK_TYPE_ARCHIVEDFILE, 576, "Could not extract name used by directorydocs\\readme.txt", 0},
    {ACE_CALLBACK_TYPE_ARCHIVEDFILE, 580, "Error writingdocs\\readme.txt", 0},
    {ACE_CALLBACK_TYPE_ARCHIVEDFILE, 582, "Error opening for writingdocs\\readme.txt", 0},
    {ACE_CALLBACK_TYPE_ARCHIVEDFILE, 586, "Compression method not known to this Dll versiondocs\\readme.txt", 0},
    {ACE_CALLBACK_TYPE_ARCHIVEDFILE, 587, "Not enough space to extractdocs\\readme.txt", 0},
    {ACE_CALLBACK_TYPE_ARCHIVEDFILE, 588, "Creation of failed (write-protection?)docs\\readme.txt", 0},
    {ACE_CALLBACK_TYPE_ARCHIVEDFILE, 577, "Unknown Errordocs\\readme.txt", 2},
    {ACE_CALLBACK_TYPE_REALFILE, 600, "unknown/tmp/x", 2},
    {ACE_CALLBACK_TYPE_SPACE, 601, "unknown/tmp/x", 2},
    {ACE_CALLBACK_TYPE_SFXFILE, 602, "unknown/tmp/x", 2},
};

// The box list is cleared per case, so exactly one error box with a single OK button is expected
// from each call.
TEST_F(AceCallbacks, ErrorTableGivesTextAndAnswer) {
    for (const ErrorCase& c : kErrorCases) {
        host.boxes.clear();
        tACECallbackStruc r = Record(c.type, c.code, ACE_CALLBACK_OPERATION_EXTRACT);
        EXPECT_EQ(pellora::AceErrorCallback(&r), c.answer) << c.text;
        ASSERT_EQ(host.boxes.size(), 1u) << c.text;
        EXPECT_EQ(host.boxes[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(host.boxes[0].kind, pellora::mkError);
        EXPECT_EQ(host.boxes[0].buttons, unsigned(pellora::mbOK));
    }
}

// Code 512 is a known global error, but under a progress record the error callback shows no box
// and cancels.
TEST_F(AceCallbacks, ErrorOfOtherStructureShowsNothingAndCancels) {
    tACECallbackStruc r = Record(ACE_CALLBACK_TYPE_PROGRESS, 512, 0);
    EXPECT_EQ(pellora::AceErrorCallback(&r), ACE_CALLBACK_RETURN_CANCEL);
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(AceCallbacks, InfoCallbackAnswersOkSilently) {
    tACECallbackStruc r = Record(ACE_CALLBACK_TYPE_ARCHIVE, 1234, 0);
    EXPECT_EQ(pellora::AceInfoCallback(&r), 0);
    EXPECT_TRUE(host.boxes.empty());
}

// Unknown request codes are refused with cancel for every type. Global, real-file, archive and
// archived-file records show a box, the archived-file one worded as a question; space and
// CRC-check records are refused silently.
TEST_F(AceCallbacks, UnknownRequestsAreRefused) {
    struct Case {
        uint32_t type, code;
        const char* box;  // nullptr: no box
    } cases[] = {
        {ACE_CALLBACK_TYPE_GLOBAL, 800, "Unknown request"},
        {ACE_CALLBACK_TYPE_REALFILE, 800, "Unknown request"},
        {ACE_CALLBACK_TYPE_ARCHIVE, 802, "Unknown request"},
        {ACE_CALLBACK_TYPE_ARCHIVEDFILE, 833, "Unknown request ! Try to continue ?"},
        {ACE_CALLBACK_TYPE_SPACE, 800, nullptr},
        {ACE_CALLBACK_TYPE_CRCCHECK, 800, nullptr},
    };
    for (const auto& c : cases) {
        host.boxes.clear();
        tACECallbackStruc r = Record(c.type, c.code, 0);
        EXPECT_EQ(pellora::AceRequestCallback(&r), ACE_CALLBACK_RETURN_CANCEL);
        if (c.box) {
            ASSERT_EQ(host.boxes.size(), 1u);
            EXPECT_EQ(host.boxes[0].text, QString::fromUtf8(c.box));
            EXPECT_EQ(host.boxes[0].buttons, unsigned(pellora::mbOK));
        } else {
            EXPECT_TRUE(host.boxes.empty());
        }
    }
}

// The volume is created empty beforehand, so the callback finds it without asking: it returns OK,
// sets the caption to the program name and volume path, and logs the path.
TEST_F(AceCallbacks, NextVolumeThatExistsChangesCaptionAndLogs) {
    QTemporaryDir dir;
    const QString volume = dir.path() + QStringLiteral("/set.c00");
    QFile f(volume);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The QByteArray must stay alive while archive.ArchiveName points into its bytes; a temporary
    // would leave the pointer dangling during the call.
    QByteArray name = volume.toUtf8();
    archive.ArchiveName = name.data();
    tACECallbackStruc r = Record(ACE_CALLBACK_TYPE_ARCHIVE, ACE_CALLBACK_REQUEST_CHANGEVOLUME, 3);
    EXPECT_EQ(pellora::AceRequestCallback(&r), ACE_CALLBACK_RETURN_OK);
    EXPECT_TRUE(host.boxes.empty());
    ASSERT_EQ(host.captions.size(), 1u);
    EXPECT_EQ(host.captions[0], QStringLiteral("Pellora v1.94  ") + volume);
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0], volume);
}

// Four ways the missing-volume question can end; each case removes the volume first so it always
// starts absent.
TEST_F(AceCallbacks, MissingNextVolumeAsksForTheDisk) {
    QTemporaryDir dir;
    const QString volume = dir.path() + QStringLiteral("/set.c01");
    const QByteArray name = volume.toUtf8();
    std::strcpy(archiveName, name.constData());
    const QString question =
        QStringLiteral("Next Volume file not found\n") + volume + QStringLiteral("\nPlease change Disk");
    const QString stopped = QStringLiteral("Next Volume file not found\n") + volume;
    struct Case {
        const char* what;
        int pressed;
        bool insertedDuringQuestion;
        int answer;
        std::vector<QString> boxes;  // the question, then the message that ends the run (if any)
    };
    const Case cases[] = {
        {"Cancel", 1, false, ACE_CALLBACK_RETURN_CANCEL, {question}},
        {"OK after the volume was put in place", 0, true, ACE_CALLBACK_RETURN_OK, {question}},
        // Looked at once more after OK: still missing ends the run instead of asking again.
        {"OK with the volume still missing", 0, false, ACE_CALLBACK_RETURN_CANCEL, {question, stopped}},
        {"closed without a button", -1, false, ACE_CALLBACK_RETURN_CANCEL, {question}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(volume);
        host.boxes.clear();
        host.log.clear();
        // The pressed button for the question: 0 is OK, 1 Cancel, -1 a window closed without a
        // button.
        host.boxAnswers = {c.pressed};
        // onBox runs while the question is open, letting the "inserted" case create the volume
        // between the question and the callback's second look for it.
        host.onBox = [&](const ShownBox& box) {
            if (c.insertedDuringQuestion && box.text == question) {
                QFile f(volume);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            }
        };
        tACECallbackStruc r = Record(ACE_CALLBACK_TYPE_ARCHIVE, ACE_CALLBACK_REQUEST_CHANGEVOLUME, 3);
        EXPECT_EQ(pellora::AceRequestCallback(&r), c.answer);
        // Asserted before boxes[0] is read, so a wrong count stops the case instead of indexing
        // past the end.
        ASSERT_EQ(host.boxes.size(), c.boxes.size());
        EXPECT_EQ(host.boxes[0].text, question);
        EXPECT_EQ(host.boxes[0].kind, pellora::mkConfirmation);
        EXPECT_EQ(host.boxes[0].buttons, unsigned(pellora::mbOKCancel));
        if (c.boxes.size() == 2) {
            EXPECT_EQ(host.boxes[1].text, stopped);
            EXPECT_EQ(host.boxes[1].kind, pellora::mkError);
            EXPECT_EQ(host.boxes[1].buttons, unsigned(pellora::mbOK));
            // Only the run-ending message is logged; the question itself never reaches the log.
            EXPECT_EQ(host.log, std::vector<QString>{stopped});
        } else {
            EXPECT_TRUE(host.log.empty());
        }
    }
    // The hook captures the loop's case and the local strings by reference, so it is cleared
    // before they go out of scope.
    host.onBox = nullptr;
}

// Pressing 0 (Yes) returns 0; 1 (No) returns 1 and logs a skip; 2 (All) returns 0 and sets
// OverwriteAll. ResetSession before each case clears OverwriteAll so every answer starts from a
// fresh session.
TEST_F(AceCallbacks, OverwriteQuestionYesNoAll) {
    struct Case {
        int pressed;
        int answer;
        bool overwriteAll;
        bool logsSkip;
    } cases[] = {{0, 0, false, false}, {1, 1, false, true}, {2, 0, true, false}};
    for (const auto& c : cases) {
        ResetSession();
        host.boxes.clear();
        host.log.clear();
        host.boxAnswers = {c.pressed};
        tACECallbackStruc r = Record(ACE_CALLBACK_TYPE_ARCHIVEDFILE, ACE_CALLBACK_REQUEST_OVERWRITE, 3);
        EXPECT_EQ(pellora::AceRequestCallback(&r), c.answer);
        EXPECT_EQ(AceState().OverwriteAll, c.overwriteAll);
        ASSERT_EQ(host.boxes.size(), 1u);
        // Only the start and the end of the question are fixed; the text between them is not
        // checked.
        EXPECT_TRUE(host.boxes[0].text.startsWith(QStringLiteral(
            " \"docs\\readme.txt\" already exists !\n\nOverwrite with:\n /nonexistent/readme.txt   0 Bytes  ")));
        EXPECT_TRUE(host.boxes[0].text.endsWith(QStringLiteral(" ?")));
        EXPECT_EQ(host.boxes[0].buttons, unsigned(pellora::mbYesNo | pellora::mbAll));
        EXPECT_EQ(host.log.size(), c.logsSkip ? 1u : 0u);
        if (c.logsSkip) EXPECT_EQ(host.log[0], QStringLiteral("Skip docs\\readme.txt"));
    }
    // After "All" the rest of the run is overwritten without asking.
    host.boxes.clear();
    // The last case pressed All and no reset followed, so OverwriteAll is still set and this
    // request returns 0 without a box.
    tACECallbackStruc r = Record(ACE_CALLBACK_TYPE_ARCHIVEDFILE, ACE_CALLBACK_REQUEST_OVERWRITE, 3);
    EXPECT_EQ(pellora::AceRequestCallback(&r), 0);
    EXPECT_TRUE(host.boxes.empty());
}

// The entered text is trimmed of surrounding spaces and handed to the library through
// global.DecryptPassword; the host counts each request.
TEST_F(AceCallbacks, PasswordRequestHandsTrimmedTextToTheLibrary) {
    host.passwords = {QStringLiteral("  secret  ")};
    tACECallbackStruc r = Record(ACE_CALLBACK_TYPE_ARCHIVEDFILE, ACE_CALLBACK_REQUEST_PASSWORD, 3);
    EXPECT_EQ(pellora::AceRequestCallback(&r), ACE_CALLBACK_RETURN_OK);
    ASSERT_NE(global.DecryptPassword, nullptr);
    EXPECT_STREQ(global.DecryptPassword, "secret");
    EXPECT_EQ(host.passwordRequests, 1);

    // A cancelled password window hands its empty text and answers 0, as a given one does.
    host.passwords.clear();
    // With no password queued the window gives empty text, and the callback still answers OK with
    // an empty string rather than cancelling.
    tACECallbackStruc cancelled = Record(ACE_CALLBACK_TYPE_ARCHIVEDFILE, ACE_CALLBACK_REQUEST_PASSWORD, 3);
    EXPECT_EQ(pellora::AceRequestCallback(&cancelled), ACE_CALLBACK_RETURN_OK);
    ASSERT_NE(global.DecryptPassword, nullptr);
    EXPECT_STREQ(global.DecryptPassword, "");

    // A request to overwrite a system file is accepted without any box.
    tACECallbackStruc r836 = Record(ACE_CALLBACK_TYPE_ARCHIVEDFILE, ACE_CALLBACK_REQUEST_OVERWRITESYSFILE, 3);
    EXPECT_EQ(pellora::AceRequestCallback(&r836), ACE_CALLBACK_RETURN_OK);
    EXPECT_TRUE(host.boxes.empty());
}

// During listing (operation 0) the start-of-archive state copies the locked, recovery-record and
// multi-volume flags into the session, resets the CRC error count (5 here) to 0, and adds the AV
// line and then each comment line, split at CR LF, to the contents.
TEST_F(AceCallbacks, StartOfArchiveSetsFlagsAndShowsAvAndComment) {
    archive.Flags = ACE_ARCHIVE_FLAG_LOCKED | ACE_ARCHIVE_FLAG_RECOVERYREC | ACE_ARCHIVE_FLAG_MULTIVOLUME |
                    ACE_ARCHIVE_FLAG_COMMENT;
    std::strcpy(comment, "first line\r\nsecond line");
    AceState().AceCrcErrors = 5;
    tACECallbackStruc r = Record(ACE_CALLBACK_TYPE_ARCHIVE, ACE_CALLBACK_STATE_STARTARCHIVE, 0);
    EXPECT_EQ(pellora::AceStateCallback(&r), 0);
    EXPECT_TRUE(AceState().Locked);
    EXPECT_TRUE(AceState().HasRecoveryRecords);
    EXPECT_TRUE(AceState().MultiVolume);
    EXPECT_EQ(AceState().AceCrcErrors, 0);
    ASSERT_EQ(host.contents.size(), 3u);
    EXPECT_EQ(host.contents[0], QStringLiteral("Archive AV signature : *UNREGISTERED VERSION*"));
    EXPECT_EQ(host.contents[1], QStringLiteral("first line"));
    EXPECT_EQ(host.contents[2], QStringLiteral("second line"));

    // Outside listing the flags and lines are left alone.
    ResetSession();
    host.contents.clear();
    // Operation 1 is not listing: the flags stay as ResetSession left them and nothing is added to
    // the contents.
    tACECallbackStruc t = Record(ACE_CALLBACK_TYPE_ARCHIVE, ACE_CALLBACK_STATE_STARTARCHIVE, 1);
    EXPECT_EQ(pellora::AceStateCallback(&t), 0);
    EXPECT_FALSE(AceState().Locked);
    EXPECT_TRUE(host.contents.empty());
}

// The stored name "docs\readme.txt" is split after its last backslash into name and folder. With
// Size 0 the ratio divides by 1 instead: 7 / 1 gives 700%. The packed size is added to TotalPacked
// and the password flag sets PasswordProtected.
TEST_F(AceCallbacks, ListingAddsRowsButNotFolders) {
    file.Size = 0;
    file.CompressedSize = 7;
    file.Time = 0x5A2B6C3D;
    file.Attributes = 0x20;
    file.Flags = ACE_FILE_FLAG_PASSWORD;
    tACECallbackStruc r = Record(ACE_CALLBACK_TYPE_ARCHIVEDFILE, ACE_CALLBACK_STATE_STARTFILE, 0);
    EXPECT_EQ(pellora::AceStateCallback(&r), 0);
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.rows[0].name, QStringLiteral("readme.txt"));
    EXPECT_EQ(host.rows[0].folder, QStringLiteral("docs\\"));
    EXPECT_EQ(host.rows[0].sizeText, QStringLiteral("0"));
    EXPECT_EQ(host.rows[0].ratioText, QStringLiteral("700%"));  // size 0 counts as 1
    EXPECT_EQ(host.rows[0].dosDateTime, 0x5A2B6C3Du);
    EXPECT_TRUE(AceState().PasswordProtected);
    EXPECT_EQ(AceState().TotalPacked, 7);

    // 0x10 is the DOS directory attribute: the same call now adds no row.
    file.Attributes = 0x10;
    EXPECT_EQ(pellora::AceStateCallback(&r), 0);
    EXPECT_EQ(host.rows.size(), 1u);
}

// In search mode "README.TXT" matches the file part of "docs\readme.txt" despite case; the
// callback sets CancelRequested, returns cancel, names the volume in an information box and adds
// no row.
TEST_F(AceCallbacks, SearchModeStopsAtTheNamedFile) {
    AceState().SearchMode = true;
    AceState().SearchName = QStringLiteral("README.TXT");
    AceState().SearchVolume = QStringLiteral("/data/set.ace");
    tACECallbackStruc r = Record(ACE_CALLBACK_TYPE_ARCHIVEDFILE, ACE_CALLBACK_STATE_STARTFILE, 0);
    EXPECT_EQ(pellora::AceStateCallback(&r), ACE_CALLBACK_RETURN_CANCEL);
    EXPECT_TRUE(AceState().CancelRequested);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, QStringLiteral("File found in archive /data/set.ace"));
    EXPECT_EQ(host.boxes[0].kind, pellora::mkInformation);
    EXPECT_TRUE(host.rows.empty());
}

// AceFilesLeft counts selected files not yet extracted. With 1 left the analyse start (operation
// 2) returns 0; the extract start (operation 3) lowers it to 0 and logs the file; at 0 the next
// analyse start returns cancel and shows "Skip" in the status.
TEST_F(AceCallbacks, AnalyseStopsOnceEverySelectedFileIsOut) {
    AceState().AceFilesLeft = 1;
    tACECallbackStruc extract = Record(ACE_CALLBACK_TYPE_ARCHIVEDFILE, ACE_CALLBACK_STATE_STARTFILE, 3);
    tACECallbackStruc analyse = Record(ACE_CALLBACK_TYPE_ARCHIVEDFILE, ACE_CALLBACK_STATE_STARTFILE, 2);
    EXPECT_EQ(pellora::AceStateCallback(&analyse), 0);
    EXPECT_EQ(pellora::AceStateCallback(&extract), 0);
    EXPECT_EQ(AceState().AceFilesLeft, 0);
    EXPECT_EQ(host.log.back(), QStringLiteral("Extracting docs\\readme.txt"));
    EXPECT_EQ(pellora::AceStateCallback(&analyse), ACE_CALLBACK_RETURN_CANCEL);
    EXPECT_EQ(host.status.back(), QStringLiteral("Skip docs\\readme.txt"));

    // "All files" (-1) only goes further down and never stops the scan.
    AceState().AceFilesLeft = -1;
    EXPECT_EQ(pellora::AceStateCallback(&extract), 0);
    EXPECT_EQ(pellora::AceStateCallback(&analyse), 0);
    EXPECT_EQ(AceState().AceFilesLeft, -2);
}

// During test (operation 1) a failed CRC is only counted and logged. During extract (operation 3)
// it asks as well: Yes (0) returns 0, No (1) returns 2, and both count, so the total is 1 + 2 = 3.
TEST_F(AceCallbacks, CrcErrorIsAskedDuringExtractAndCountedDuringTest) {
    crcOk = 0;
    tACECallbackStruc test = Record(ACE_CALLBACK_TYPE_CRCCHECK, ACE_CALLBACK_STATE_ENDCRCCHECK, 1);
    EXPECT_EQ(pellora::AceStateCallback(&test), 0);
    EXPECT_EQ(AceState().AceCrcErrors, 1);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(host.log.back(), QStringLiteral("CRC-Error"));

    for (int pressed : {0, 1}) {
        host.boxes.clear();
        host.boxAnswers = {pressed};
        tACECallbackStruc r = Record(ACE_CALLBACK_TYPE_CRCCHECK, ACE_CALLBACK_STATE_ENDCRCCHECK, 3);
        EXPECT_EQ(pellora::AceStateCallback(&r), pressed == 0 ? 0 : 2);
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, QStringLiteral("CRC-Error ! docs\\readme.txt\nContinue with next file ?"));
        EXPECT_EQ(host.boxes[0].kind, pellora::mkError);
        EXPECT_EQ(host.boxes[0].buttons, unsigned(pellora::mbYesNo));
    }
    EXPECT_EQ(AceState().AceCrcErrors, 3);

    // A matching CRC during extract asks nothing and returns 0.
    crcOk = 1;
    host.boxes.clear();
    tACECallbackStruc good = Record(ACE_CALLBACK_TYPE_CRCCHECK, ACE_CALLBACK_STATE_ENDCRCCHECK, 3);
    EXPECT_EQ(pellora::AceStateCallback(&good), 0);
    EXPECT_TRUE(host.boxes.empty());
}

// The processed size, larger than 32 bits, reaches the host unchanged, and events are processed so
// a cancel can arrive. A pending CancelRequested makes the next progress call return cancel and
// clears the flag, so the call after that returns 0 again.
TEST_F(AceCallbacks, ProgressMovesTheBarAndCancelWins) {
    progress.FileProcessedSize = 123456789012ll;
    tACECallbackStruc r = Record(ACE_CALLBACK_TYPE_PROGRESS, ACE_CALLBACK_STATE_PROGRESS, 3);
    EXPECT_EQ(pellora::AceStateCallback(&r), 0);
    EXPECT_EQ(host.progressPosition, 123456789012ll);
    EXPECT_GT(host.processEventsCalls, 0);

    AceState().CancelRequested = true;
    EXPECT_EQ(pellora::AceStateCallback(&r), ACE_CALLBACK_RETURN_CANCEL);
    EXPECT_FALSE(AceState().CancelRequested);
    EXPECT_EQ(pellora::AceStateCallback(&r), 0);
}

}  // namespace
