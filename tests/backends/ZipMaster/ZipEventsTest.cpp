/*
 * Tests the handlers that connect TZipMaster events to the lister host: messages, progress, CRC
 * errors, overwrite questions and the version box. Each test calls a handler with a
 * RecordingListerHost, which records output lines, status fields and message boxes and replays
 * scripted answers from host.ui.answers. A RecordingBar records the progress bar's maximum,
 * position and visibility. A ZipEventState carries flags such as StartupFinished, ZipSetInvalid
 * and OverwriteAll from one call to the next. The last overwrite test wires every handler through
 * ConnectZipMasterEvents and runs a real Extract, so the handlers are also checked in the order
 * the component calls them.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "RecordingBar.h"
#include "ZipLister.h"
#include "ZipMasterEvents.h"
#include "ZipTestSupport.h"
#include "support/RecordingListerHost.h"

using namespace pellora;
using namespace ziptest;
using pellora::test::RecordingListerHost;

namespace {

// Builds a date and time the way the overwrite question shows them: both in the short format of
// the default locale, joined by two spaces, so the expectation follows whatever locale the test
// runs under.
QString ShortDateTime(const QDateTime& when) {
    const QLocale locale;
    return locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral("  ") +
           locale.toString(when.time(), QLocale::ShortFormat);
}

}  // namespace

// Each row gives the code, the text, the Unattended flag, the expected box text (null for no box)
// and the expected ZipSetInvalid. The table shows that code 5 loses its box when unattended, that
// code 767 gets a box for "no match" but not for "no match for *.txt", and that the backup-set
// text sets ZipSetInvalid even with code 0.
TEST(ZipEvents, MessageLogsAndShowsByCode) {
    struct Case {
        int code;
        const char* message;
        bool unattended;
        const char* box;
        bool invalid;
    } cases[] = {
        {0, "just a note", false, nullptr, false},
        {-3, "negative", false, nullptr, false},
        {5, "Could not open the archive", false, "Error Msg: Could not open the archive  -  Code: 5", false},
        {5, "Could not open the archive", true, nullptr, false},
        {767, "no match for *.txt", false, nullptr, false},
        {767, "no match", false, "Error Msg: no match  -  Code: 767", false},
        {8323592, "Zip64 records", false, "This is a Zip64 archive. Pellora currently not support Zip64", false},
        {2, "This archive is not a valid Zip archive", false,
         "Error Msg: This archive is not a valid Zip archive  -  Code: 2", true},
        {0, "x: This is the first file in a backup set", false, nullptr, true},
    };
    // Host, state and component are created anew for each row, so no box, output line or flag
    // carries over into the next row.
    for (const Case& c : cases) {
        RecordingListerHost host;
        ZipEventState state;
        TZipMaster zip;
        zip.Unattended = c.unattended;
        ZipMasterMessage(host, state, zip, c.code, QString::fromUtf8(c.message));
        // Whatever the code, the message is expected in the log exactly once and unchanged.
        EXPECT_EQ(host.lastOutput, QStringList{QString::fromUtf8(c.message)}) << c.message;
        EXPECT_EQ(state.ZipSetInvalid, c.invalid) << c.message;
        if (c.box) {
            // ASSERT ends this row before boxes[0] is read when the box count is wrong.
            ASSERT_EQ(host.ui.boxes.size(), 1u) << c.message;
            EXPECT_EQ(host.ui.boxes[0].text, QString::fromUtf8(c.box));
        } else {
            EXPECT_TRUE(host.ui.boxes.empty()) << c.message;
        }
    }
}

// The first test logs with a default ZipEventState, so a default state counts as started; only
// clearing StartupFinished keeps a message out of the log.
TEST(ZipEvents, MessageBeforeStartupEndsIsNotLogged) {
    RecordingListerHost host;
    ZipEventState state;
    state.StartupFinished = false;
    TZipMaster zip;
    ZipMasterMessage(host, state, zip, 0, QStringLiteral("early"));
    EXPECT_TRUE(host.lastOutput.isEmpty());
}

TEST(ZipEvents, UnreadableSourceWarnsWithTheFileInProcess) {
    RecordingListerHost host;
    ZipEventState state;
    RecordingBar bar;
    TZipMaster zip;
    // The NewFile call must come first: it supplies the file in process that the later skip
    // message is matched against. The box names only the last path component, and it appears even
    // though the code is 0.
    ZipMasterProgress(host, state, bar, NewFile, 10, QStringLiteral("/home/u/docs/report.txt"));
    ZipMasterMessage(host, state, zip, 0,
                     QStringLiteral("Skipped: /home/u/docs/report.txt could not open for reading"));
    ASSERT_EQ(host.ui.boxes.size(), 1u);
    EXPECT_EQ(host.ui.boxes[0].text, QStringLiteral("Could not open file : report.txt"));
    EXPECT_EQ(host.ui.boxes[0].kind, mkWarning);
    EXPECT_EQ(host.ui.boxes[0].buttons, static_cast<unsigned>(mbOK));
}

// TotalSize2Process sets the bar to 10001 steps at position 1 and shows it. Each ProgressUpdate
// then adds bytes to the running total.
TEST(ZipEvents, ProgressDrivesStatusAndBar) {
    RecordingListerHost host;
    ZipEventState state;
    RecordingBar bar;
    ZipMasterProgress(host, state, bar, TotalSize2Process, 200, QString());
    EXPECT_EQ(bar.maximum, 10001);
    EXPECT_EQ(bar.position, 1);
    EXPECT_TRUE(bar.visible);
    // The path mixes a backslash and a slash, and only the part after the last separator of either
    // kind is expected in status field 1.
    ZipMasterProgress(host, state, bar, NewFile, 80, QStringLiteral("docs\\sub/a.txt"));
    EXPECT_EQ(host.status[1], QStringLiteral("a.txt"));
    // The expected positions fit 1 + done × 10000 / total. With a total of 200: 50 bytes gives
    // 2501, one more byte (51 in all) gives 2551, and 149 more (200 in all) gives the full 10001.
    struct Step {
        std::int64_t bytes;
        int position;
    } steps[] = {{50, 2501}, {1, 2551}, {149, 10001}};
    for (const Step& s : steps) {
        ZipMasterProgress(host, state, bar, ProgressUpdate, s.bytes, QString());
        EXPECT_EQ(bar.position, s.position);
    }
    // EndOfBatch is expected to hide the bar again.
    ZipMasterProgress(host, state, bar, EndOfBatch, 0, QString());
    EXPECT_FALSE(bar.visible);
    EXPECT_GE(host.processed, 3);
    // Huge totals do not overflow the position.
    ZipMasterProgress(host, state, bar, TotalSize2Process, std::int64_t(1) << 62, QString());
    // 2^62 times 10000 is beyond the signed 64-bit range, so this pair checks the position for
    // totals near the top of that range.
    ZipMasterProgress(host, state, bar, ProgressUpdate, (std::int64_t(1) << 62) - 1, QString());
    EXPECT_EQ(bar.position, 10001);
}

// With ExtrTest set, only an information box is expected and doExtract ends false. Otherwise an
// error box asks the question: answer 0 sets doExtract true and answer 1 sets it false. Either way
// the log gets the name with "CRC-Error" and then " !" as two separate lines.
TEST(ZipEvents, CrcErrorWhileTestingAndWhileExtracting) {
    struct Case {
        unsigned options;
        int answer;
        bool doExtract;
        const char* box;
        int kind;
    } cases[] = {
        {ExtrTest, 0, false, "docs/a.txt  CRC-Error !", mkInformation},
        {0, 0, true, "docs/a.txt  has CRC error ! Extract this file ?", mkError},
        {0, 1, false, "docs/a.txt  has CRC error ! Extract this file ?", mkError},
    };
    for (const Case& c : cases) {
        RecordingListerHost host;
        // The host hands out the scripted answers in order, one per question box.
        host.ui.answers = {c.answer};
        TZipMaster zip;
        zip.ExtrOptions = c.options;
        // doExtract starts as the opposite of the expected result, so the check proves that the
        // handler wrote it.
        bool doExtract = !c.doExtract;
        ZipMasterCRC32Error(host, zip, QStringLiteral("docs/a.txt"), doExtract);
        EXPECT_EQ(doExtract, c.doExtract);
        ASSERT_EQ(host.ui.boxes.size(), 1u);
        EXPECT_EQ(host.ui.boxes[0].text, QString::fromUtf8(c.box));
        EXPECT_EQ(host.ui.boxes[0].kind, c.kind);
        ASSERT_EQ(host.lastOutput.size(), 2);
        EXPECT_EQ(host.lastOutput[0], QStringLiteral("docs/a.txt  CRC-Error"));
        EXPECT_EQ(host.lastOutput[1], QStringLiteral(" !"));
    }
}

// A real archive holds one.txt (8 bytes, "new one!"), and an older 3-byte file with the same name
// waits in out/. The question must show both sizes and both dates, the archive's date taken from
// the entry's DOS date and time.
TEST(ZipEvents, OverwriteQuestionTextAndAnswers) {
    QTemporaryDir tmp;
    const QString archive = tmp.filePath(QStringLiteral("a.zip"));
    WriteFile(tmp.filePath(QStringLiteral("src/one.txt")), QByteArray("new one!"));
    ASSERT_EQ(RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), archive, QStringLiteral("one.txt")},
                      tmp.filePath(QStringLiteral("src")))
                  .exitCode,
              0);
    const QString existing = tmp.filePath(QStringLiteral("out/one.txt"));
    WriteFile(existing, QByteArray("old"));
    TZipMaster zip;
    zip.SetZipFileName(archive);
    // The question quotes the existing file with its size and local date, then the archive entry
    // by name with its size and date, separated by CRLF pairs.
    const QString expected =
        QStringLiteral("\"") + existing + QStringLiteral("   3 Bytes  ") +
        ShortDateTime(QFileInfo(existing).lastModified()) +
        QStringLiteral("\"  already exists !\r\n\r\nOverwrite with:\r\n\"one.txt   8 Bytes  ") +
        ShortDateTime(QDateTime::fromSecsSinceEpoch(DosDateTimeToUnix(zip.DirEntry(0).DosDateTime))) +
        QStringLiteral("\" ?");

    struct Case {
        int answer;
        bool overwrite;
        bool all;
    } cases[] = {{0, true, false}, {1, false, false}, {2, true, true}};
    // Answer 0 overwrites, answer 1 keeps the file, and answer 2 overwrites and also sets
    // OverwriteAll for the rest of the extraction.
    for (const Case& c : cases) {
        RecordingListerHost host;
        ZipEventState state;
        host.ui.answers = {c.answer};
        // Set to the opposite of the expected answer, so the check proves the handler assigned it.
        bool doOverwrite = !c.overwrite;
        ZipMasterExtractOverwrite(host, state, zip, existing, 0, doOverwrite);
        EXPECT_EQ(doOverwrite, c.overwrite);
        EXPECT_EQ(state.OverwriteAll, c.all);
        ASSERT_EQ(host.ui.boxes.size(), 1u);
        EXPECT_EQ(host.ui.boxes[0].text, expected);
        EXPECT_EQ(host.ui.boxes[0].kind, mkConfirmation);
        EXPECT_EQ(host.ui.boxes[0].buttons, static_cast<unsigned>(mbYesNo | mbAll));
    }
    // A broken index leaves the choice to the component.
    RecordingListerHost host;
    ZipEventState state;
    bool doOverwrite = false;
    // The archive has one entry, so index 7 is out of range. doOverwrite stays false and the only
    // box carries the exception text.
    ZipMasterExtractOverwrite(host, state, zip, existing, 7, doOverwrite);
    EXPECT_FALSE(doOverwrite);
    ASSERT_EQ(host.ui.boxes.size(), 1u);
    EXPECT_EQ(host.ui.boxes[0].text, QStringLiteral("Exception #000001 - Contact the Author"));
}

// "All" once overwrites every later file of the same extraction without asking.
TEST(ZipEvents, AllAnswerCoversTheRestOfTheExtraction) {
    // Three archived files meet three older files in out/, and the questions are answered through
    // the connected handlers during a real Extract.
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    for (const char* name : {"1.txt", "2.txt", "3.txt"})
        WriteFile(src + QLatin1Char('/') + QLatin1String(name), QByteArray("new"));
    const QString archive = tmp.filePath(QStringLiteral("a.zip"));
    ASSERT_EQ(RunTool(QStringLiteral("zip"),
                      {QStringLiteral("-q"), archive, QStringLiteral("1.txt"), QStringLiteral("2.txt"),
                       QStringLiteral("3.txt")},
                      src)
                  .exitCode,
              0);
    const QString out = tmp.filePath(QStringLiteral("out"));
    for (const char* name : {"1.txt", "2.txt", "3.txt"})
        WriteFile(out + QLatin1Char('/') + QLatin1String(name), QByteArray("old"));

    RecordingListerHost host;
    ZipEventState state;
    RecordingBar bar;
    TZipMaster zip;
    // The handlers share this host, state and bar, so the OverwriteAll flag set by the second
    // answer is still seen when the third file comes up.
    ConnectZipMasterEvents(zip, host, state, bar);
    zip.SetZipFileName(archive);
    zip.ExtrBaseDir = out;
    host.ui.answers = {1, 2};  // No for the first file, All for the second
    zip.Extract();
    // Only two boxes: the third file is overwritten without a question.
    EXPECT_EQ(host.ui.boxes.size(), 2u);
    EXPECT_EQ(ReadFile(out + QStringLiteral("/1.txt")), QByteArray("old"));
    EXPECT_EQ(ReadFile(out + QStringLiteral("/2.txt")), QByteArray("new"));
    EXPECT_EQ(ReadFile(out + QStringLiteral("/3.txt")), QByteArray("new"));
    EXPECT_FALSE(bar.visible);
    // After the extraction the bar is hidden again but was left at its full position.
    EXPECT_EQ(bar.position, 10001);
}

// The menu handler's box is expected to show both library versions on two lines.
TEST(ZipEvents, ZipDllVersionInfo) {
    RecordingListerHost host;
    menuzipdllversionClick(host);
    ASSERT_EQ(host.ui.boxes.size(), 1u);
    EXPECT_EQ(host.ui.boxes[0].text, QStringLiteral("UnZip Dll version: 173\n     Zip Dll version: 173"));
}
