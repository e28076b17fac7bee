#pragma once
// TRunProcess: the console process runner with output redirection, POSIX form.
//
// One console program per Execute. In capture mode (UseShow == -2) the child's standard output
// and standard error share one pipe; the wait loop polls every 100 ms at the latest, reads at most
// 1024 bytes per read and hands the bytes to the owner in the order read; after the child has
// ended a final flush delivers what is still in the pipe.
//
// A command line is never given to a shell: it is split into an argument vector by the Windows
// quoting rules (SplitCommandLine) and the program is executed directly. `UseComSpec` runs the
// same vector directly as well (the safe form; there is no command interpreter on this platform).

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sys/types.h>

namespace pellora {

class TRunProcess {
public:
    // Events; the first parameter is the sender.
    using TOnRedirectChar = std::function<void(TRunProcess* sender, char ch)>;
    // Bulk form of OnRedirectChar: the bytes of one read, in the order read. Consecutive calls
    // continue each other. When assigned it receives the bytes and OnRedirectChar is not raised.
    using TOnRedirectChars = std::function<void(TRunProcess* sender, const char* data, std::size_t count)>;
    using TOnTaskSwitch = std::function<bool(TRunProcess* sender)>;
    using TOnError = std::function<void(TRunProcess* sender, const QString& msg)>;
    using TOnDebug = std::function<void(TRunProcess* sender, const QString& msg)>;
    using TOnComplete = std::function<bool(TRunProcess* sender)>;
    // Keeps the owner's window alive; called from the wait loop at most every PumpInterval ms.
    using TPump = std::function<void()>;

    TRunProcess();
    virtual ~TRunProcess();
    TRunProcess(const TRunProcess&) = delete;
    TRunProcess& operator=(const TRunProcess&) = delete;

    // ---- Published properties -------------------------------------------------------------
    QString Command;            // program name followed by its arguments (Windows quoting rules)
    bool UseWait = true;        // wait for the end of the program; output is captured only then
    bool UseComSpec = false;    // reference: run through COMSPEC; here: the same vector, directly
    std::int32_t UseShow = -2;  // -2 capture; 0 hidden; >0 shown (terminal emulator); other < 0: shown, no capture

    // Optional, Linux only: when not empty it is the argument vector (element 0 the program name,
    // searched like the first word of Command) and Command is used for texts only. Lets a caller
    // pass names that the quoting rules cannot express (a name containing a double quote).
    QStringList ArgumentVector;

    // Texts never to be shown (the session password, a new password): every debug and error
    // text of the runner hides them besides masking the password switches. A password with a
    // blank on an unquoted switch (" -g" + password) is only fully hidden this way.
    QStringList MaskTexts;

    // Bytes per system read. Reads are of at most 1024 bytes by default; that is the
    // default. A larger value departs from that rule and exists so that its cost can be measured
    // (bench/wexeclib) and the rule be reconsidered: the events and debug texts stay those of
    // reads of at most 1024 bytes (pieces of 1024 announced and delivered in order); only the
    // number of system calls changes.
    int ReadSize = 1024;

    TOnRedirectChar OnRedirectChar;
    TOnRedirectChars OnRedirectChars;
    TOnTaskSwitch OnTaskSwitch;
    TOnError OnError;
    TOnDebug OnDebug;
    TOnComplete OnComplete;

    // ---- Run state (public, not published) --------------------------------------------------
    std::int32_t LastError = 0;   // 0 started, 87 empty command, 2 not found, else errno
    bool AbortRequested = false;  // cleared at every start; when set while waiting the wait ends

    pid_t ProcessId() const { return m_pid; }      // of the last started program (0: none)
    pid_t ProcessGroup() const { return m_pgid; }  // its process group in capture mode (0: none)
    bool Running() const { return m_running; }     // inside Execute

    // The pump and its interval (default 25 ms). Never called per byte.
    void SetPump(TPump pump, int intervalMs = 25);
    int PumpInterval() const { return m_pumpIntervalMs; }

    // ---- Operations ---------------------------------------------------------------------------
    bool Execute();
    void FlushRedirection();
    static QString GetEnvVar(const QString& name);
    static QString FindProgramFile(const QString& name, bool preferExe);

protected:
    // Slot order as defined: DoError, DoDebug, DoTaskSwitch, DoRedirectChar, DoComplete;
    // DoRedirectChars (bulk delivery) follows them.
    virtual void DoError(const QString& msg);
    virtual void DoDebug(const QString& msg);
    virtual bool DoTaskSwitch();
    virtual void DoRedirectChar(char ch);
    virtual bool DoComplete();
    virtual void DoRedirectChars(const char* data, std::size_t count);

private:
    struct RunState;
    bool DrainPipe(int fd, bool bounded, long long limit);
    void MaybePump();
    void PumpNow();

    pid_t m_pid = 0;
    pid_t m_pgid = 0;
    bool m_running = false;
    int m_readFd = -1;  // read end of the pipe while a capture run is going on
    TPump m_pump;
    int m_pumpIntervalMs = 25;
    std::int64_t m_lastPumpNs = 0;
};

// Sends SIGINT (the Ctrl+C break) to the process group of the running console program started
// in capture mode. Returns true ("found") when such a program is registered, false ("not found").
bool CancelConsoleRun();

// Splits a command line into an argument vector by the Windows quoting rules: blanks and tabs
// outside double quotes separate words; a double quote switches grouping on or off and is
// removed; nothing else is special (no backslash escapes, no shell characters).
QStringList SplitCommandLine(const QString& commandLine);

// Masks the password switches of a command line for display and logs: every word whose value
// starts with -p, -P, -g, -K, -hp or -jg and carries a value keeps the switch and shows "***"
// for the value (-p"my pass" -> -p***). Everything else is kept byte for byte.
QString MaskPasswordSwitches(const QString& commandLine);
// The same after every occurrence of each non-empty text of `secrets` was replaced by "***".
QString MaskPasswordSwitches(const QString& commandLine, const QStringList& secrets);

namespace wexec_detail {
// The search of FindProgramFile with its inputs made explicit (tests). `name` is used whole.
QString SearchProgram(const QString& name, bool preferExe, const QString& programDir, const QString& pathValue);
// Folder of the running program file (no trailing slash).
QString ProgramDir();
// Tests: run without pidfd (the fallback for kernels or sandboxes that refuse pidfd_open).
void SetPidfdEnabled(bool enabled);
// Terminal emulator argument vector for show mode, or empty when there is no display or none of
// the known emulators is found on PATH.
QStringList TerminalCommand(const QStringList& programArgv);
}  // namespace wexec_detail

}  // namespace pellora
