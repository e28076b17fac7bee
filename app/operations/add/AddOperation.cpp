/*
 * Runs the add for the main window. newarchiveClick chooses a kind and a path, closes the open
 * archive, applies the kind's New archive check and points the session at the new path before
 * calling Add(true); tooladdClick calls Add(false) for the open archive. Add copies controller and
 * session state into setup_, and the add window fills options_ and plan_ (ConfirmAdd does it alone
 * when the add is automatic and unattended). Add then writes the comment file, moves into the tree
 * folder, installs the Esc hooks and lets Execute dispatch on kind_ to the writer. The archive is
 * reopened on success, and an EndOfAdd guard resets the shared state however Add leaves.
 */
#include "AddOperation.h"

#include <QDir>
#include <algorithm>
#include <functional>
#include <QFile>
#include <QFileInfo>

#include "AddConfirm.h"
#include "AddKinds.h"
#include "ExtractNames.h"
#include "kinds/KindTable.h"
#include "platform/PlatformPaths.h"
#include "session/Backends.h"
#include "session/MainController.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

// Ends the add however it ends: the window is usable again and the state the add set is reset,
// also when a back-end throws.
class EndOfAdd {
public:
    explicit EndOfAdd(std::function<void()> end) : end_(std::move(end)) {}
    // Runs the reset on every exit from Add, whether an early return or an exception passing
    // through. Copying is deleted so the reset runs exactly once.
    ~EndOfAdd() { end_(); }
    EndOfAdd(const EndOfAdd&) = delete;
    EndOfAdd& operator=(const EndOfAdd&) = delete;

private:
    std::function<void()> end_;
};

// A name ending in "*.*" stands for all files below a folder, so the one-file kinds refuse it.
bool IsFolderSpec(const QString& name) { return name.endsWith(QLatin1String("*.*")); }

// The start modes after which the program ends: the archive is not listed again.
bool EndsProgram(int startMode) { return startMode == smAddOne || startMode == smAddOneTo || startMode == smAddFiles; }

}  // namespace

AddOperation::AddOperation(MainController& controller, AddUi& ui) : c_(controller), ui_(ui) {}

// With ProgramFolder empty, the archivers are looked for in the settings' ArchiverDir and
// ProgramDir() is passed as the second folder; otherwise ProgramFolder is given for both.
QString AddOperation::Program(TArchiveKind kind) const {
    const QString archivers = ProgramFolder.isEmpty() ? c_.Program().ArchiverDir : ProgramFolder;
    return LocateKindProgram(kind, archivers, ProgramFolder.isEmpty() ? ProgramDir() : ProgramFolder);
}

void AddOperation::newarchiveClick() {
    ArchiveSession& s = c_.Session();
    int filter = c_.Prefs().Program().FavoriteKind;
    // A favourite that names no row falls back to filter 3, the Zip row.
    if (!AddKindOfFilter(filter)) filter = 3;
    // Only unattended runs and smAddOneTo propose the prepared name; otherwise the dialog starts
    // without a name.
    QString proposed = (c_.Unattended || c_.StartMode == smAddOneTo) ? c_.NewArchiveName : QString();
    QString chosen;
    if (c_.Unattended) {
        // An unattended run without a prepared name ends up with an empty choice and is treated
        // like Cancel below.
        chosen = proposed.isEmpty() ? QString() : QFileInfo(proposed).absoluteFilePath();
    } else {
        // The dialog may change filter, so the row is looked up only after it returns.
        chosen = ui_.AskNewArchive(c_.SourceFolder, proposed, filter);
    }
    if (chosen.isEmpty()) {
        c_.OperationConfirmed = false;
        return;
    }
    const AddKindRow* row = AddKindOfFilter(filter);
    // The names a start mode prepared outlive the close of the open archive.
    const QStringList names = c_.Names();
    // Close runs with OperationConfirmed and KeepArchivePath both false. Afterwards the saved
    // names and confirmation are restored for Add. A check that fails below returns with the
    // previous archive already closed.
    const bool confirmed = c_.OperationConfirmed;
    c_.OperationConfirmed = false;
    s.KeepArchivePath = false;
    c_.Close();
    c_.SetNames(names);
    c_.OperationConfirmed = confirmed;
    // The chosen name always gets the kind's extension, e.g. "/home/u/backup.tar" with the Zip row
    // becomes "/home/u/backup.zip". The checks below test this forced path.
    const QString path = ForceExtension(chosen, QString::fromLatin1(row->extension));
    switch (row->check) {
        case NewArchiveCheck::Program:
            if (!c_.RequireProgramFile(Program(row->kind))) return;
            break;
        case NewArchiveCheck::MustNotExist:
            if (QFileInfo::exists(path)) {
                c_.Ui().ShowInfo(
                    Tr("Mainmessages", "11", "Archive already exists ! You can not add files to a cabinet archive") +
                    QStringLiteral(" !"));
                return;
            }
            break;
        case NewArchiveCheck::OneFile:
            // More than one name, or any folder specification, is refused; an empty name list
            // passes.
            if (names.size() > 1 || std::any_of(names.begin(), names.end(), IsFolderSpec)) {
                c_.Ui().ShowInfo(Tr("Mainmessages", "62", "You can only add one file") + QStringLiteral(" !"));
                return;
            }
            break;
        case NewArchiveCheck::Library:
            // Among the Library kinds only LHA loads anything here; Tar passes with no action.
            if (row->kind == akLha && !c_.Back().lha.IsLoaded()) c_.Back().lha.Load(true);
            break;
        case NewArchiveCheck::None:
            break;
    }
    // Unattended runs and an unchanged choice only set the favourite in memory; a different choice
    // made in the dialog is saved.
    if (c_.Unattended || filter == c_.Prefs().Program().FavoriteKind) {
        c_.Prefs().Program().FavoriteKind = filter;
    } else {
        // Another kind the user chose is offered first from now on, also after a restart.
        c_.Prefs().SaveFavoriteKind(filter);
    }
    // Without a start mode, the next source folder becomes the new archive's folder.
    if (c_.StartMode == smNone) c_.SourceFolder = QFileInfo(path).absolutePath();
    s.KeepArchivePath = true;
    s.Flags.Locked = false;
    s.ArchiveKind = row->kind;
    s.ArchivePath = path;
    Add(true);
}

void AddOperation::Add(bool newArchive) {
    ArchiveSession& s = c_.Session();
    // Clears the names, flags and kept path, then enables dropping when no archive is set or the
    // kind accepts drops while unlocked, and hides the progress.
    const EndOfAdd end([this, &s] {
        s.KeepArchivePath = false;
        c_.SetNames({});
        c_.OperationConfirmed = false;
        c_.Unattended = false;
        c_.SetDropAccepted(s.ArchivePath.isEmpty() || KindAcceptsDrop(s.ArchiveKind, s.Flags.Locked));
        ui_.SetProgressVisible(false);
        c_.SetBusy(true);
    });
    // A locked archive stops here; the guard above still resets the state.
    if (s.Flags.Locked) {
        c_.Ui().ShowInfo(Tr("Mainmessages", "13", "Locked Archive ! Can not make modifications !"));
        return;
    }
    kind_ = s.ArchiveKind;
    setup_ = AddWindowSetup{};
    // Every run starts with -y, in the shown text and in the argument list alike; JAR then adds
    // its header and work-folder switches to both.
    setup_.operationSwitches = QStringLiteral(" -y ");
    setup_.operationArgs = {QStringLiteral("-y")};
    const KindRow& kindRow = KindInfo(kind_);
    // Kinds that name a console program in their KindRow need that file present, or the add ends
    // before the window opens.
    if (kindRow.program[0] != '\0') {
        setup_.program = Program(kind_);
        if (!c_.RequireProgramFile(setup_.program)) return;
    }
    const AddKindRow* addRow = AddKindInfo(kind_);
    // The password is asked only for kinds that carry the archive's password, when the archive is
    // protected and no session password is known yet.
    if (addRow && addRow->archivePasswordCarried && s.Flags.PasswordProtected && c_.SessionPassword.isEmpty())
        c_.AskPassword();
    if (kind_ == akJar) {
        setup_.operationSwitches += QStringLiteral(" -hf -hbd0 -w") + c_.TempFolder + QLatin1Char(' ');
        setup_.operationArgs << QStringLiteral("-hf") << QStringLiteral("-hbd0")
                             << QStringLiteral("-w") + c_.TempFolder;
    }
    AddConfirmed = false;
    c_.SetDropAccepted(false);
    // Any add list left in the temporary folder by an earlier add is removed before the window
    // runs.
    QFile::remove(AddListFile(c_.TempFolder));

    setup_.kind = kind_;
    setup_.archivePath = s.ArchivePath;
    setup_.newArchive = newArchive;
    const int mode = c_.StartMode;
    // True for the five start modes that prepare the names to add.
    setup_.startMode =
        mode == smAddOne || mode == smAddOneTo || mode == smAddFiles || mode == smAddDrop || mode == smDropped;
    setup_.addRecursive = c_.AddRecursive;
    setup_.autoAdd = c_.AutoAdd;
    setup_.sourceFolder = c_.SourceFolder;
    setup_.preparedNames = c_.Names();
    setup_.commentLines = newArchive ? QStringList() : c_.CommentLines();
    setup_.passwordProtected = s.Flags.PasswordProtected;
    setup_.sessionPassword = c_.SessionPassword;
    setup_.autoLocked = s.Flags.AutoLocked;
    setup_.encryptedEntries = s.Flags.EncryptedEntries;
    setup_.hiddenEntries = s.Flags.HiddenEntries;
    setup_.jarInternationalEdition = c_.Program().JarInternationalEdition;
    setup_.alwaysDosBox = c_.Program().AlwaysDosBox;
    setup_.tempFolder = c_.TempFolder;

    c_.OperationConfirmed = false;
    options_ = DefaultAddOptions(setup_);
    plan_ = AddPlan{};
    bool confirmed = false;
    // When the add is automatic and unattended, ConfirmAdd judges the defaults directly. Non-empty
    // text is a refusal: it is shown and the add ends.
    if (c_.AutoAdd && c_.Unattended) {
        // The window would confirm itself at once: the defaults are what it confirms.
        const QString refused = ConfirmAdd(setup_, options_, plan_);
        if (!refused.isEmpty()) c_.Ui().ShowInfo(refused);
        confirmed = refused.isEmpty();
    } else {
        confirmed = ui_.ShowAddWindow(setup_, options_, plan_);
    }
    if (!confirmed) {
        AddConfirmed = false;
        // A refused new archive is taken back out of the session, since newarchiveClick had
        // already pointed it at the new path.
        if (newArchive) {
            s.ArchivePath.clear();
            s.ArchiveKind = akNone;
        }
        return;
    }
    AddConfirmed = true;
    c_.SourceFolder = options_.treeFolder;
    // Only kinds with typedPasswordKept (JAR, ACE and RAR) keep a typed password as the session's
    // password.
    if (addRow && addRow->typedPasswordKept && options_.passwordCheck) c_.SessionPassword = options_.password;
    if (options_.archiveComment) {
        QFile::remove(CommentFile(c_.TempFolder));
        QFile comment(CommentFile(c_.TempFolder));
        if (comment.open(QIODevice::WriteOnly)) {
            QString text = options_.comment;
            // Line ends are unified and every line is written as UTF-8 ending in CRLF, so "a\r\nb"
            // becomes "a\r\nb\r\n". If the file cannot be opened, no comment file is written.
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            for (const QString& line : text.split(QLatin1Char('\n'))) comment.write(line.toUtf8() + "\r\n");
        }
    }
    // With no names, no wildcards and no recursion there is nothing to add, so nothing runs and
    // nothing is reopened.
    if (plan_.names.isEmpty() && !options_.wildcards && !options_.recursive) return;
    // An archive Pellora may not write is left as it is.
    const QFileInfo archiveInfo(plan_.archivePath);
    // Only an existing archive is checked, because a new path has no file yet to test.
    if (archiveInfo.exists() && !archiveInfo.isWritable()) {
        c_.Ui().ShowInfo(Tr("Mainmessages", "14", "Add failed") + QStringLiteral(" ! ") + plan_.archivePath +
                         QStringLiteral(" is write-protected"));
        return;
    }
    const QString savedFolder = QDir::currentPath();
    // The writers run with the tree folder as the current directory; the previous one is put back
    // on both normal and exceptional exit.
    if (!options_.treeFolder.isEmpty()) QDir::setCurrent(options_.treeFolder);
    c_.ProcessEvents();
    archive_ = plan_.archivePath;
    CancelRequested = false;
    // Esc reaches this run while it goes on.
    const std::function<void()> cancel = [this] {
        CancelRequested = true;
        c_.Back().zip.Cancel();
    };
    CancelHooks& hooks = c_.cancels;
    const CancelHooks saved = hooks;
    hooks.operationCancel = cancel;
    hooks.cabCancel = cancel;
    hooks.sfvStop = cancel;
    bool ok = false;
    try {
        ok = Execute();
    } catch (...) {
        // Hooks and folder are restored before the exception goes on, and the EndOfAdd guard still
        // runs during unwinding.
        hooks = saved;
        QDir::setCurrent(savedFolder);
        throw;
    }
    hooks = saved;
    QDir::setCurrent(savedFolder);
    // archive_ holds the plan's path, which for 7-Zip may have gained ".exe"; a failed run is not
    // reopened.
    if (ok) Reopen(archive_);
}

void AddOperation::AddFailed(const QString& why) {
    const QString text = Tr("Mainmessages", "14", "Add failed") + QStringLiteral(" !");
    // The output log gets the reason on the same line after a space; the message box puts it on a
    // new line.
    c_.AddLastOutputLine(why.isEmpty() ? text : text + QLatin1Char(' ') + why);
    c_.Ui().ShowInfo(why.isEmpty() ? text : text + QStringLiteral("\n") + why);
    c_.SetStatusPanel(1, QString());
}

void AddOperation::Reopen(const QString& path) {
    // After the three start modes that end the program, the archive is not opened again.
    if (EndsProgram(c_.StartMode)) return;
    ArchiveSession& s = c_.Session();
    s.ArchivePath = path;
    s.KeepArchivePath = true;
    c_.OperationConfirmed = true;
    c_.Open();
}

bool AddOperation::RunGzipOfSelection() {
    // Only the first selected name is compressed; with no names value(0) gives an empty path. The
    // gzip header gets the file name without its folder.
    const QString source = plan_.names.value(0);
    return RunGzip(source, QFileInfo(source).fileName());
}

// The writer of each kind: Pellora's own writers, the LHA library, or the kind's archiver.
bool AddOperation::Execute() {
    using Route = bool (AddOperation::*)();
    // Five console kinds share RunConsole; a kind with no entry makes Execute return false, so
    // nothing is reopened.
    static const struct {
        TArchiveKind kind;
        Route run;
    } kRoutes[] = {
        {akZip, &AddOperation::RunZip},          {akCab, &AddOperation::RunCabinet},
        {akTar, &AddOperation::RunTar},          {akGzip, &AddOperation::RunGzipOfSelection},
        {akBzip2, &AddOperation::RunBzip2},      {akUue, &AddOperation::RunUue},
        {akSfv, &AddOperation::RunSfv},          {akLha, &AddOperation::RunLha},
        {akJar, &AddOperation::RunConsole},      {akAce, &AddOperation::RunConsole},
        {akRar, &AddOperation::RunConsole},      {akRkive, &AddOperation::RunConsole},
        {akSevenZip, &AddOperation::RunConsole},
    };
    for (const auto& route : kRoutes)
        if (route.kind == kind_) return (this->*route.run)();
    return false;
}

}  // namespace pellora
