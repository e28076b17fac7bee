// JAR, ACE (by its console program), Rkive, HKI and 7-Zip: a list file and a console run.
#include <QFileInfo>

#include "ExtractNames.h"
#include "ExtractRun.h"
#include "SharedConsole.h"
#include "session/MainConsole.h"
#include "session/MainController.h"
#include "settings/languageunit.h"
#include "wexeclib.h"

namespace pellora {

namespace {

// Used only for the displayed command text.
QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// The stored names of a 7-Zip archive, read with its technical listing (for the name check
// when no list of the archive is shown).
QStringList SevenZipNames(const QString& program, const QString& archive, const QString& password) {
    // Runs the 7-Zip program with its technical listing and waits for it to end. All of its output
    // is gathered in `out`.
    TRunProcess runner;
    QByteArray out;
    // Raw bytes are appended as they arrive; lines are split only after the run.
    runner.OnRedirectChars = [&out](TRunProcess*, const char* data, std::size_t n) { out.append(data, qsizetype(n)); };
    // "--" ends the switches, so an archive name that starts with "-" is read as a name.
    runner.ArgumentVector = {program, QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-ba"),
                             QStringLiteral("-p") + password, QStringLiteral("--"), archive};
    // The shown command hides the password as "***", and MaskTexts covers it as well.
    runner.Command = program + QStringLiteral(" l -slt -ba -p*** -- ") + Quoted(archive);
    runner.MaskTexts = {password};
    runner.UseShow = -2;
    runner.UseWait = true;
    QStringList names;
    // If the program does not start, the list is empty and no name gets checked.
    if (!runner.Execute()) return names;
    for (const QByteArray& line : out.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        // Takes the text after the first 7 characters: "Path = a/b.txt" gives "a/b.txt".
        if (text.startsWith(QLatin1String("Path = "))) names << text.mid(7);
    }
    return names;
}

}  // namespace

// Counts the entries whose full stored name escapes the target and gathers the other names. If
// there are escaping names, the user may go on with the others only.
bool ExtractOperation::ConfirmSafeNames(Run& run) {
    EntryListModel& model = c_.Model();
    QStringList safe;
    int escaping = 0;
    auto consider = [&](int r) {
        const TTreeData row = model.Row(r);
        const QString name = row.EntryDir + row.EntryName;
        if (EntryNameEscapes(name)) ++escaping;
        else safe << name;
    };
    // Checks every model row for all files, or only the selected rows otherwise.
    if (run.choice.allFiles)
        for (int r = 0; r < model.Count(); ++r) consider(r);
    else
        for (int r : run.selectedRows) consider(r);
    // With no listing shown, a 7-Zip archive's names come from its own technical listing.
    if (model.Count() == 0 && run.kind == akSevenZip) {
        for (const QString& name : SevenZipNames(run.program, run.archive, c_.SessionPassword)) {
            if (EntryNameEscapes(name)) ++escaping;
            else safe << name;
        }
    }
    // If no name escapes, the selection and both lists stay as they were.
    if (escaping == 0) return true;
    const QString text = QString::number(escaping) +
                         QStringLiteral(" entries of this archive have names that lead outside the target folder."
                                        "\r\nExtract only the other entries ?");
    Log(text);
    // The run stops when no entry is left to extract, or when the message box returns anything but
    // 0.
    if (safe.isEmpty() || c_.Ui().ShowMessageBox(text, mkWarning, 0, mbYesNo) != 0) return false;
    // Both name lists are rebuilt from the safe names only. `allFiles` is turned off, so the
    // callers treat these names as a selection.
    filelistbox_.clear();
    listFileLines_.clear();
    for (const QString& n : safe) AddOperationName(n);
    run.choice.allFiles = false;
    return true;
}

// Builds the same commands as ConsoleRoute::Extract, but never sets the bar's maximum.
void ExtractOperation::ExtractConsole(Run& run) {
    const bool aceConsole = run.kind == akAce;
    if (aceConsole && !c_.RequireProgramFile(run.program)) return;
    if (!ConfirmSafeNames(run)) return;
    if (run.choice.allFiles) {
        if (run.kind == akHki) AddOperationName(QStringLiteral("*.*"));
        if (run.kind == akSevenZip) AddOperationName(QStringLiteral("*"));
    }
    const bool selected = !run.choice.allFiles;
    if (!SaveSelectionListFile()) {
        c_.Ui().ShowInfo(SelectionListFile() + QStringLiteral(" : ") +
                         Tr("Mainmessages", "92", "Could not open file"));
        return;
    }
    // This path sets only the bar's visibility and start position.
    ui_.SetProgressVisible(true);
    ui_.SetProgressPosition(1);

    const QString L = SelectionListFile();
    const QString D = target_;
    const QString R = run.archive;
    QString Dminus = D;
    // Drops the target's last character for Rkive's "-d" switch.
    Dminus.chop(1);
    QStringList args{run.program};
    QString text = run.program + QLatin1Char(' ');
    switch (run.kind) {
        case akJar:
            args << run.switchArgs << R << QStringLiteral("!") + L << QStringLiteral("-jr") << QStringLiteral("-o") + D;
            text += run.switches + QLatin1Char(' ') + Quoted(R) + QStringLiteral(" !") + Quoted(L) +
                    QStringLiteral(" -jr  -o") + Quoted(D);
            break;
        case akAce:
            args << run.switchArgs << R << D << QStringLiteral("@") + L;
            text += run.switches + Quoted(R) + QLatin1Char(' ') + Quoted(D) + QStringLiteral(" @") + L;
            break;
        case akRkive:
            args << run.switchArgs << R << QStringLiteral("-d") + Dminus;
            text += run.switches + R + QStringLiteral(" -d") + Dminus;
            if (selected) {
                args << QStringLiteral("@") + L;
                text += QStringLiteral(" @") + L;
            }
            break;
        case akHki:
            args << run.switchArgs << R << D << QStringLiteral("-f") << L;
            text += run.switches + QLatin1Char(' ') + Quoted(R) + QLatin1Char(' ') + D + QStringLiteral(" -f ") + L;
            break;
        default: {  // 7-Zip; view and drag-out carry their own verb
            QStringList sw = run.switchArgs;
            QString swText = run.switches;
            // Here the purpose is read from this operation's own `Purpose` member.
            if (Purpose == epView || Purpose == epDragOut) {
                const QString verb = Purpose == epView ? QStringLiteral("e") : QStringLiteral("x");
                sw.removeAll(QStringLiteral("x"));
                sw.prepend(verb);
                swText = verb + QStringLiteral(" -y ");
            }
            args << sw << R << QStringLiteral("-o") + D << QStringLiteral("@") + L;
            text += swText + QLatin1Char(' ') + Quoted(R) + QStringLiteral(" -o") + Quoted(D) + QStringLiteral(" @") + L;
            break;
        }
    }
    lastArguments_ = args;
    lastSwitches_ = run.switches;
    lastCommandText_ = MaskPasswordSwitches(text, {c_.SessionPassword});

    const QStringList secrets = c_.SessionPassword.isEmpty() ? QStringList() : QStringList{c_.SessionPassword};
    // The main window's runner; its progress goes to this operation's bar for the run.
    SharedConsole& console = InstallMainConsole(c_);
    // The callback captures `this` and must not outlive the operation; the route's scope ends with
    // this method.
    SharedConsole::ProgressRoute route(console, [this](int position) { ui_.SetProgressPosition(position); });
    console.SetProgressStart(1);
    console.Capture().ProgressTracking = true;
    const bool started = console.Run(lastCommandText_, args, secrets, run.choice.dosBox, true);
    if (!started)
        c_.Ui().ShowInfo(run.program + QStringLiteral(" ") + Tr("Mainmessages", "05", "not found") + QStringLiteral(" !"));
}

}  // namespace pellora
