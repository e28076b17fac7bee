// JAR, Rkive and 7-Zip: their console archiver's test verb; the output analysis of the main
// window's runner reports damage, CRC errors and 7-Zip's closing "Everything is " line.
#include "SharedConsole.h"
#include "TestRun.h"
#include "kinds/KindTable.h"
#include "platform/PlatformPaths.h"
#include "session/MainConsole.h"
#include "session/MainController.h"
#include "settings/languageunit.h"
#include "wexeclib.h"

namespace pellora {

namespace {

// Adds quotes without escaping, and only for the displayed command text; args receives the bare
// path.
QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

}  // namespace

// Finds the archiver for the kind: the run's programFolder when set, otherwise the configured
// archiver folder and the program folder. It then builds the real argument list and a display text
// side by side and runs them on the main console.
void TestWithConsole(TestRun& run) {
    MainController& c = run.c;
    const QString folder = run.programFolder;
    const QString program = LocateKindProgram(run.kind, folder.isEmpty() ? c.Program().ArchiverDir : folder,
                                              folder.isEmpty() ? ProgramDir() : folder);
    if (!c.RequireProgramFile(program)) return;
    const bool protectedArchive = c.Session().Flags.PasswordProtected;
    // S and switches carry the same switches. S is for the shown command text, and switches is for
    // the argument list that is actually passed.
    QString S = QStringLiteral(" -y ");
    QStringList switches{QStringLiteral("-y")};
    QStringList args{program};
    QString text;
    switch (run.kind) {
        case akJar:
            if (protectedArchive) {
                run.EnsurePassword();
                S += QStringLiteral(" -g") + c.SessionPassword + QStringLiteral(" ");
                switches << QStringLiteral("-g") + c.SessionPassword;
            }
            if (c.Program().SkipEnvelopeTest) {
                S += QStringLiteral(" -he ");
                switches << QStringLiteral("-he");
            }
            args << QStringLiteral("t") << switches << run.archive;
            text = program + QStringLiteral(" t ") + S + QStringLiteral(" ") + Quoted(run.archive);
            break;
        case akRkive:
            // Rkive gets only -i and the archive, with no -y and no password.
            args << QStringLiteral("-i") << run.archive;
            text = program + QStringLiteral(" -i ") + run.archive;
            break;
        default:  // 7-Zip
            if (protectedArchive) {
                run.EnsurePassword();
                S += QStringLiteral(" -p") + c.SessionPassword + QStringLiteral(" ");
                switches << QStringLiteral("-p") + c.SessionPassword;
            }
            args << QStringLiteral("t") << switches << run.archive;
            text = program + QStringLiteral(" t ") + S + Quoted(run.archive);
            break;
    }
    // A non-empty session password is masked in the shown text and handed to the console as a
    // secret. An empty password masks nothing.
    const QStringList secrets = c.SessionPassword.isEmpty() ? QStringList() : QStringList{c.SessionPassword};
    run.lastArguments = args;
    run.lastCommandText = MaskPasswordSwitches(text, secrets);

    SharedConsole& console = InstallMainConsole(c);
    // The flag is set only for the duration of Run, so the console treats the output as a 7-Zip
    // test only in this case.
    console.sevenZipTestRunning = run.kind == akSevenZip;
    const bool started = console.Run(run.lastCommandText, args, secrets, c.Program().AlwaysDosBox, true);
    console.sevenZipTestRunning = false;
    // If Run returns false, the program did not start, and this is reported as not found.
    if (!started)
        c.Ui().ShowInfo(program + QStringLiteral(" ") + Tr("Mainmessages", "05", "not found") + QStringLiteral(" !"));
}

}  // namespace pellora
