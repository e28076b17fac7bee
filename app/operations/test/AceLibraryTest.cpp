// ACE: the ACE library tests every entry; its callbacks count the CRC errors.
#include "AceCallbacks.h"
#include "TestRun.h"
#include "UnAceV2.h"
#include "session/MainController.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

// What the ACE callbacks need during a test: boxes, the log, status and progress.
class TestAceHost : public AceHost {
public:
    explicit TestAceHost(TestRun& run) : run_(run) {}
    int ShowMessageBox(const QString& text, int kind, unsigned buttons) override {
        return run_.c.Ui().ShowMessageBox(text, kind, 0, buttons);
    }
    bool AskPassword(QString&) override { return false; }  // asked before the run
    void AddLastOutputLine(const QString& line) override { run_.Log(line); }
    void AddListEntry(const AceListRow&) override {}
    void AddContentsLine(const QString&) override {}
    void SetCaption(const QString& caption) override { run_.c.SetCaption(caption); }
    void SetStatusText(const QString& text) override { run_.c.SetStatusPanel(1, text); }
    void SetProgressMax(std::int64_t max) override {
        // The maximum is clamped to the range 1 to INT32_MAX. A zero maximum becomes 1, and
        // 5000000000 becomes 2147483647.
        run_.c.ShowProgress(int(qMin<std::int64_t>(qMax<std::int64_t>(max, 1), INT32_MAX)));
    }
    // Positions are capped the same way but not raised to 1.
    void SetProgressPosition(std::int64_t p) override { run_.c.SetProgress(int(qMin<std::int64_t>(p, INT32_MAX))); }
    void ProcessEvents() override { run_.c.ProcessEvents(); }
    // Next-volume questions from the library are passed to the UI's Answer.
    void Answer(NextVolumeQuery& query) override { run_.c.Ui().Answer(query); }
    QString Text(const char* section, const char* key, const char* english) override {
        return Tr(section, key, english);
    }

private:
    TestRun& run_;
};

}  // namespace

// Loads the ACE library, resets the session's CRC and files-left counters, and runs AceTest with
// the session password only for protected archives. The verdict comes from the result code
// together with the counted CRC errors.
void TestWithAceLibrary(TestRun& run) {
    MainController& c = run.c;
    const bool protectedArchive = c.Session().Flags.PasswordProtected;
    // The password is asked for before the run because this host's AskPassword always declines.
    if (protectedArchive) run.EnsurePassword();
    TestAceHost host(run);
    AceHost* previous = CurrentAceHost();
    // host lives on this stack frame, so SetAceHost(previous) at the end must stay on every path
    // out of the function.
    SetAceHost(&host);
    const QString folder = run.aceLibraryFolder.isEmpty() ? DefaultAceLibraryFolder() : run.aceLibraryFolder;
    if (EnsureAceLibrary(host, folder, c.TempFolder)) {
        c.ShowProgress(100);
        AceSessionState& st = AceState();
        // The counter is zeroed first so that only errors counted by the callbacks during this
        // AceTest are reported.
        st.AceCrcErrors = 0;
        st.AceFilesLeft = -1;
        st.CancelRequested = false;
        const int result = AceTest(run.archive, protectedArchive ? c.SessionPassword : QString());
        // A result of 255 gets no verdict from this code. Counted CRC errors take precedence over
        // a non-zero result, and OK is reported only for 0 with no errors.
        if (result != 255) {
            if (st.AceCrcErrors > 0)
                run.ReportCrcErrors(st.AceCrcErrors, true);
            else if (result != 0) {
                // The library stopped before the end (a cut or unreadable archive): never "OK".
                run.Log(QStringLiteral("The archive could not be read to its end (error ") + QString::number(result) +
                        QStringLiteral(")"));
                run.ShowLastOutputWindow();
            } else {
                run.ReportOk();
            }
        }
        c.HideProgress();
    }
    SetAceHost(previous);
}

}  // namespace pellora
