// JAR, ACE (by its console program), Rkive, HKI and 7-Zip: a list file and a console run.
#include "ExtractJob.h"
#include "ExtractRoute.h"
#include "SharedConsole.h"
#include "session/MainConsole.h"
#include "session/MainController.h"
#include "settings/languageunit.h"
#include "wexeclib.h"

namespace pellora {

namespace {

// Used only for the displayed command text; `args` carries each part as a separate element.
QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

}  // namespace

void ConsoleRoute::Extract(ExtractJob& job) const {
    const bool aceConsole = job.kind == akAce;
    // Only the ACE console checks its program here; for the other kinds, PrepareKind has already
    // checked the program.
    if (aceConsole && !job.c.RequireProgramFile(job.program)) return;
    // May narrow the selection to the entries whose names stay inside the target, and turn
    // `allFiles` off.
    if (!job.ConfirmSafeNames()) return;
    if (job.choice.allFiles) {
        // Only HKI and 7-Zip get a wildcard in the list file; for the other kinds, all files means
        // an empty list.
        if (job.kind == akHki) job.AddOperationName(QStringLiteral("*.*"));
        if (job.kind == akSevenZip) job.AddOperationName(QStringLiteral("*"));
    }
    // Read after ConfirmSafeNames, because that call can turn `allFiles` off.
    const bool selected = !job.choice.allFiles;
    // Saving writes the collected lines and then empties both name lists.
    if (!job.SaveSelectionListFile()) {
        job.c.Ui().ShowInfo(job.SelectionListFile() + QStringLiteral(" : ") +
                            Tr("Mainmessages", "92", "Could not open file"));
        return;
    }
    // The runner moves the bar one step per line the archiver writes: about one per entry.
    const int entries = selected ? int(job.selectedRows.size()) : job.c.Model().Count();
    // The start position is 1, so 3 selected rows give a maximum of 4. With an empty model, qMax
    // keeps the maximum at 1.
    job.ui.SetProgressMax(qMax(1, entries + 1));
    job.ui.SetProgressVisible(true);
    job.ui.SetProgressPosition(1);

    const QString L = job.SelectionListFile();
    const QString D = job.target;
    const QString R = job.archive;
    QString Dminus = D;
    // Drops the last character, for example "C:/out/" becomes "C:/out".
    Dminus.chop(1);
    QStringList args{job.program};
    QString text = job.program + QLatin1Char(' ');
    switch (job.kind) {
        case akJar:
            args << job.switchArgs << R << QStringLiteral("!") + L << QStringLiteral("-jr") << QStringLiteral("-o") + D;
            text += job.switches + QLatin1Char(' ') + Quoted(R) + QStringLiteral(" !") + Quoted(L) +
                    QStringLiteral(" -jr  -o") + Quoted(D);
            break;
        case akAce:
            args << job.switchArgs << R << D << QStringLiteral("@") + L;
            text += job.switches + Quoted(R) + QLatin1Char(' ') + Quoted(D) + QStringLiteral(" @") + L;
            break;
        case akRkive:
            // Rkive takes the folder joined to "-d" and reads the list file only when entries were
            // selected.
            args << job.switchArgs << R << QStringLiteral("-d") + Dminus;
            text += job.switches + R + QStringLiteral(" -d") + Dminus;
            if (selected) {
                args << QStringLiteral("@") + L;
                text += QStringLiteral(" @") + L;
            }
            break;
        case akHki:
            args << job.switchArgs << R << D << QStringLiteral("-f") << L;
            text += job.switches + QLatin1Char(' ') + Quoted(R) + QLatin1Char(' ') + D + QStringLiteral(" -f ") + L;
            break;
        default: {  // 7-Zip; view and drag-out carry their own verb
            QStringList sw = job.switchArgs;
            QString swText = job.switches;
            // For view and drag-out, any "x" argument is removed and the purpose's verb goes
            // first. The displayed text then shows only the verb and "-y", while `args` keeps the
            // other switches.
            if (job.request.Purpose == epView || job.request.Purpose == epDragOut) {
                const QString verb = job.request.Purpose == epView ? QStringLiteral("e") : QStringLiteral("x");
                sw.removeAll(QStringLiteral("x"));
                sw.prepend(verb);
                swText = verb + QStringLiteral(" -y ");
            }
            args << sw << R << QStringLiteral("-o") + D << QStringLiteral("@") + L;
            text +=
                swText + QLatin1Char(' ') + Quoted(R) + QStringLiteral(" -o") + Quoted(D) + QStringLiteral(" @") + L;
            break;
        }
    }
    job.lastArguments = args;
    job.lastSwitches = job.switches;
    // Only the displayed text is masked; `args` still carries the password.
    job.lastCommandText = MaskPasswordSwitches(text, {job.c.SessionPassword});

    // The runner is given a secret only when a password exists.
    const QStringList secrets = job.c.SessionPassword.isEmpty() ? QStringList() : QStringList{job.c.SessionPassword};
    // The main window's runner; its progress goes to this operation's bar for the job.
    SharedConsole& console = InstallMainConsole(job.c);
    // `route` lives until this method returns, so it is in place for the whole Run call.
    SharedConsole::ProgressRoute route(console, [&job](int position) { job.ui.SetProgressPosition(position); });
    console.SetProgressStart(1);
    console.Capture().ProgressTracking = true;
    const bool started = console.Run(job.lastCommandText, args, secrets, job.choice.dosBox, true);
    // A failed start is reported as the program not being found.
    if (!started)
        job.c.Ui().ShowInfo(job.program + QStringLiteral(" ") + Tr("Mainmessages", "05", "not found") +
                            QStringLiteral(" !"));
}

}  // namespace pellora
