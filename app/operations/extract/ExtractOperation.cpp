#include "ExtractOperation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "ExtractHistory.h"
#include "ExtractNames.h"
#include "AceCallbacks.h"
#include "ExtractRun.h"
#include "session/MainController.h"
#include "settings/SettingsStore.h"
#include "settings/languageunit.h"

namespace pellora {

ExtractOperation::ExtractOperation(MainController& controller, SettingsStore& store, ExtractUi& ui,
                                   ExtractBackends backends)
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

QString ExtractOperation::FindArchiver(const QString& baseName) const {
    QString dir = ProgramFolder.isEmpty() ? c_.Program().ArchiverDir : ProgramFolder;
    if (!dir.isEmpty()) {
        if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
        if (QFileInfo(dir + baseName).isFile()) return dir + baseName;
    }
    const QString onPath = QStandardPaths::findExecutable(baseName);
    return onPath.isEmpty() ? dir + baseName : onPath;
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
    const ArchiveFlags& f = c_.Session().Flags;
    auto password = [&](const char* sw) {
        if (c_.SessionPassword.isEmpty()) AskPassword();
        run.AddSwitch(QLatin1String(" ") + QLatin1String(sw) + c_.SessionPassword + QLatin1String(" "),
                      {QLatin1String(sw) + c_.SessionPassword});
    };
    switch (run.kind) {
        case akJar:
            run.program = FindArchiver(QStringLiteral("jar32"));
            if (!c_.RequireProgramFile(run.program)) return false;
            if (f.PasswordProtected && c_.SessionPassword.isEmpty()) AskPassword();
            if (c_.Program().SkipEnvelopeTest) run.AddSwitch(QStringLiteral(" -he "), {QStringLiteral("-he")});
            if (f.PasswordProtected) password("-g");
            break;
        case akAce:
            run.program = FindArchiver(QStringLiteral("ace32"));
            if (f.PasswordProtected) password("-p");
            break;
        case akRkive:
            run.program = FindArchiver(QStringLiteral("rkive"));
            if (!c_.RequireProgramFile(run.program)) return false;
            if (!c_.SessionPassword.isEmpty())
                run.AddSwitch(QStringLiteral(" -P") + c_.SessionPassword + QStringLiteral(" "),
                              {QStringLiteral("-P") + c_.SessionPassword});
            break;
        case akHki:
            run.switches.clear();
            run.switchArgs.clear();
            run.program = FindArchiver(QStringLiteral("unhki"));
            if (!c_.RequireProgramFile(run.program)) return false;
            break;
        case akSevenZip:
            run.program = FindArchiver(QStringLiteral("7za"));
            if (!c_.RequireProgramFile(run.program)) return false;
            if (f.PasswordProtected) password("-p");
            break;
        default:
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

    const bool console = KindIn(run.kind, {akJar, akAce, akHki, akSevenZip});
    const bool zuv = KindIn(run.kind, {akLha, akArj, akTar});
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
        if (console) run.PrefixSwitch(QLatin1String(" ") + verb + QLatin1String(" "), verb);
        if (zuv) run.switches = verb + QLatin1String(" ");
        if (run.kind == akRkive) run.PrefixSwitch(QLatin1String(" -") + verb + QLatin1String(" "), QLatin1String("-") + verb);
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
        if (console) run.PrefixSwitch(QStringLiteral(" x "), QStringLiteral("x"));
        if (run.kind == akRkive) run.PrefixSwitch(QStringLiteral(" -x "), QStringLiteral("-x"));
        if (zuv)
            run.switches = (KindIn(run.kind, {akLha, akArj}) && (Purpose == epView || Purpose == epDragOut))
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
    if (!QFileInfo(target_).isDir() && !QDir().mkpath(target_)) {
        c_.Ui().ShowInfo(QStringLiteral("Cannot create the folder \"") + target_ + QStringLiteral("\" !"));
        ch.folder.clear();
    }
}

void ExtractOperation::Execute(Run& run) {
    switch (run.kind) {
        case akZip: ExtractZip(run); break;
        case akRar: ExtractRar(run); break;
        case akAce:
            if (run.choice.dosBox) ExtractConsole(run);
            else ExtractAce(run);
            break;
        case akCab: ExtractCab(run); break;
        case akGzip: ExtractGzip(run); break;
        case akUue: ExtractUue(run); break;
        case akBzip2: ExtractBzip2(run); break;
        case akTar:
        case akLha:
        case akArj: ExtractZuv(run); break;
        case akJar:
        case akRkive:
        case akHki:
        case akSevenZip: ExtractConsole(run); break;
        default: break;  // checksum lists hold nothing to extract
    }
}

void ExtractOperation::End(Run& run) {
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
