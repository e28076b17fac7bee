// RAR: the RAR library tests every entry.
#include "RARArc.h"
#include "RarNameText.h"
#include "ScopedEvent.h"
#include "TestRun.h"
#include "session/Backends.h"
#include "session/MainController.h"
#include "settings/languageunit.h"

namespace pellora {

// Hooks the RAR library's callbacks to the log, status panel 1 and the progress bar, runs the
// library's test, and gives a verdict only when the run was not stopped. Every setting it changes
// on the shared `TRAR` (Stop, ArcPassword) is reset at the end.
void TestWithRarLibrary(TestRun& run) {
    MainController& c = run.c;
    TRAR& rar = run.b.rar;
    // Emptied so that names left by an earlier RAR run do not carry over into this one.
    rar.FilesToTest.clear();
    rar.ArchiveName = run.archive;
    rar.ArcPassword = c.SessionPassword;
    // The bar's maximum: the total after "Bytes" and " : " in status panel 3.
    const QString panel = c.StatusPanel(3);
    // For example, with "Bytes : 52000" the number after " : " parses to 52000. When no " : " is
    // found, `at` is negative and the total stays 0.
    const qsizetype at = panel.indexOf(QStringLiteral(" : "), panel.indexOf(QStringLiteral("Bytes")));
    bool ok = false;
    const qlonglong total = at >= 0 ? panel.mid(at + 3).trimmed().toLongLong(&ok) : 0;
    // An unparsed or zero total gives a maximum of INT32_MAX. Larger totals are clamped to fit the
    // bar's int.
    c.ShowProgress(ok && total > 0 ? int(qMin<qlonglong>(total, INT32_MAX)) : INT32_MAX);
    c.SetProgress(0);
    bool stopped = false;
    std::int64_t done = 0;
    // The name comes from the header's fixed-size FileName buffer and that buffer's size.
    auto nameOf = [](const RARHeaderDataEx& h) { return RarNameText(h.FileName, sizeof h.FileName); };

    const ScopedEvent<TRAR::TErrorProc> onError(rar.OnError, [&](TRAR& sender, int code) {
        // Once Esc has stopped the run, the library's errors are no longer logged, so a cancel
        // adds no error lines.
        if (stopped) return;
        run.Log(sender.ErrorMessage(code));
        run.Log(run.archive);
    });
    const ScopedEvent<TRAR::TProcessDataProcN> onData(rar.OnProcessData,
                                                      [&](TRAR& sender, const char*, std::int64_t block, std::int64_t) {
                                                          // The block sizes add up to the bytes done, clamped
                                                          // like the maximum. ProcessEvents lets Esc set
                                                          // `sender.Stop`. Stopping is then recorded, and 0 is
                                                          // returned instead of 1.
                                                          done += block;
                                                          c.SetProgress(int(qMin<std::int64_t>(done, INT32_MAX)));
                                                          c.ProcessEvents();
                                                          if (sender.Stop) {
                                                              stopped = true;
                                                              return 0;
                                                          }
                                                          return 1;
                                                      });
    const ScopedEvent<TRAR::TFileBeingTested> onTesting(rar.OnTesting, [&](TRAR&, const RARHeaderDataEx& h) {
        run.Log(QStringLiteral("Testing ") + nameOf(h));
        c.SetStatusPanel(1, nameOf(h));
    });
    const ScopedEvent<TRAR::TFileTested> onTested(rar.OnTested, [&](TRAR&, const RARHeaderDataEx&, bool result) {
        run.Log(result ? Tr("Mainmessages", "67", "file is OK") : Tr("Mainmessages", "68", "ERROR"));
    });
    const ScopedEvent<TRAR::TReqPassword> onPassword(rar.OnReqPassword,
                                                     [&](TRAR& sender, const RARHeaderDataEx&, QString& password) {
                                                         // The password window opens only when the session
                                                         // has no password yet. The answer goes both to the
                                                         // library's out-parameter and to ArcPassword, so
                                                         // later entries reuse it.
                                                         run.EnsurePassword();
                                                         password = c.SessionPassword;
                                                         sender.ArcPassword = c.SessionPassword;
                                                     });

    // Cleared first so that an Esc from an earlier run cannot end this test at once.
    rar.Stop = false;
    const bool result = rar.Test();
    // Also catches a Stop that was set after the last data callback.
    stopped = stopped || rar.Stop;
    // Success gives "Archive is OK", and failure opens the last-output window. A stopped run
    // reports neither.
    if (result && !stopped)
        run.ReportOk();
    else if (!stopped)
        run.ShowLastOutputWindow();
    rar.Stop = false;
    rar.ArcPassword.clear();
    c.HideProgress();
}

}  // namespace pellora
