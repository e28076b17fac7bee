#pragma once
// Console output capture, error and progress reporting, the non-visual core.
//
// ConsoleCapture turns the bytes that the process runner delivers into lines, recognises the
// archivers' error and damage messages, computes the progress and the status text, and keeps
// the captured lines (`redirectlistbox`) and the last-output log. It reaches the window only
// through ConsoleCaptureHost, which the main window implements and tests script.

#include "ConsoleLines.h"
#include "kinds/ArchiveKind.h"
#include "wexeclib.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace pellora {

// What the capture needs from the main window. Every call happens on the window thread, from
// inside the process runner's wait loop or from the completion handler.
class ConsoleCaptureHost {
public:
    // Message-box numbers as the main window's ShowMessageBox takes them.
    static constexpr int kInformation = 2;     // kind of the ShowInfo box
    static constexpr unsigned kButtonsOK = 4;  // its buttons

    virtual ~ConsoleCaptureHost() = default;

    // Session state read by the recognisers.
    virtual TArchiveKind CurrentArchiveKind() const = 0;
    virtual bool HasRecoveryRecords() const { return false; }
    virtual bool SevenZipTestRunning() const { return false; }

    // Translatable text: [section] key, else the built-in English text.
    virtual QString Text(const char* section, const char* key, const char* english) {
        (void)section;
        (void)key;
        return QString::fromLatin1(english);
    }

    // Modal message box; returns the 0-based index of the pressed button.
    virtual int ShowMessageBox(const QString& text, int kind, unsigned buttons) = 0;

    // Status bar panel 1.
    virtual void SetStatusText(const QString& text) { (void)text; }
    // Progress bar: absolute position (RAR percentage), or a step forward (lines, components).
    // Steps are gathered and handed over at the pump, before a box and at the end of a run.
    virtual void SetProgressPosition(int position) { (void)position; }
    virtual void AdvanceProgress(int delta) { (void)delta; }

    // `redirectlistbox` (read through ConsoleCapture::RedirectLines()): it was emptied / it is
    // shown or hidden. Lines are added without a call per line; a visible list refreshes from
    // ProcessEvents.
    virtual void RedirectLinesCleared() {}
    virtual void SetRedirectListVisible(bool visible) { (void)visible; }

    // The last-output log changed (it is read through ConsoleCapture::LastOutput()).
    virtual void LastOutputChanged() {}
    // Shows the last-output window modally; returns when the user has closed it.
    virtual void ShowLastOutputWindow() {}

    // Processes pending window messages. Called at most every few tens of milliseconds.
    virtual void ProcessEvents() {}
};

// The OEM-to-window code page mapping of the output handler.
std::uint8_t MapOemByte(std::uint8_t b);

// Decodes one captured line for display: raw bytes that are valid UTF-8 (and not plain ASCII)
// are taken as UTF-8 (this platform's archivers print UTF-8; blank mapping of 0x08 and 0x09
// still applies); otherwise the OEM-mapped bytes are read in the window code page (Windows-1252).
// `raw` may be empty when the line has no byte of 0x80 or above.
QString DecodeConsoleLine(QByteArrayView mapped, QByteArrayView raw);

class ConsoleCapture {
public:
    // Binds the runner's OnRedirectChars and OnComplete to this object and its pump to
    // host.ProcessEvents (the steps gathered so far are handed over first).
    ConsoleCapture(TRunProcess& runner, ConsoleCaptureHost& host);
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // RunConsoleCommand(command, show, wait): sets UseWait, UseShow (1 shown / -2 captured),
    // UseComSpec (false for JAR, ACE, RAR, 7-Zip, else = wait), Command, and runs Execute.
    // Returns Execute's result (True when the program was started).
    bool RunConsoleCommand(const QString& command, bool show, bool wait);

    // Output handler: one byte (OnRedirectChar) or the bytes of one read in order.
    void OutputByte(char b) { OutputBytes(&b, 1); }
    void OutputBytes(const char* data, std::size_t count);

    // Completion handler (OnComplete): end of every started run.
    void Complete();

    // Progress step of the GZIP, TAR and CRC-32 components: position += 5, window kept alive.
    void ProgressStep();

    // Hands gathered progress steps to the host now.
    void FlushProgress();

    // Each completed line of a run as `redirectlistbox` receives it (UTF-8), while the program
    // still runs: a reader set here reads the output as it arrives instead of after the end.
    // The unterminated rest that ends the log is not handed over.
    std::function<void(QByteArrayView utf8)> LineObserver;

    // ---- Run state ---------------------------------------------------------------------------
    const QByteArray& ConsoleLine() const { return m_line; }  // OEM-mapped 8-bit text
    QString ConsoleLineText() const {
        return DecodeConsoleLine(m_line, m_lineHigh ? QByteArrayView(m_raw) : QByteArrayView());
    }
    void ClearConsoleLine();  // before each listing run

    bool ProgressTracking = false;  // set by an operation before its run; cleared at each end
    bool OutputErrorSeen = false;   // cleared by Open
    bool CrcErrorSeen = false;      // cleared at the end of each run

    // `redirectlistbox`: the captured lines of the run.
    const ConsoleLines& RedirectLines() const { return m_redirect; }
    void ClearRedirectLines();

    // The last-output log, a list of lines.
    const ConsoleLines& LastOutput() const { return m_lastOutput; }
    void AddLastOutputLine(const QString& line);
    void ClearLastOutput();

    TRunProcess& Runner() { return m_runner; }

private:
    void ProcessByte(std::uint8_t b, TArchiveKind kind);
    void AppendBytes(const char* data, std::size_t count);
    void LineComplete(TArchiveKind kind, QByteArrayView mapped, bool high, QByteArrayView raw);
    void UpdateStatus(TArchiveKind kind);
    void ShowInfo(const QString& text);
    void PumpNow();
    QString Tr(const char* key, const char* english);

    TRunProcess& m_runner;
    ConsoleCaptureHost& m_host;
    QByteArray m_line;        // ConsoleLine, OEM-mapped, without CR and LF
    QByteArray m_raw;         // while m_lineHigh: the same line unmapped (for UTF-8 decoding)
    bool m_lineHigh = false;  // the line holds bytes >= 0x80
    ConsoleLines m_redirect;
    ConsoleLines m_lastOutput;
    QString m_lastStatus;
    bool m_statusShown = false;
    int m_pendingSteps = 0;
    std::int64_t m_lastPumpNs = 0;
};

}  // namespace pellora
