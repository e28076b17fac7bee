// The non-visual output capture core: OEM mapping, line assembly, recognisers, progress, status,
// completion handler, last-output log; with a scripted window and with real child processes.
#include "ConsoleCapture.h"
#include "RunnerTestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <random>

using namespace pellora;
using namespace runner_test;

namespace pellora {
// Google Test finds PrintTo through argument-dependent lookup, so it must sit in namespace
// pellora. A failed comparison of ConsoleLines then prints the lines joined by '|' inside
// brackets.
void PrintTo(const ConsoleLines& lines, std::ostream* os) { *os << "[" << lines.join(u'|').toStdString() << "]"; }
}  // namespace pellora

namespace {

// A scripted main window: records every call in order.
class ScriptedHost : public ConsoleCaptureHost {
public:
    // The capture asks for this kind before deciding which recognisers, progress rules and status
    // rules apply. Each test sets it before feeding any bytes.
    TArchiveKind kind = akZip;
    bool recovery = false;
    bool sevenZipTest = false;
    // Every callback appends one prefixed entry here in call order, so tests can check sequences
    // such as "window", "redirect-cleared", "redirect-hidden" rather than just final values.
    QStringList calls;
    QStringList boxes;
    QStringList statuses;
    // Mirrors the bar: SetProgressPosition overwrites it and AdvanceProgress adds to it. A preset
    // of -1 therefore survives only if neither is called.
    int progress = 0;
    int pumps = 0;
    int windows = 0;
    ConsoleLines logAtWindow;  // the last-output log when its window was shown
    // Set after the capture exists, because the capture needs the host at construction. While it
    // stays null, ShowLastOutputWindow records no snapshot.
    const ConsoleCapture* capture = nullptr;

    TArchiveKind CurrentArchiveKind() const override { return kind; }
    bool HasRecoveryRecords() const override { return recovery; }
    bool SevenZipTestRunning() const override { return sevenZipTest; }
    // Any box that is not an information box with only an OK button fails the test at once.
    // Returning 0 serves as the pressed-button result.
    int ShowMessageBox(const QString& text, int boxKind, unsigned buttons) override {
        EXPECT_EQ(boxKind, kInformation);
        EXPECT_EQ(buttons, kButtonsOK);
        boxes << text;
        calls << QStringLiteral("box:") + text;
        return 0;
    }
    void SetStatusText(const QString& text) override {
        statuses << text;
        calls << QStringLiteral("status:") + text;
    }
    void SetProgressPosition(int position) override {
        progress = position;
        calls << QStringLiteral("pos:%1").arg(position);
    }
    void AdvanceProgress(int delta) override {
        progress += delta;
        calls << QStringLiteral("adv:%1").arg(delta);
    }
    void RedirectLinesCleared() override { calls << QStringLiteral("redirect-cleared"); }
    void SetRedirectListVisible(bool visible) override {
        calls << (visible ? QStringLiteral("redirect-shown") : QStringLiteral("redirect-hidden"));
    }
    // The log is copied at the moment the window appears because completion clears the redirect
    // lines right afterwards. The later state would not show what the window displayed.
    void ShowLastOutputWindow() override {
        ++windows;
        if (capture) logAtWindow = capture->LastOutput();
        calls << QStringLiteral("window");
    }
    void ProcessEvents() override {
        ++pumps;
        calls << QStringLiteral("pump");
    }
};

// The capture is built from references to runner and host. Both are declared above it so they are
// constructed first and destroyed last.
struct Fixture {
    TRunProcess runner;
    ScriptedHost host;
    ConsoleCapture capture{runner, host};
    Fixture() { host.capture = &capture; }

    // Hands the whole chunk to the bulk entry point. FeedBytewise below uses the per-byte entry
    // point, and several tests require the two to give identical results.
    void Feed(const QByteArray& bytes) {
        capture.OutputBytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    void FeedBytewise(const QByteArray& bytes) {
        for (char c : bytes) capture.OutputByte(c);
    }
};

QString L1(const char* s) { return QString::fromLatin1(s); }

}  // namespace

// ---- OEM mapping ------------------------------------------------------------------------------

TEST(RunnerCaptureOem, MappingTableIsExact) {
    // Checks all 256 byte values. Eight listed values (including backspace and tab) become a
    // blank, seven are moved to other code points, and every other byte maps to itself.
    for (int b = 0; b < 256; ++b) {
        int expected = b;
        switch (b) {
            case 0x08:
            case 0x09:
            case 0xBA:
            case 0xBB:
            case 0xBC:
            case 0xC8:
            case 0xC9:
            case 0xCD:
                expected = 0x20;
                break;
            case 0x81:
                expected = 0xFC;
                break;
            case 0x84:
                expected = 0xE4;
                break;
            case 0x8E:
                expected = 0xC4;
                break;
            case 0x94:
                expected = 0xF6;
                break;
            case 0x99:
                expected = 0xD6;
                break;
            case 0x9A:
                expected = 0xDC;
                break;
            case 0xE1:
                expected = 0xDF;
                break;
            default:
                break;
        }
        // The streamed byte number identifies which of the 256 entries differs when one mapping is
        // wrong.
        EXPECT_EQ(MapOemByte(static_cast<std::uint8_t>(b)), expected) << "byte " << b;
    }
}

TEST(RunnerCaptureOem, OemUmlautsAreShownInTheLog) {
    Fixture f;
    // Trace: 0x81 and the five letters after the blank become the umlauts shown, tab becomes one
    // blank, 0xBA and 0xCD become two trailing blanks, and CR LF ends the line. Complete adds the
    // empty unterminated rest as a second log entry.
    f.Feed(QByteArray("n\x81 \x84\x8E\x94\x99\x9A\xE1.txt\ttab\xBA\xCD\r\n"));
    f.capture.Complete();
    EXPECT_EQ(f.capture.LastOutput(), (QStringList{QStringLiteral("nü äÄöÖÜß.txt tab  "), QString()}));
    EXPECT_EQ(f.capture.RedirectLines().first(), QStringLiteral("nü äÄöÖÜß.txt tab  "));
}

TEST(RunnerCaptureOem, ConsoleLineHoldsTheMappedBytes) {
    Fixture f;
    f.Feed(QByteArray("a\x81\x09"));
    // Before a line end the bytes stay in ConsoleLine already mapped (0x81 to 0xFC, tab to 0x20).
    // ConsoleLineText decodes that same buffer.
    EXPECT_EQ(f.capture.ConsoleLine(), QByteArray("a\xFC "));
    EXPECT_EQ(f.capture.ConsoleLineText(), QStringLiteral("aü "));
}

TEST(RunnerCaptureOem, Utf8OutputIsDecodedAsUtf8AndOtherBytesAsWindows1252) {
    Fixture f;
    f.Feed(
        QByteArray("Gr\xC3\xBC\xC3\x9F"
                   "e\tx\n"));               // UTF-8 "Grüße" and a tab
    // Each line is decoded on its own. This one is not valid UTF-8, so its bytes are OEM-mapped
    // and then read as Windows-1252, which yields the expected second string, while the first line
    // decodes as UTF-8 with its tab still turned into a blank.
    f.Feed(QByteArray("\x80 \x93q\x94\n"));  // not UTF-8: mapped, then Windows-1252
    EXPECT_EQ(f.capture.RedirectLines(), (QStringList{QStringLiteral("Grüße x"), QStringLiteral("€ “qö")}));
}

// ---- Line assembly ----------------------------------------------------------------------------

TEST(RunnerCaptureLines, CrLfGivesOneLineAndCrIsDropped) {
    Fixture f;
    // Trace: a lone CR inside "th\rree" is dropped rather than ending the line, giving "three".
    // "\n\n" yields an empty entry, and "last" has no line end, so it waits in ConsoleLine until
    // Complete moves it into the log.
    f.Feed(QByteArray("one\r\ntwo\nth\rree\r\n\nlast"));
    EXPECT_EQ(f.capture.RedirectLines(), (QStringList{L1("one"), L1("two"), L1("three"), QString()}));
    EXPECT_EQ(f.capture.ConsoleLine(), QByteArray("last"));
    f.capture.Complete();
    EXPECT_EQ(f.capture.LastOutput(), (QStringList{L1("one"), L1("two"), L1("three"), QString(), L1("last")}));
}

// Builds 300 lines mixing CR LF and LF, percent readings followed by backspaces, OEM bytes and
// periodic "No errors" lines. Line assembly, recognisers, status and progress are all exercised by
// one text.
TEST(RunnerCaptureLines, AnySplittingOfTheBytesGivesTheSameResult) {
    QByteArray text;
    for (int i = 0; i < 300; ++i) {
        text += "Adding    C:\\dir\\file" + QByteArray::number(i) + ".txt";
        if (i % 7 == 0) text += "  12%\b\b\b\b 57%";
        if (i % 11 == 0) text += " \x81\x84";
        text += (i % 3 == 0) ? "\r\n" : "\n";
        if (i % 50 == 0) text += "No errors\n";
    }
    text += "tail";
    for (TArchiveKind kind : {akZip, akJar, akRar}) {
        for (bool tracking : {false, true}) {
            Fixture whole;
            whole.host.kind = kind;
            whole.capture.ProgressTracking = tracking;
            // The reference run goes one byte at a time. Each split run cuts the same text into
            // chunks of 1 to 1500 bytes from a fixed seed, so any mismatch reproduces exactly.
            whole.FeedBytewise(text);
            std::mt19937 rng(42);
            for (int round = 0; round < 3; ++round) {
                Fixture split;
                split.host.kind = kind;
                split.capture.ProgressTracking = tracking;
                qsizetype pos = 0;
                while (pos < text.size()) {
                    const qsizetype n = std::min<qsizetype>(text.size() - pos, 1 + rng() % 1500);
                    split.Feed(text.mid(pos, n));
                    pos += n;
                }
                EXPECT_EQ(split.capture.RedirectLines(), whole.capture.RedirectLines());
                EXPECT_EQ(split.capture.ConsoleLine(), whole.capture.ConsoleLine());
                EXPECT_EQ(split.host.boxes, whole.host.boxes);
                EXPECT_EQ(split.host.statuses, whole.host.statuses);
                // Both captures flush before the bars are compared, so any progress the capture
                // still holds reaches the host in both runs.
                split.capture.FlushProgress();
                whole.capture.FlushProgress();
                EXPECT_EQ(split.host.progress, whole.host.progress);
                // The "No errors" lines in the text set this flag (see the recogniser table), so
                // the split and byte-wise runs must agree on it too.
                EXPECT_EQ(split.capture.OutputErrorSeen, whole.capture.OutputErrorSeen);
            }
        }
    }
}

// The observer hears every completed line as the log keeps it (UTF-8 decoded, OEM bytes mapped,
// CR dropped, blanks for tabs), in order, however the bytes arrive, and never the unterminated
// rest; tracked (byte by byte) and untracked runs alike.
TEST(RunnerCaptureLines, LineObserverHearsEachCompletedLineAsTheLogKeepsIt) {
    // The text covers CR LF, a UTF-8 line with a tab, a non-UTF-8 line, an empty line, a plain
    // line and an unterminated "rest" that must stay unheard until completion.
    const QByteArray text("one\r\nGr\xC3\xBC\xC3\x9F"
                          "e\tx\n\x80 \x93q\x94\n\nplain line\nrest");
    for (bool tracking : {false, true}) {
        // Chunk sizes 1 and 3 split the two-byte UTF-8 sequences at different offsets, while 1000
        // delivers everything at once.
        for (int chunk : {1, 3, 1000}) {
            SCOPED_TRACE(testing::Message() << "tracking " << tracking << ", chunk " << chunk);
            Fixture f;
            f.host.kind = akSevenZip;
            f.capture.ProgressTracking = tracking;
            QStringList heard;
            // The observer receives a view of UTF-8 bytes and decodes it during the call itself,
            // keeping nothing that refers to the view.
            f.capture.LineObserver = [&heard](QByteArrayView utf8) { heard << QString::fromUtf8(utf8); };
            for (qsizetype at = 0; at < text.size(); at += chunk) f.Feed(text.mid(at, chunk));
            EXPECT_EQ(heard, (QStringList{L1("one"), QStringLiteral("Grüße x"), QStringLiteral("€ “qö"), QString(),
                                          L1("plain line")}));
            f.capture.Complete();
            QStringList log = f.capture.LastOutput().toStringList();
            ASSERT_FALSE(log.isEmpty());
            // After Complete the unterminated rest is the final log entry but was never reported.
            // Removing it must leave exactly the heard list, in the same order.
            EXPECT_EQ(log.takeLast(), L1("rest"));
            EXPECT_EQ(heard, log);
        }
    }
}

TEST(RunnerCaptureLines, LastLineOfTheList) {
    // On an empty list lastUtf8 yields an empty view rather than failing.
    ConsoleLines lines;
    EXPECT_TRUE(lines.lastUtf8().isEmpty());
    lines.appendUtf8("first");
    EXPECT_EQ(lines.lastUtf8(), QByteArrayView("first"));
    // Across the first chunk's end the last line lives in a later chunk.
    const QByteArray big(70 * 1024, 'x');
    lines.appendUtf8(big);
    lines.append(QStringLiteral("Grüße"));
    EXPECT_EQ(lines.lastUtf8(), QStringLiteral("Grüße").toUtf8());
    // Index 1 is the 70 KiB line, because "first" sits at index 0. It must come back byte for
    // byte.
    EXPECT_EQ(lines.utf8At(1), QByteArrayView(big));
}

// ---- Recognisers: a table of lines -> flags and boxes -----------------------------------------

TEST(RunnerCaptureRecognisers, TableOfLinesToFlagsAndBoxes) {
    // Each row gives an archive kind, the two host flags and one line, which is fed with CR LF. It
    // then lists the boxes, CrcErrorSeen and OutputErrorSeen expected afterwards.
    struct Row {
        TArchiveKind kind;
        const char* line;
        bool recovery;
        bool sevenZipTest;
        QStringList boxes;
        bool crc;
        bool error;
    };
    // The same text behaves differently by kind: "2 damaged file(s)" boxes for JAR but not ZIP.
    // The recovery flag picks the second JAR box, and 7-Zip's "Everything is Ok" boxes only while
    // a 7-Zip test runs. Rows such as "terror", "errors: none" and "No errors" pin down exactly
    // which spellings of error count.
    const Row rows[] = {
        {akJar,
         "  2 damaged file(s) found",
         false,
         false,
         {L1("CRC-Error! Trying to skip !"), L1("Try to repair archive")},
         true,
         false},
        {akJar,
         "2 damaged file(s)",
         true,
         false,
         {L1("CRC-Error! Trying to skip !"), L1("Try to extract with recovery records or recover header")},
         true,
         false},
        {akJar,
         "Damaged JAR-SECURED envelope",
         false,
         false,
         {L1("MESSAGE : Damaged JAR-SECURED envelope")},
         false,
         true},
        {akZip, "2 damaged file(s)", false, false, {}, false, false},
        {akAce,
         "CRC-check error a.txt",
         false,
         false,
         {L1("CRC-Error! Archive damaged or Password required"), L1("Message : CRC-check error a.txt")},
         true,
         true},
        {akAce, "CRC-checkerror", false, false, {}, false, false},
        {akRar, "rsx not found", false, false, {L1("MESSAGE : rsx not found")}, false, true},
        {akJar, "rsx not found", false, false, {}, false, false},
        {akRkive, "a.txt fails CRC check", false, false, {}, true, false},
        {akRar, "a.txt fails CRC check", false, false, {}, false, false},
        {akSevenZip, "Everything is Ok", false, false, {}, false, false},
        {akSevenZip, "Everything is Ok", false, true, {L1("Message : Everything is Ok")}, false, false},
        {akZip, "Everything is Ok", false, false, {L1("Message : Everything is Ok")}, false, false},
        {akJar, "Everything is fine", false, false, {L1("Message : Everything is fine")}, false, false},
        {akZip, "Everythingis Ok", false, false, {}, false, false},
        {akZip, "No errors", false, false, {L1("Message : No errors")}, false, true},
        {akZip, "errors: none", false, false, {}, false, false},
        {akZip, "terror", false, false, {}, false, false},
        {akZip, "ERRO rror RROR eRROR Erro r", false, false, {}, false, false},  // pieces, never a word
        {akZip, "x.rror Errorless", false, false, {L1("Message : x.rror Errorless")}, false, true},
        {akZip, "ERROR: bad", false, false, {L1("Message : ERROR: bad")}, false, true},
        {akZip, "Fatal Error here", false, false, {L1("Message : Fatal Error here")}, false, true},
        {akZip, "x ERROR", false, false, {L1("Message : x ERROR")}, false, true},
        {akZip,
         "CRC error in a.txt",
         false,
         false,
         {L1("Message : CRC error in a.txt"), L1("CRC-Error MESSAGE : CRC error in a.txt")},
         true,
         true},
        {akZip, "CRC errata", false, false, {L1("CRC-Error MESSAGE : CRC errata")}, true, false},
        {akRar, "Testing a.txt   OK", false, false, {}, false, false},
        {akNone, "plain line", false, false, {}, false, false},
    };
    // A fresh Fixture per row keeps flags and boxes from one row out of the next.
    for (const Row& r : rows) {
        Fixture f;
        f.host.kind = r.kind;
        f.host.recovery = r.recovery;
        f.host.sevenZipTest = r.sevenZipTest;
        f.Feed(QByteArray(r.line) + "\r\n");
        EXPECT_EQ(f.host.boxes, r.boxes) << r.line << " kind " << int(r.kind);
        EXPECT_EQ(f.capture.CrcErrorSeen, r.crc) << r.line;
        EXPECT_EQ(f.capture.OutputErrorSeen, r.error) << r.line;
    }
}

TEST(RunnerCaptureRecognisers, TextsComeFromTheLanguageTable) {
    struct TranslatingHost : ScriptedHost {
        // Every looked-up text is tagged with its section and key. The expected boxes then show
        // which table entries each message uses and that the first box joins two of them.
        QString Text(const char* section, const char* key, const char* english) override {
            return QStringLiteral("[%1/%2]").arg(QLatin1StringView(section), QLatin1StringView(key)) +
                   QLatin1StringView(english);
        }
    };
    TRunProcess runner;
    TranslatingHost host;
    host.kind = akJar;
    ConsoleCapture capture(runner, host);
    const QByteArray line("1 damaged file(s)\n");
    capture.OutputBytes(line.constData(), static_cast<std::size_t>(line.size()));
    EXPECT_EQ(host.boxes, (QStringList{L1("[Mainmessages/07]CRC-Error! [Mainmessages/48]Trying to skip !"),
                                       L1("[Mainmessages/29]Try to repair archive")}));
}

TEST(RunnerCaptureRecognisers, JarDamageShowsTwoBoxesAndTheLastOutputWindowAtTheEnd) {
    Fixture f;
    f.host.kind = akJar;
    // Trace: the damage line raises two boxes during feeding. Complete then shows the window once
    // with all three lines plus the empty rest, clears the redirect lines, hides the list and
    // resets CrcErrorSeen.
    f.Feed("Extracting a\r\n1 damaged file(s)\r\nDone\r\n");
    EXPECT_EQ(f.host.boxes.size(), 2);
    f.capture.Complete();
    EXPECT_EQ(f.host.windows, 1);
    EXPECT_EQ(f.host.logAtWindow, (QStringList{L1("Extracting a"), L1("1 damaged file(s)"), L1("Done"), QString()}));
    EXPECT_TRUE(f.capture.RedirectLines().isEmpty());  // cleared when the window is closed
    EXPECT_FALSE(f.capture.CrcErrorSeen);
    EXPECT_EQ(f.host.calls.mid(f.host.calls.indexOf(L1("window"))),
              (QStringList{L1("window"), L1("redirect-cleared"), L1("redirect-hidden")}));
}

// ---- Progress and status ----------------------------------------------------------------------

TEST(RunnerCaptureProgress, EveryLineAdvancesTheBarExceptForRar) {
    // Three lines add one each for ZIP and JAR. RAR moves its bar only from percent readings, so
    // three plain lines leave it at 0.
    for (TArchiveKind kind : {akZip, akJar, akRar}) {
        Fixture f;
        f.host.kind = kind;
        f.Feed("a\nb\r\nc\n");
        f.capture.Complete();
        EXPECT_EQ(f.host.progress, kind == akRar ? 0 : 3) << int(kind);
    }
}

TEST(RunnerCaptureProgress, RarPercentMovesTheBar) {
    struct Row {
        const char* bytes;
        int position;
    };
    // Only the two characters before '%' are read. "  5%" gives 5, "x 07%" gives 7 and "100%"
    // gives 0 from "00". "ab%", "4 %" and a bare "%" leave the preset -1 untouched.
    const Row rows[] = {
        {"Adding  a.txt   42%", 42},
        {"  5%", 5},
        {"7%", 7},
        {"x 07%", 7},
        {"ab%", -1},
        {"4 %", -1},
        {"%", -1},
        {"100%", 0},  // the two characters before "%"
    };
    for (const Row& r : rows) {
        Fixture f;
        f.host.kind = akRar;
        f.capture.ProgressTracking = true;
        // The bar is preset to -1 so that "never set" can be told apart from a reading of 0.
        f.host.progress = -1;
        f.FeedBytewise(r.bytes);
        EXPECT_EQ(f.host.progress, r.position) << r.bytes;
    }
    Fixture off;  // only while ProgressTracking is set
    off.host.kind = akRar;
    off.host.progress = -1;
    off.Feed("42%");
    EXPECT_EQ(off.host.progress, -1);
}

TEST(RunnerCaptureProgress, StatusShowsTheFileInProcessAndGrowsWithEachByte) {
    Fixture f;
    f.host.kind = akJar;
    f.capture.ProgressTracking = true;
    f.FeedBytewise("Adding    C:\\x\\a.txt");
    // Trace: the status is the text after the last backslash. The first report is "a." and each
    // further byte adds one character, so "a.txt" produces four reports.
    EXPECT_EQ(f.host.statuses, (QStringList{L1("a."), L1("a.t"), L1("a.tx"), L1("a.txt")}));
    f.FeedBytewise("\r\nExtracting C:\\x\\b.txt\r\nProcessing /home/u/c.dat\n");
    // Only four new reports follow, all for c.dat: the "Extracting" line adds none, and the
    // forward-slash path of the "Processing" line is cut the same way.
    EXPECT_EQ(f.host.statuses.mid(4), (QStringList{L1("c."), L1("c.d"), L1("c.da"), L1("c.dat")}));
}

TEST(RunnerCaptureProgress, StatusOnlyForTrackedDirectKinds) {
    // Even with tracking on, ZIP, Rkive and HKI report no status, and JAR without tracking reports
    // none either.
    for (TArchiveKind kind : {akZip, akRkive, akHki}) {
        Fixture f;
        f.host.kind = kind;
        f.capture.ProgressTracking = true;
        f.FeedBytewise("Adding    C:\\x\\a.txt\n");
        EXPECT_TRUE(f.host.statuses.isEmpty()) << int(kind);
    }
    Fixture notTracking;
    notTracking.host.kind = akJar;
    notTracking.FeedBytewise("Adding    C:\\x\\a.txt\n");
    EXPECT_TRUE(notTracking.host.statuses.isEmpty());
}

TEST(RunnerCaptureProgress, RarStatusFromTheNinthCharacterAndNotOnPercentLines) {
    Fixture f;
    f.host.kind = akRar;
    f.capture.ProgressTracking = true;
    f.FeedBytewise("Adding    a.txt");
    // RAR status starts at the ninth character: "Adding" plus four blanks leaves "  a.txt", with
    // no path separator to cut at.
    EXPECT_EQ(f.host.statuses.last(), L1("  a.txt"));
    f.FeedBytewise("\nAdding    /x/y/b.bin   12%\b\b\b\b");
    EXPECT_EQ(f.host.progress, 12);
    // "% " (the backspaces are mapped to blanks) stops the status updates of this line.
    const QString lastBefore = f.host.statuses.last();
    f.FeedBytewise("more.txt");
    EXPECT_EQ(f.host.statuses.last(), lastBefore);
    // On the second line the text from the ninth character is cut after the last '/', and the last
    // report comes at '%'. The first backspace then becomes a blank, forming "% ", which halts
    // status for the rest of the line.
    EXPECT_EQ(lastBefore, L1("b.bin   12%"));
}

TEST(RunnerCaptureProgress, ComponentProgressStepAddsFive) {
    Fixture f;
    // Each ProgressStep advances the bar by five, so two steps give 10, and steps may also pump
    // pending window events.
    f.capture.ProgressStep();
    f.capture.ProgressStep();
    EXPECT_EQ(f.host.progress, 10);
    EXPECT_GE(f.host.pumps, 1);  // pending window messages processed (time-sliced)
}

// ---- Completion handler -----------------------------------------------------------------------

TEST(RunnerCaptureCompletion, ARunThatPrintsNothingStillClearsTheLogAndHidesTheList) {
    // Even with no output, Complete replaces the old log with a single empty entry for the empty
    // rest. It also ends by hiding the list, and without an error no window appears.
    Fixture f;
    f.capture.AddLastOutputLine(L1("old line"));
    f.capture.Complete();
    EXPECT_EQ(f.capture.LastOutput(), QStringList{QString()});
    EXPECT_EQ(f.host.calls.last(), L1("redirect-hidden"));
    EXPECT_EQ(f.host.windows, 0);
}

TEST(RunnerCaptureCompletion, RarErrorInTheUnterminatedLastLine) {
    Fixture f;
    f.host.kind = akRar;
    // For RAR the unterminated last line is checked only at completion. Nothing is flagged while
    // feeding; Complete raises the box, sets the flag and shows the window, while JAR skips this
    // check.
    f.Feed("Adding a\nERROR: disk full");
    EXPECT_FALSE(f.capture.OutputErrorSeen);
    f.capture.Complete();
    EXPECT_EQ(f.host.boxes, QStringList{L1("MESSAGE : ERROR: disk full")});
    EXPECT_TRUE(f.capture.OutputErrorSeen);
    EXPECT_EQ(f.host.windows, 1);

    Fixture other;  // other kinds: nothing
    other.host.kind = akJar;
    other.Feed("ERROR: disk full");
    other.capture.Complete();
    EXPECT_TRUE(other.host.boxes.isEmpty());
    EXPECT_EQ(other.host.windows, 0);
}

TEST(RunnerCaptureCompletion, ResetsTheRunFlagsButKeepsOutputErrorSeen) {
    Fixture f;
    f.capture.ProgressTracking = true;
    // "CRC errata" sets CrcErrorSeen and "an Error" sets OutputErrorSeen. Complete resets only the
    // first of these, together with ProgressTracking.
    f.Feed("CRC errata\nan Error\n");
    ASSERT_TRUE(f.capture.CrcErrorSeen);
    f.capture.Complete();
    EXPECT_FALSE(f.capture.CrcErrorSeen);
    EXPECT_FALSE(f.capture.ProgressTracking);
    EXPECT_TRUE(f.capture.OutputErrorSeen);  // until the next Open
    EXPECT_EQ(f.host.windows, 1);
    // While it stays set, every further run ends with the window.
    f.capture.Complete();
    EXPECT_EQ(f.host.windows, 2);
}

TEST(RunnerCaptureCompletion, RedirectLinesStayWithoutAnError) {
    Fixture f;
    // Without an error Complete keeps the redirect lines and adds only the empty rest to the log.
    f.Feed("a\nb\n");
    f.capture.Complete();
    EXPECT_EQ(f.capture.RedirectLines(), (QStringList{L1("a"), L1("b")}));
    EXPECT_EQ(f.capture.LastOutput(), (QStringList{L1("a"), L1("b"), QString()}));
}

TEST(RunnerCaptureLog, AddLastOutputLineAppends) {
    Fixture f;
    // AddLastOutputLine appends with no trailing empty entry. ClearLastOutput empties the log
    // fully, unlike Complete, which leaves one empty entry.
    f.capture.AddLastOutputLine(L1("x"));
    f.capture.AddLastOutputLine(L1("y"));
    EXPECT_EQ(f.capture.LastOutput(), (QStringList{L1("x"), L1("y")}));
    f.capture.ClearLastOutput();
    EXPECT_TRUE(f.capture.LastOutput().isEmpty());
}

// ---- With real child processes ----------------------------------------------------------------

TEST(RunnerCaptureRun, RunConsoleCommandCapturesIntoTheRedirectLines) {
    Fixture f;
    f.host.kind = akZip;
    // The child writes to stdout and stderr; both streams land in the same lines in output order.
    // The raw 0x81 has no line end, so it prefixes the next line as "ü".
    ASSERT_TRUE(f.capture.RunConsoleCommand(ChildPath() + QStringLiteral(" out:first err:second hex:81 out:third"),
                                            false, true));
    EXPECT_EQ(f.capture.RedirectLines(), (QStringList{L1("first"), L1("second"), QStringLiteral("üthird")}));
    EXPECT_EQ(f.capture.LastOutput(), (QStringList{L1("first"), L1("second"), QStringLiteral("üthird"), QString()}));
    EXPECT_TRUE(f.runner.UseComSpec);  // ZIP: through the interpreter when waiting (same vector here)
    EXPECT_EQ(f.runner.UseShow, 0);    // capture mode reset it
    // Three captured lines advance the ZIP bar by one each.
    EXPECT_EQ(f.host.progress, 3);
    EXPECT_EQ(f.host.calls.last(), L1("redirect-hidden"));
}

TEST(RunnerCaptureRun, DirectKindsNeverUseTheInterpreterSwitch) {
    // For JAR, ACE, RAR and 7-Zip a preset UseComSpec is cleared. The Rkive run without waiting
    // leaves both UseComSpec and UseWait off.
    for (TArchiveKind kind : {akJar, akAce, akRar, akSevenZip}) {
        Fixture f;
        f.host.kind = kind;
        f.runner.UseComSpec = true;
        ASSERT_TRUE(f.capture.RunConsoleCommand(ChildPath(), false, true));
        EXPECT_FALSE(f.runner.UseComSpec);
    }
    Fixture noWait;
    noWait.host.kind = akRkive;
    ASSERT_TRUE(noWait.capture.RunConsoleCommand(ChildPath(), false, false));
    EXPECT_FALSE(noWait.runner.UseComSpec);
    EXPECT_FALSE(noWait.runner.UseWait);
}

TEST(RunnerCaptureRun, AnErrorLineShowsTheBoxAndTheWindowAfterTheRun) {
    Fixture f;
    f.host.kind = akSevenZip;
    ASSERT_TRUE(f.capture.RunConsoleCommand(
        ChildPath() + QStringLiteral(" out:Processing \"err:ERROR: cannot open a.7z\" nonl:end"), false, true));
    EXPECT_EQ(f.host.boxes, QStringList{L1("Message : ERROR: cannot open a.7z")});
    EXPECT_TRUE(f.capture.OutputErrorSeen);
    EXPECT_EQ(f.host.windows, 1);
    EXPECT_EQ(f.host.logAtWindow, (QStringList{L1("Processing"), L1("ERROR: cannot open a.7z"), L1("end")}));
    EXPECT_TRUE(f.capture.RedirectLines().isEmpty());
}

TEST(RunnerCaptureRun, TheWindowIsPumpedTimeSlicedAndProgressHandedOverFirst) {
    // At every pump the bar already shows every line captured so far.
    struct CheckingHost : ScriptedHost {
        // At each pump this records how many captured lines the bar has not yet counted. A worst
        // lag of 0 means progress is handed over before every pump.
        qsizetype worstLag = 0;
        void ProcessEvents() override {
            ScriptedHost::ProcessEvents();
            worstLag = std::max<qsizetype>(worstLag, capture->RedirectLines().size() - progress);
        }
    };
    TRunProcess runner;
    CheckingHost host;
    host.kind = akJar;
    ConsoleCapture capture(runner, host);
    host.capture = &capture;
    // 60000 lines of 80 characters with a 200 ms pause between the halves. Between 3 and 399 pumps
    // shows that pumping follows elapsed time, neither per byte nor per line.
    ASSERT_TRUE(capture.RunConsoleCommand(ChildPath() + QStringLiteral(" lines:30000:80 sleep:200 lines:30000:80"),
                                          false, true));
    EXPECT_EQ(capture.RedirectLines().size(), 60000);
    EXPECT_EQ(host.progress, 60000);
    EXPECT_GE(host.pumps, 3);
    EXPECT_LT(host.pumps, 400);  // not per byte, not per line
    EXPECT_EQ(host.worstLag, 0);
}

TEST(RunnerCaptureRun, ProgressTrackedRunShowsTheStatus) {
    Fixture f;
    f.host.kind = akJar;
    f.capture.ProgressTracking = true;
    ASSERT_TRUE(f.capture.RunConsoleCommand(
        ChildPath() + QStringLiteral(" \"out:Adding    C:\\x\\a.txt\" \"out:Adding    /y/b.dat\""), false, true));
    EXPECT_EQ(f.host.statuses.last(), L1("b.dat"));
    EXPECT_TRUE(f.host.statuses.contains(L1("a.txt")));
    EXPECT_FALSE(f.capture.ProgressTracking);
}

TEST(RunnerCaptureRun, EscDuringARunStopsTheProgram) {
    struct EscHost : ScriptedHost {
        QElapsedTimer t;
        bool found = false;
        void ProcessEvents() override {
            ScriptedHost::ProcessEvents();
            // Once 200 ms have passed, a pump calls CancelConsoleRun as the Esc key would. The
            // flag stores whether a run was found and stops further calls.
            if (!found && t.elapsed() > 200) found = CancelConsoleRun();  // the Esc key
        }
    };
    TRunProcess runner;
    EscHost host;
    host.kind = akJar;
    ConsoleCapture capture(runner, host);
    host.t.start();
    // The run must end in under 2.5 s, and only "working" plus the empty rest reaches the log,
    // never "notreached".
    ASSERT_TRUE(capture.RunConsoleCommand(ChildPath() + QStringLiteral(" out:working waitint:5000 out:notreached"),
                                          false, true));
    EXPECT_TRUE(host.found);
    EXPECT_LT(host.t.elapsed(), 2500);
    EXPECT_EQ(capture.LastOutput(), (QStringList{L1("working"), QString()}));
}
