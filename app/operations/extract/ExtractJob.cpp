/*
 * Runs one extraction. Run calls Start to take the archive and reset the session flags, then
 * PrepareKind to locate the program and add password switches, then ChooseTarget to ask for or
 * derive the folder, verb, update switches and selected names and to create the folder. After
 * that, the route of the kind's family does the work, and End always restores the window.
 * `switches` (display text) and `switchArgs` (arguments) are built side by side. `filelistbox` and
 * `listFileLines_` are filled together by AddOperationName and emptied by SaveSelectionListFile or
 * End.
 */
#include "ExtractJob.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "AceCallbacks.h"
#include "ExtractHistory.h"
#include "ExtractNames.h"
#include "ExtractRoute.h"
#include "kinds/KindTable.h"
#include "platform/PlatformPaths.h"
#include "session/MainController.h"
#include "settings/SettingsStore.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

// Ends the run however it ends: the window is usable again and the session flags the run
// set are reset, also when a back-end throws.
class EndOfRun {
public:
    explicit EndOfRun(std::function<void()> end) : end_(std::move(end)) {}
    // The destructor calls `end_` exactly once; copying is deleted so it cannot run twice.
    ~EndOfRun() { end_(); }
    EndOfRun(const EndOfRun&) = delete;
    EndOfRun& operator=(const EndOfRun&) = delete;

private:
    std::function<void()> end_;
};

}  // namespace

ExtractJob::ExtractJob(const ExtractContext& ctx, const ExtractRequest& req)
    : c(ctx.c),
      store(ctx.store),
      ui(ctx.ui),
      b(ctx.b),
      cancelRequested(ctx.cancelRequested),
      context(ctx),
      request(req) {}

// Install, view and drag-out use fixed subfolders of the temp folder; any other purpose gets an
// empty folder.
QString ExtractJob::PurposeFolder() const {
    switch (request.Purpose) {
        case epInstall:
            return c.TempFolder + QStringLiteral("~setup/");
        case epView:
            return c.TempFolder + QStringLiteral("view/");
        case epDragOut:
            return c.TempFolder + QStringLiteral("extract/");
        default:
            return {};
    }
}

// A fixed name in the temp folder; ChooseTarget deletes any old copy before names are added.
QString ExtractJob::SelectionListFile() const { return c.TempFolder + QStringLiteral("~jextr"); }

void ExtractJob::Log(const QString& line) { c.AddLastOutputLine(line); }

void ExtractJob::AddOperationName(const QString& name) {
    filelistbox << name;
    // The display name and its byte form in the archive kind's encoding are added together, so
    // both lists stay the same length.
    listFileLines_ << OperationNameBytes(c.Session().ArchiveKind, name);
}

// If open fails, the lists are kept. Otherwise every line ends in CRLF and both lists are emptied,
// even when the flush then fails.
bool ExtractJob::SaveSelectionListFile() {
    QFile f(SelectionListFile());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    for (const QByteArray& line : listFileLines_) f.write(line + "\r\n");
    filelistbox.clear();
    listFileLines_.clear();
    return f.flush();
}

bool ExtractJob::AskPassword() {
    QString password;
    // A cancelled password dialog leaves the session password unchanged.
    if (!ui.AskPassword(password)) return false;
    c.SessionPassword = password;
    return true;
}

// The text form brings its own spaces; the argument form has none.
void ExtractJob::AddSwitch(const QString& text, const QStringList& args) {
    switches += text;
    switchArgs += args;
}

// Prepending puts a verb ahead of the initial " -y ".
void ExtractJob::PrefixSwitch(const QString& text, const QString& arg) {
    switches.prepend(text);
    switchArgs.prepend(arg);
}

void ExtractJob::Run() {
    Start();
    // Created right after Start, so End runs on every later return and also when a back-end
    // throws.
    const EndOfRun end([this] { End(); });
    if (!PrepareKind()) return;
    ChooseTarget();
    // Stops when the window was cancelled, or when the folder was cleared because it could not be
    // created.
    if (!c.OperationConfirmed || choice.folder.isEmpty()) return;
    // A family with no route extracts nothing, but End still runs.
    if (const ExtractRoute* route = RouteOfFamily(KindInfo(kind).family, choice.dosBox)) route->Extract(*this);
    // The folder is opened only for a confirmed normal extraction started with no start mode or
    // with smExtractTo.
    if (choice.startExplorer && c.OperationConfirmed && (c.StartMode == smNone || c.StartMode == smExtractTo) &&
        request.Purpose == epNormal)
        ui.OpenFolder(target);
}

void ExtractJob::Start() {
    ArchiveSession& s = c.Session();
    kind = s.ArchiveKind;
    archive = s.ArchivePath;
    // Uses the request's rows if given, otherwise the controller's selection callback, otherwise
    // none. No rows later means all files.
    selectedRows = request.Rows ? *request.Rows : c.selectedRows ? c.selectedRows() : QList<int>();
    c.SetDropAccepted(false);
    c.SetBusy(false);
    c.SetStatusPanel(1, Tr("Mainmessages", "40", "Extracting file(s)") + QStringLiteral(" ......"));
    overwriteAll = c.Program().OverwriteZipAce;
    // Every run starts with " -y "; PrepareKind clears it for HKI.
    switches = QStringLiteral(" -y ");
    switchArgs = {QStringLiteral("-y")};
    cancelRequested = false;
    // Both the job's flag and the ACE library's flag are cleared before anything runs.
    AceState().CancelRequested = false;
    c.SetLastOutput({});  // the log shows this run, not the listing or an earlier run
}

bool ExtractJob::PrepareKind() {
    const KindRow& row = KindInfo(kind);
    const ArchiveFlags& f = c.Session().Flags;
    // A kind with no program string skips the lookup and all password switches.
    if (row.program[0] == '\0') return true;
    // One lookup, the listing's: the kind's folder, then PATH. A folder of the context
    // overrides both.
    const QString folder = context.programFolder;
    // A context folder replaces both the archiver folder and the second lookup folder.
    const QString archivers = folder.isEmpty() ? c.Program().ArchiverDir : folder;
    program = LocateKindProgram(kind, archivers, folder.isEmpty() ? ProgramDir() : folder);
    // ACE runs its library unless the console is asked for; the program is checked then.
    if (row.family == KindFamily::Console && !c.RequireProgramFile(program)) return false;
    if (row.kind == akHki) {  // unhki takes no switches before its verb
        switches.clear();
        switchArgs.clear();
    }
    if (row.kind == akJar && c.Program().SkipEnvelopeTest) AddSwitch(QStringLiteral(" -he "), {QStringLiteral("-he")});
    const QString sw = QString::fromLatin1(row.passwordSwitch);
    switch (row.extractPassword) {
        case PasswordRule::WhenProtected:
            if (!f.PasswordProtected) break;
            // If the user cancels the dialog, the switch is still added, with an empty password.
            if (c.SessionPassword.isEmpty()) AskPassword();
            // For example, a switch "-p" and a password "abc" give the text " -pabc " and the
            // argument "-pabc".
            AddSwitch(QLatin1String(" ") + sw + c.SessionPassword + QLatin1String(" "), {sw + c.SessionPassword});
            break;
        case PasswordRule::WhenGiven:
            if (c.SessionPassword.isEmpty()) break;
            AddSwitch(QLatin1String(" ") + sw + c.SessionPassword + QLatin1String(" "), {sw + c.SessionPassword});
            break;
        case PasswordRule::None:
            break;
    }
    return true;
}

void ExtractJob::ChooseTarget() {
    EntryListModel& model = c.Model();
    // The first row's name later names the output of a one-file format.
    firstEntry = model.Count() > 0 ? model.Row(0).EntryName : QString();
    QFile::remove(SelectionListFile());

    ExtractChoice& ch = choice;
    ch.allFiles = selectedRows.isEmpty();
    const TExtractPurpose purpose = request.Purpose;
    // The window appears only for an attended, normal run that is not part of a multi-extract.
    const bool shown = !(c.Unattended || request.MultiExtractRunning || purpose != epNormal);
    if (c.Unattended) {
        ch.folder = UnattendedTarget(c.StartMode, archive, c.DropFolder);
        if (ch.folder.isEmpty()) ch.folder = FolderNamedAfterArchive(archive);
        // An unattended run always extracts every entry.
        ch.allFiles = true;
    } else if (request.MultiExtractRunning) {
        ch.folder = request.MultiExtractSameFolder ? request.MultiExtractFolder
                                                   : FolderNamedAfterArchive(request.MultiExtractFolder, archive);
    } else if (purpose != epNormal) {
        ch.folder = PurposeFolder();
        // Install always takes every entry; view and drag-out keep the selection.
        ch.allFiles = purpose == epInstall;
    }

    const KindRow& row = KindInfo(kind);
    // The console archivers read a verb first; the common archivers' command starts with it.
    const bool console = row.family == KindFamily::Console || row.family == KindFamily::AceLibrary;
    const bool zuv = row.family == KindFamily::CommonArchiver;
    const QString verbPrefix = QString::fromLatin1(row.verbPrefix);
    auto addSelected = [&] {
        if (ch.allFiles) return;
        for (int r : selectedRows) {
            const TTreeData entry = model.Row(r);
            AddOperationName(entry.EntryDir + entry.EntryName);
        }
    };
    if (shown) {
        SettingsRoot& user = store.User();
        ExtractWindowSetup setup;
        setup.kind = kind;
        setup.archivePath = archive;
        setup.startFolder = c.Program().ExtractFolder;
        setup.selectedCount = int(selectedRows.size());
        setup.chapterCount = c.Session().ChapterCount;
        setup.hasRecoveryRecords = c.Session().Flags.HasRecoveryRecords;
        setup.alwaysDosBox = c.Program().AlwaysDosBox;
        setup.history = ReadExtractHistory(user);
        setup.startExplorer = ReadStartExplorer(user, false);
        if (!ui.AskTarget(setup, ch) || ch.folder.isEmpty()) {
            c.OperationConfirmed = false;
            return;
        }
        c.OperationConfirmed = true;
        c.Prefs().Program().ExtractFolder = ch.folder;
        const QString verb = ch.useFolder ? QStringLiteral("x") : QStringLiteral("e");
        // For console kinds, the verb is placed before " -y ", for example " x  -y ". For common
        // archivers, the whole text is replaced, so their command starts with the verb.
        if (console) PrefixSwitch(QLatin1String(" ") + verbPrefix + verb + QLatin1String(" "), verbPrefix + verb);
        if (zuv) switches = verb + QLatin1String(" ");
        addSelected();
        // Indexed by `ch.update`, and used only when that value lies between euNewer and euDate.
        static const char* const kUpdate[] = {"-u", "-u1", "-u2"};
        if (ch.update >= euNewer && ch.update <= euDate)
            AddSwitch(QLatin1String(" ") + QLatin1String(kUpdate[ch.update]) + QLatin1String(" "),
                      {QLatin1String(kUpdate[ch.update])});
        if (kind == akJar) {
            if (ch.recovery) AddSwitch(QStringLiteral(" -hx "), {QStringLiteral("-hx")});
            if (ch.allChapters) AddSwitch(QStringLiteral(" -jb1- "), {QStringLiteral("-jb1-")});
            if (ch.selectChapters) {
                // For example, chapters 2 to 5 give "-jb2-5".
                const QString jb = QStringLiteral("-jb%1-%2").arg(ch.firstChapter).arg(ch.lastChapter);
                AddSwitch(QLatin1String(" ") + jb + QLatin1String(" "), {jb});
            }
        }
    } else {
        if (console)
            PrefixSwitch(QLatin1String(" ") + verbPrefix + QLatin1String("x "), verbPrefix + QLatin1String("x"));
        // Only a non-TAR view or drag-out adds "-y"; everything else is plain "x ".
        if (zuv)
            switches = (kind != akTar && (purpose == epView || purpose == epDragOut)) ? QStringLiteral("x -y ")
                                                                                      : QStringLiteral("x ");
        addSelected();
        ch.dosBox = c.Program().AlwaysDosBox;
    }
    // Without the window, OperationConfirmed keeps the value the caller set.
    if (!c.OperationConfirmed) return;

    // Target fix-ups.
    ch.folder = FixTargetFolder(ch.folder);
    target = ch.folder;
    // The folders mkpath is about to make, deepest first.
    createdFolders_.clear();
    // Walks up from the target while each path is missing, recording it, deepest first. With only
    // "/a" existing, "/a/b/c" records "/a/b/c" and then "/a/b". The loop stops at a root, whose
    // parent is itself.
    for (QString f = QDir::cleanPath(target); !f.isEmpty() && !QFileInfo::exists(f); f = QFileInfo(f).absolutePath()) {
        createdFolders_ << f;
        if (f == QFileInfo(f).absolutePath()) break;
    }
    // Clearing the folder makes Run stop before any route runs.
    if (!QFileInfo(target).isDir() && !QDir().mkpath(target)) {
        c.Ui().ShowInfo(QStringLiteral("Cannot create the folder \"") + target + QStringLiteral("\" !"));
        ch.folder.clear();
    }
}

void ExtractJob::End() {
    // Folders the run made and left empty are not the user's: they go again.
    for (const QString& folder : std::as_const(createdFolders_))
        if (!QDir().rmdir(folder)) break;
    createdFolders_.clear();
    filelistbox.clear();
    listFileLines_.clear();
    // The unattended, confirmed and start-mode flags apply to one run only and are reset for the
    // next.
    c.Unattended = false;
    c.SetDropAccepted(true);
    ui.SetProgressVisible(false);
    c.SetBusy(true);
    c.SetStatusPanel(
        1, Tr("Mainmessages", "01", "Selected files") + QStringLiteral(" : ") + QString::number(selectedRows.size()));
    c.OperationConfirmed = false;
    c.StartMode = smNone;
    c.SetCaption(MainController::BaseCaption() + c.Session().ArchivePath);
}

}  // namespace pellora
