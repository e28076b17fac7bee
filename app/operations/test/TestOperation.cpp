/*
 * Holds the verdict helpers shared by every test route, and `TestOperation`, which drives one
 * press of Test. menutestClick prepares the window through Start, then builds a `TestRun` that
 * refers to the operation's own Esc flags and folder settings, and hands it to the route for the
 * archive's kind family. Afterwards it copies back what a console route recorded and restores the
 * window through End. Because the route holds references to `cancelRequested_` and
 * `operationStopped_`, a Stop during the route's event processing reaches its loops.
 */
#include "TestOperation.h"

#include "SharedConsole.h"
#include "TestRun.h"
#include "kinds/KindTable.h"
#include "session/MainController.h"
#include "settings/languageunit.h"

namespace pellora {

QString ArchiveOkText() { return Tr("Mainmessages", "24", "Archive is OK"); }

// For example, a count of 3 gives "3 file(s) has CRC error !" with the default texts.
QString CrcErrorText(int count) {
    return QString::number(count) + QStringLiteral(" ") + Tr("Mainmessages", "30", "file(s) has CRC error") +
           QStringLiteral(" !");
}

void TestRun::Log(const QString& line) { c.AddLastOutputLine(line); }

void TestRun::ReportOk() {
    c.Ui().ShowInfo(ArchiveOkText());
    Log(ArchiveOkText());
}

// The last-output window opens even when the message box is not shown.
void TestRun::ReportCrcErrors(int count, bool show) {
    const QString text = CrcErrorText(count);
    if (show) c.Ui().ShowInfo(text);
    Log(text);
    ShowLastOutputWindow();
}

void TestRun::ShowLastOutputWindow() {
    // The window callback is optional; when it is unset, nothing happens.
    if (c.showLastOutputWindow) c.showLastOutputWindow();
}

bool TestRun::EnsurePassword() {
    // Asks only when the session has no password. It returns false when the password is still
    // empty afterwards, for example after a cancel.
    if (c.SessionPassword.isEmpty()) c.AskPassword();
    return !c.SessionPassword.isEmpty();
}

void TestOperation::Stop() {
    // Both flags are set, because the routes watch one flag or the other.
    cancelRequested_ = true;
    operationStopped_ = true;
}

void TestOperation::Start() {
    c_.SetDropAccepted(false);
    c_.SetStatusPanel(1, Tr("Mainmessages", "42", "Testing archive") + QStringLiteral(" ....."));
    c_.SetBusy(false);
    c_.SetLastOutput({});
    // Both flags are reset so that an Esc from the previous run does not stop this one.
    cancelRequested_ = false;
    operationStopped_ = false;
}

void TestOperation::menutestClick() {
    const ArchiveSession& s = c_.Session();
    if (s.ArchivePath.isEmpty()) return;  // no archive open: nothing to test
    const int selected = c_.selectedCount ? c_.selectedCount() : 0;
    Start();
    // The two trailing braces are `lastArguments` and `lastCommandText`. They start empty, so only
    // a route that fills them changes what is copied back afterwards.
    TestRun run{c_,
                b_,
                s.ArchiveKind,
                s.ArchivePath,
                ProgramFolder,
                AceLibraryFolder,
                cancelRequested_,
                askFolder,
                operationStopped_,
                {},
                {}};
    switch (KindInfo(run.kind).family) {
        case KindFamily::Console:
            // HKI belongs to the console family but is refused before any console program is run.
            if (run.kind == akHki) {
                // unhki has no test verb: say so rather than run anything.
                c_.Ui().ShowInfo(QStringLiteral("HKI archives cannot be tested: the HKI program has no test command."));
                break;
            }
            TestWithConsole(run);
            break;
        case KindFamily::ZipComponent:
            TestWithZipComponent(run);
            break;
        case KindFamily::RarLibrary:
            TestWithRarLibrary(run);
            break;
        case KindFamily::AceLibrary:
            TestWithAceLibrary(run);
            break;
        case KindFamily::CommonArchiver:
            TestWithCommonArchiver(run);
            break;
        case KindFamily::Cabinet:
            TestCabinet(run);
            break;
        case KindFamily::OwnFormat:
            // SFV and MD5 are checked against their listed files. The other own-format kinds go to
            // the own decoders.
            if (run.kind == akSfv || run.kind == akMd5)
                TestChecksumList(run);
            else
                TestOwnDecoder(run);
            break;
        case KindFamily::None:
            break;
    }
    // Copied after every route, so a non-console test replaces the previous console record with
    // empty values.
    lastArguments_ = run.lastArguments;
    lastCommandText_ = run.lastCommandText;
    // The count is read again after the route. The value captured before the run is used only when
    // there is no callback, and then it is 0.
    End(c_.selectedCount ? c_.selectedCount() : selected);
}

void TestOperation::End(int selectedCount) {
    // The console is optional. When it exists, its 7-Zip test flag and the captured redirect lines
    // are cleared.
    if (c_.console) {
        c_.console->sevenZipTestRunning = false;
        c_.console->Capture().ClearRedirectLines();
    }
    c_.HideProgress();
    c_.OperationConfirmed = false;
    c_.SetStatusPanel(
        1, Tr("Mainmessages", "01", "Selected files") + QStringLiteral(" : ") + QString::number(selectedCount));
    c_.SetBusy(true);
    c_.SetCaption(MainController::BaseCaption() + c_.Session().ArchivePath);
    const TArchiveKind k = c_.Session().ArchiveKind;
    // Drops are accepted again only for these five kinds. After testing a RAR archive, for
    // example, drops stay refused.
    c_.SetDropAccepted(k == akJar || k == akAce || k == akZip || k == akLha || k == akSevenZip);
}

}  // namespace pellora
