/*
 * Runs Delete for the open archive. deletearchiveClick checks the lock and the program, asks the
 * askDelete hook for a choice, turns that choice into names, and then takes one of three paths.
 * ZIP goes through the TZipMaster component, LHA through the loaded library's command string, and
 * the console kinds through a list file and a command run in the shared console. The LHA and
 * console paths reopen the archive through OpenAgain. lastArguments_, lastCommandText_ and
 * lastNames_ keep the last attempt and are cleared at the start of each run.
 */
#include "DeleteOperation.h"

#include <QFile>
#include <exception>
#include <vector>

#include "ExtractNames.h"
#include "SharedConsole.h"
#include "ZipMaster.h"
#include "ZuvArcs.h"
#include "kinds/KindTable.h"
#include "platform/PlatformPaths.h"
#include "session/Backends.h"
#include "session/MainConsole.h"
#include "session/MainController.h"
#include "settings/languageunit.h"
#include "wexeclib.h"

namespace pellora {

namespace {

// The buffer starts filled with zeros, so it reads as an empty string where the library writes
// nothing.
constexpr DWORD kLhaOutputSize = 65536;

QString DeletingText() { return Tr("Mainmessages", "41", "Deleting file(s)") + QStringLiteral(" ......"); }

bool ConsoleKind(TArchiveKind kind) { return kind == akJar || kind == akAce || kind == akRar || kind == akSevenZip; }

}  // namespace

QString DeleteOperation::ListFile() const { return c_.TempFolder + QStringLiteral("~jdel"); }

void DeleteOperation::deletearchiveClick() {
    ArchiveSession& s = c_.Session();
    const TArchiveKind kind = s.ArchiveKind;
    const QString archive = s.ArchivePath;
    lastArguments_.clear();
    lastCommandText_.clear();
    lastNames_.clear();
    if (s.Flags.Locked || s.Flags.AutoLocked) {
        c_.Ui().ShowInfo(Tr("Mainmessages", "13", "Locked Archive ! Can not make modifications !"));
        return;
    }
    if (!ConsoleKind(kind) && kind != akZip && kind != akLha) return;  // the kind offers no Delete

    QString switches = QStringLiteral(" -y ");
    QStringList switchArgs{QStringLiteral("-y")};
    QString program;
    if (ConsoleKind(kind)) {
        // A non-empty ProgramFolder is passed for both search places; otherwise the
        // archiver-folder setting and ProgramDir() are passed.
        const QString folder = ProgramFolder;
        program = LocateKindProgram(kind, folder.isEmpty() ? c_.Program().ArchiverDir : folder,
                                    folder.isEmpty() ? ProgramDir() : folder);
        if (!c_.RequireProgramFile(program)) return;
        if (s.Flags.PasswordProtected) {
            // The password is asked for only while the session has none. JAR takes it after -g and
            // the other kinds after -p, joined to the switch with no space.
            if (c_.SessionPassword.isEmpty()) c_.AskPassword();
            const QString sw = kind == akJar ? QStringLiteral("-g") : QStringLiteral("-p");
            switches += QLatin1Char(' ') + sw + c_.SessionPassword + QLatin1Char(' ');
            switchArgs << sw + c_.SessionPassword;
        }
    }

    // Drops stay refused from here on, and both later exits (cancel and the end of the run) turn
    // them back on.
    c_.SetDropAccepted(false);
    QFile::remove(ListFile());
    DeleteWindowSetup setup;
    setup.kind = kind;
    setup.selectedCount = c_.selectedCount ? c_.selectedCount() : 0;
    setup.chapterCount = s.ChapterCount;
    DeleteChoice choice;
    auto confirm = [this](const QString& question) {
        return c_.Ui().ShowMessageBox(question, mkWarning, 0, mbYesNo) == 0;
    };
    // A missing askDelete hook counts as a refusal.
    c_.OperationConfirmed = askDelete && askDelete(setup, choice, confirm);
    if (!c_.OperationConfirmed) {
        c_.SetDropAccepted(true);
        return;
    }
    const QStringList names = NamesOf(kind, choice);
    lastNames_ = names;
    // The progress maximum for JAR is the selected count plus 20, and for ACE twice that count
    // plus 20; 10 selected entries give 30 and 40. RAR and 7-Zip get theirs in DeleteWithConsole.
    if (kind == akJar) c_.ShowProgress(setup.selectedCount + 20);
    if (kind == akAce) c_.ShowProgress(2 * setup.selectedCount + 20);
    if (kind == akZip)
        DeleteZip(choice, names);
    else if (kind == akLha)
        DeleteLha(archive, names);
    else
        DeleteWithConsole(kind, choice, names, program, switches, switchArgs);
    c_.HideProgress();
    // OpenAgain sets this flag to true, so it is cleared here once the whole operation is over.
    c_.OperationConfirmed = false;
    c_.SetDropAccepted(true);
}

QStringList DeleteOperation::NamesOf(TArchiveKind kind, const DeleteChoice& choice) const {
    QStringList names;
    switch (choice.files) {
        case DeleteFiles::All:
            // With All chosen, only LHA gets a name here; ZIP supplies its own *.* in DeleteZip,
            // and the console kinds add their pattern in BuildDeleteCommand.
            if (kind == akLha) names << QStringLiteral("*.*");
            break;
        case DeleteFiles::Selected: {
            const QList<int> rows = c_.selectedRows ? c_.selectedRows() : QList<int>();
            for (int r : rows) {
                const TTreeData entry = c_.Model().Row(r);
                // A top-level ZIP or LHA entry carries the separator as its folder: it names
                // that entry alone, not one of the same name in a folder.
                const bool anchor = entry.EntryDir.isEmpty() && (kind == akZip || kind == akLha);
                // For example, a top-level readme.txt in a ZIP becomes /readme.txt, while in a RAR
                // it stays readme.txt.
                const QString folder = anchor ? QStringLiteral("/") : entry.EntryDir;
                names << folder + entry.EntryName;
            }
            break;
        }
        case DeleteFiles::Wildcards:
            names = choice.wildcards;
            break;
    }
    return names;
}

void DeleteOperation::DeleteZip(const DeleteChoice& choice, const QStringList& names) {
    TZipMaster& zip = b_.zip;
    c_.SetBusy(false);
    c_.SetLastOutput({});
    const bool all = choice.files == DeleteFiles::All;
    zip.FSpecArgs = all ? QStringList{QStringLiteral("*.*")} : names;
    // Selected entries are deleted by their exact names: a '*' or '?' in a name is no pattern.
    zip.FSpecExact = choice.files == DeleteFiles::Selected;
    try {
        // The component writes the new archive beside the old one and renames it over the old
        // one only when it is complete; its update event shows what is left.
        zip.Delete();
    } catch (const std::exception&) {
        c_.Ui().ShowInfo(Tr("Mainmessages", "28", "Fatal Zip-/Unzip.dll Exception"));
    }
    // The component's file spec and exact matching are reset, so a later ZIP call does not reuse
    // these names.
    zip.FSpecArgs.clear();
    zip.FSpecExact = false;
    c_.SetBusy(true);
}

void DeleteOperation::DeleteLha(const QString& archive, const QStringList& names) {
    c_.SetStatusPanel(1, DeletingText());
    c_.SetBusy(false);
    // The command is d and the archive path, quoted and in its 8-bit file-name encoding, followed
    // by each name in UTF-8 ending in CR LF.
    QByteArray command = "d \"" + QFile::encodeName(archive) + "\" ";
    for (const QString& name : names) command += name.toUtf8() + "\r\n";
    std::vector<char> output(kLhaOutputSize, '\0');
    try {
        TZuvArchive& lib = b_.lha;
        if (!lib.IsLoaded()) lib.Load(true);
        // The library writes the new archive to a temporary file and renames it over the
        // old one only when everything succeeded.
        lib.Command(nullptr, command.constData(), output.data(), kLhaOutputSize);
        QStringList lines = QString::fromUtf8(output.data()).split(QStringLiteral("\r\n"));
        // A report that ends in CR LF leaves an empty last piece, which is removed.
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
        c_.SetLastOutput(lines);
    } catch (const EZuvArchiveError& e) {
        // On a library error, its message becomes the last output and is shown; the archive is
        // reopened either way.
        c_.SetLastOutput({QString::fromLocal8Bit(e.what())});
        c_.Ui().ShowInfo(QString::fromLocal8Bit(e.what()));
    }
    OpenAgain(archive);
    c_.SetBusy(true);
}

void DeleteOperation::DeleteWithConsole(TArchiveKind kind, const DeleteChoice& choice, const QStringList& names,
                                        const QString& program, const QString& switches,
                                        const QStringList& switchArgs) {
    const QString archive = c_.Session().ArchivePath;
    QFile list(ListFile());
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        c_.Ui().ShowInfo(ListFile() + QStringLiteral(" : ") + Tr("Mainmessages", "92", "Could not open file"));
        return;
    }
    // Writes one name per line, each ending in CR LF, in the byte form OperationNameBytes gives
    // for this kind.
    for (const QString& name : names) list.write(OperationNameBytes(kind, name) + "\r\n");
    list.close();

    const DeleteCommand command = BuildDeleteCommand(kind, choice, program, switches, switchArgs, archive, ListFile());
    // The session password is passed as a secret both to MaskPasswordSwitches for the stored text
    // and to the console run.
    const QStringList secrets = c_.SessionPassword.isEmpty() ? QStringList() : QStringList{c_.SessionPassword};
    lastArguments_ = command.args;
    lastCommandText_ = MaskPasswordSwitches(command.text, secrets);

    c_.SetStatusPanel(1, DeletingText());
    c_.SetBusy(false);
    // RAR and 7-Zip have no progress window yet and get one sized 100; JAR and ACE keep the
    // maximum set in deletearchiveClick.
    if (!c_.ProgressVisible()) c_.ShowProgress(100);
    c_.SetProgress(1);
    SharedConsole& console = InstallMainConsole(c_);
    console.SetProgressStart(1);
    const bool started = console.Run(lastCommandText_, command.args, secrets, false, true);
    // A run that did not start is reported as program not found, and the archive is still
    // reopened.
    if (!started)
        c_.Ui().ShowInfo(program + QStringLiteral(" ") + Tr("Mainmessages", "05", "not found") + QStringLiteral(" !"));
    c_.HideProgress();
    c_.SetStatusPanel(1, QString());
    console.Capture().ClearRedirectLines();
    OpenAgain(archive);
    c_.SetBusy(true);
}

void DeleteOperation::OpenAgain(const QString& archive) {
    // Reopens the same path so the listing shows what is left; deletearchiveClick clears
    // OperationConfirmed again afterwards.
    c_.OperationConfirmed = true;
    c_.Session().ArchivePath = archive;
    c_.Open();
}

}  // namespace pellora
