#include "ExtractOperation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "ExtractHistory.h"
#include "ExtractNames.h"
#include "AceCallbacks.h"
#include "ExtractRun.h"
#include "kinds/KindTable.h"
#include "platform/PlatformPaths.h"
#include "session/Backends.h"
#include "session/MainController.h"
#include "settings/SettingsStore.h"
#include "settings/languageunit.h"

namespace pellora {

ExtractOperation::ExtractOperation(MainController& controller, SettingsStore& store, ExtractUi& ui,
                                   Backends& backends)
    : c_(controller), store_(store), ui_(ui), b_(backends) {}

ExtractOperation::~ExtractOperation() = default;

QString ExtractOperation::PurposeFolder() const {
    switch (Purpose) {
        case epInstall: return c_.TempFolder + QStringLiteral("~setup/");
        case epView: return c_.TempFolder + QStringLiteral("view/");
        case epDragOut: return c_.TempFolder + QStringLiteral("extract/");
        default: return {};
    }
}

QString ExtractOperation::SelectionListFile() const { return c_.TempFolder + QStringLiteral("~jextr"); }

void ExtractOperation::Log(const QString& line) { c_.AddLastOutputLine(line); }

void ExtractOperation::AddOperationName(const QString& name) {
    filelistbox_ << name;
    listFileLines_ << OperationNameBytes(c_.Session().ArchiveKind, name);
}

bool ExtractOperation::SaveSelectionListFile() {
    QFile f(SelectionListFile());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    for (const QByteArray& line : listFileLines_) f.write(line + "\r\n");
    filelistbox_.clear();
    listFileLines_.clear();
    return f.flush();
}

bool ExtractOperation::AskPassword() {
    QString password;
    if (!ui_.AskPassword(password)) return false;
    c_.SessionPassword = password;
    return true;
}

void ExtractOperation::extractClick() {
    Run run;
    ArchiveSession& s = c_.Session();
    run.kind = s.ArchiveKind;
    run.archive = s.ArchivePath;
    const QList<int> rows = c_.selectedRows ? c_.selectedRows() : QList<int>();
    run.selectedRows = rows;

    // Start.
    c_.SetDropAccepted(false);
    c_.SetBusy(false);
    c_.SetStatusPanel(1, Tr("Mainmessages", "40", "Extracting file(s)") + QStringLiteral(" ......"));
    run.overwriteAll = c_.Program().OverwriteZipAce;
    run.switches = QStringLiteral(" -y ");
    run.switchArgs = {QStringLiteral("-y")};
    CancelRequested = false;
    AceState().CancelRequested = false;
    filelistbox_.clear();
    listFileLines_.clear();
    lastArguments_.clear();
    lastCommandText_.clear();
    c_.SetLastOutput({});  // the log shows this run, not the listing or an earlier run

    if (PrepareKind(run)) {
        ChooseTarget(run);
        if (c_.OperationConfirmed && !run.choice.folder.isEmpty()) {
            Execute(run);
            if (run.choice.startExplorer && c_.OperationConfirmed &&
                (c_.StartMode == smNone || c_.StartMode == smExtractTo) && Purpose == epNormal)
                ui_.OpenFolder(target_);
        }
    }
    End(run);
}

bool ExtractOperation::PrepareKind(Run& run) {
    const KindRow& row = KindInfo(run.kind);
    const ArchiveFlags& f = c_.Session().Flags;
    if (row.program[0] == '\0') return true;
    // One lookup, the listing's: the kind's folder, then PATH. ProgramFolder overrides both.
    const QString archivers = ProgramFolder.isEmpty() ? c_.Program().ArchiverDir : ProgramFolder;
    run.program = LocateKindProgram(run.kind, archivers, ProgramFolder.isEmpty() ? ProgramDir() : ProgramFolder);
    // ACE runs its library unless the console is asked for; the program is checked then.
    if (row.family == KindFamily::Console && !c_.RequireProgramFile(run.program)) return false;
    if (row.kind == akHki) {  // unhki takes no switches before its verb
        run.switches.clear();
        run.switchArgs.clear();
    }
    if (row.kind == akJar && c_.Program().SkipEnvelopeTest) run.AddSwitch(QStringLiteral(" -he "), {QStringLiteral("-he")});
    const QString sw = QString::fromLatin1(row.passwordSwitch);
    switch (row.extractPassword) {
        case PasswordRule::WhenProtected:
            if (!f.PasswordProtected) break;
            if (c_.SessionPassword.isEmpty()) AskPassword();
            run.AddSwitch(QLatin1String(" ") + sw + c_.SessionPassword + QLatin1String(" "), {sw + c_.SessionPassword});
            break;
        case PasswordRule::WhenGiven:
            if (c_.SessionPassword.isEmpty()) break;
            run.AddSwitch(QLatin1String(" ") + sw + c_.SessionPassword + QLatin1String(" "), {sw + c_.SessionPassword});
            break;
        case PasswordRule::None:
            break;
    }
    return true;
}

void ExtractOperation::ChooseTarget(Run& run) {
    EntryListModel& model = c_.Model();
    run.firstEntry = model.Count() > 0 ? model.Row(0).EntryName : QString();
    QFile::remove(SelectionListFile());

    ExtractChoice& ch = run.choice;
    ch.allFiles = run.selectedRows.isEmpty();
    const bool shown = !(c_.Unattended || MultiExtractRunning || Purpose != epNormal);
    if (c_.Unattended) {
        ch.folder = UnattendedTarget(c_.StartMode, run.archive, c_.DropFolder);
        if (ch.folder.isEmpty()) ch.folder = FolderNamedAfterArchive(run.archive);
        ch.allFiles = true;
    } else if (MultiExtractRunning) {
        ch.folder = MultiExtractSameFolder ? MultiExtractFolder
                                           : FolderNamedAfterArchive(MultiExtractFolder, run.archive);
    } else if (Purpose != epNormal) {
        ch.folder = PurposeFolder();
        ch.allFiles = Purpose == epInstall;
    }

    const KindRow& row = KindInfo(run.kind);
    // The console archivers read a verb first; the common archivers' command starts with it.
    const bool console = row.family == KindFamily::Console || row.family == KindFamily::AceLibrary;
    const bool zuv = row.family == KindFamily::CommonArchiver;
    const QString verbPrefix = QString::fromLatin1(row.verbPrefix);
    if (shown) {
        SettingsRoot& user = store_.User();
        ExtractWindowSetup setup;
        setup.kind = run.kind;
        setup.archivePath = run.archive;
        setup.startFolder = c_.Program().ExtractFolder;
        setup.selectedCount = int(run.selectedRows.size());
        setup.chapterCount = c_.Session().ChapterCount;
        setup.hasRecoveryRecords = c_.Session().Flags.HasRecoveryRecords;
        setup.alwaysDosBox = c_.Program().AlwaysDosBox;
        setup.history = ReadExtractHistory(user);
        setup.startExplorer = ReadStartExplorer(user, false);
        if (!ui_.AskTarget(setup, ch) || ch.folder.isEmpty()) {
            c_.OperationConfirmed = false;
            return;
        }
        c_.OperationConfirmed = true;
        c_.Prefs().Program().ExtractFolder = ch.folder;
        const QString verb = ch.useFolder ? QStringLiteral("x") : QStringLiteral("e");
        if (console) run.PrefixSwitch(QLatin1String(" ") + verbPrefix + verb + QLatin1String(" "), verbPrefix + verb);
        if (zuv) run.switches = verb + QLatin1String(" ");
        if (!ch.allFiles)
            for (int r : run.selectedRows) {
                const TTreeData row = model.Row(r);
                AddOperationName(row.EntryDir + row.EntryName);
            }
        static const char* const kUpdate[] = {"-u", "-u1", "-u2"};
        if (ch.update >= euNewer && ch.update <= euDate)
            run.AddSwitch(QLatin1String(" ") + QLatin1String(kUpdate[ch.update]) + QLatin1String(" "),
                          {QLatin1String(kUpdate[ch.update])});
        if (run.kind == akJar) {
            if (ch.recovery) run.AddSwitch(QStringLiteral(" -hx "), {QStringLiteral("-hx")});
            if (ch.allChapters) run.AddSwitch(QStringLiteral(" -jb1- "), {QStringLiteral("-jb1-")});
            if (ch.selectChapters) {
                const QString jb = QStringLiteral("-jb%1-%2").arg(ch.firstChapter).arg(ch.lastChapter);
                run.AddSwitch(QLatin1String(" ") + jb + QLatin1String(" "), {jb});
            }
        }
    } else {
        if (console) run.PrefixSwitch(QLatin1String(" ") + verbPrefix + QLatin1String("x "), verbPrefix + QLatin1String("x"));
        if (zuv)
            run.switches = (run.kind != akTar && (Purpose == epView || Purpose == epDragOut))
                               ? QStringLiteral("x -y ")
                               : QStringLiteral("x ");
        if (!ch.allFiles)
            for (int r : run.selectedRows) {
                const TTreeData row = model.Row(r);
                AddOperationName(row.EntryDir + row.EntryName);
            }
        ch.dosBox = c_.Program().AlwaysDosBox;
    }
    if (!c_.OperationConfirmed) return;

    // Target fix-ups.
    ch.folder = FixTargetFolder(ch.folder);
    target_ = ch.folder;
    // The folders mkpath is about to make, deepest first.
    createdFolders_.clear();
    for (QString f = QDir::cleanPath(target_); !f.isEmpty() && !QFileInfo::exists(f);
         f = QFileInfo(f).absolutePath()) {
        createdFolders_ << f;
        if (f == QFileInfo(f).absolutePath()) break;
    }
    if (!QFileInfo(target_).isDir() && !QDir().mkpath(target_)) {
        c_.Ui().ShowInfo(QStringLiteral("Cannot create the folder \"") + target_ + QStringLiteral("\" !"));
        ch.folder.clear();
    }
}

void ExtractOperation::Execute(Run& run) {
    switch (KindInfo(run.kind).family) {
        case KindFamily::ZipComponent: ExtractZip(run); break;
        case KindFamily::RarLibrary: ExtractRar(run); break;
        case KindFamily::AceLibrary:
            if (run.choice.dosBox) ExtractConsole(run);
            else ExtractAce(run);
            break;
        case KindFamily::Cabinet: ExtractCab(run); break;
        case KindFamily::CommonArchiver: ExtractZuv(run); break;
        case KindFamily::Console: ExtractConsole(run); break;
        case KindFamily::OwnFormat: ExtractOwnFormat(run); break;
        case KindFamily::None: break;
    }
}

void ExtractOperation::End(Run& run) {
    // Folders the run made and left empty are not the user's: they go again.
    for (const QString& folder : std::as_const(createdFolders_))
        if (!QDir().rmdir(folder)) break;
    createdFolders_.clear();
    filelistbox_.clear();
    listFileLines_.clear();
    c_.Unattended = false;
    MultiExtractRunning = false;
    c_.SetDropAccepted(true);
    ui_.SetProgressVisible(false);
    c_.SetBusy(true);
    c_.SetStatusPanel(1, Tr("Mainmessages", "01", "Selected files") + QStringLiteral(" : ") +
                             QString::number(run.selectedRows.size()));
    c_.OperationConfirmed = false;
    c_.StartMode = smNone;
    c_.SetCaption(MainController::BaseCaption() + c_.Session().ArchivePath);
}

}  // namespace pellora
