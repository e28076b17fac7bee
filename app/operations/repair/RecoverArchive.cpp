/*
 * Repairs a damaged archive chosen by the user. ZIP files go through the built-in RepairZip; JAR,
 * ACE and RAR files go through their console archiver with a repair verb. One table, kRecoverRows,
 * drives everything: the kind taken from the extension, the repaired file's name and folder, the
 * verb, and how an existing or missing result is treated. Every path through menuRecoverClick
 * turns drag-and-drop off at the start and on again before returning. On success the repaired copy
 * becomes the session's archive and is opened.
 */
#include "RecoverArchive.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "SharedConsole.h"
#include "ZipRepair.h"
#include "kinds/KindTable.h"
#include "platform/PlatformPaths.h"
#include "session/KindDetection.h"
#include "session/MainConsole.h"
#include "session/MainController.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

QString Repaired() { return Tr("Mainmessages", "34", "Archive repaired") + QStringLiteral(" !"); }
QString RepairFailed() { return Tr("Mainmessages", "35", "Repairing failed") + QStringLiteral(" !"); }

// The busy cursor for as long as it lives.
class BusyCursor {
public:
    // A null function is allowed: then nothing happens on either side. Otherwise the cursor is
    // turned back off on every way out of the scope.
    explicit BusyCursor(const std::function<void(bool)>& set) : set_(set) {
        if (set_) set_(true);
    }
    ~BusyCursor() {
        if (set_) set_(false);
    }

private:
    const std::function<void(bool)>& set_;
};

// Identity of a file at one moment: a repaired file counts only when the run made or changed it.
struct FileStamp {
    bool exists = false;
    QDateTime modified;
    qint64 size = -1;
    // A missing file gets a null time and size -1, so two "missing" stamps compare equal.
    static FileStamp Of(const QString& path) {
        const QFileInfo info(path);
        return {info.exists(), info.exists() ? info.lastModified() : QDateTime(), info.exists() ? info.size() : -1};
    }
    bool operator==(const FileStamp& o) const { return exists == o.exists && modified == o.modified && size == o.size; }
};

// What recovery does for each kind it can repair. Rows later in the table win when a file's
// extension matches more than one.
struct RecoverRow {
    TArchiveKind kind;
    const char* extension;        // upper-case, with the dot
    const char* extensionPrefix;  // an extension that starts with it counts too ("" none)
    const char* repairedName;     // the repaired file's name, or the prefix of the damaged file's
    bool nameFollows;             // the damaged file's name follows `repairedName`
    bool besideDamaged;           // written beside the damaged file, else in the current folder
    const char* verb;             // the archiver's repair verb; "" for Pellora's own repair
    bool existingRefused;         // an existing repaired file stops the run (it would be taken)
    bool failureReported;         // a run that made nothing says so
};
// Example: a ZIP named "/data/a.zip" is repaired to "/data/Repaired-a.zip". A RAR named "b.rar" is
// repaired to "fixed.b.rar" in the current folder. JAR and ACE always write the same fixed name
// there.
const RecoverRow kRecoverRows[] = {
    {akJar, ".J", ".J", "$recover.j", false, false, "rh", true, false},
    {akAce, ".ACE", ".C", "Repaired.ace", false, false, "r", false, true},
    {akZip, ".ZIP", "", "Repaired-", true, true, "", false, false},
    {akRar, ".RAR", "", "fixed.", true, false, "r", false, false},
};

// Returns the first row of that kind; kinds missing from the table get nullptr and count as not
// repairable.
const RecoverRow* RecoverRowOf(TArchiveKind kind) {
    for (const RecoverRow& row : kRecoverRows)
        if (row.kind == kind) return &row;
    return nullptr;
}

}  // namespace

QString RecoverArchive::DialogFilter() {
    // Entries alternate between description and pattern, separated by "|".
    return QStringLiteral(
        "Recoverable archives (*.j, *.ace, *.zip, *.rar)|*.j;*.ace;*.rar;*.zip|Jar archives (*.j)|*.j|"
        "Ace archives (*.ace)|*.ace|Zip archives (*.zip  (Only header) )|*.zip|Rar archives (*.rar)|*.rar|"
        "All files (*.*)|*.*");
}

TArchiveKind RecoverArchive::KindOfDamagedFile(const QString& path, TArchiveKind current) {
    const QString ext = UpperExtension(path);
    TArchiveKind kind = current;
    // All rows are checked and the last match is kept. An extension starting with ".C", such as
    // ".C01", becomes ACE. An extension that matches no row leaves `current`, which may be akNone
    // or a kind without a row.
    for (const RecoverRow& row : kRecoverRows)
        if (ext == QLatin1String(row.extension) ||
            (*row.extensionPrefix && ext.startsWith(QLatin1String(row.extensionPrefix))))
            kind = row.kind;
    return kind;
}

QString RecoverArchive::RepairedFileName(TArchiveKind kind, const QString& path) {
    const RecoverRow* row = RecoverRowOf(kind);
    if (!row) return {};
    const QFileInfo info(path);
    // Only ZIP writes beside the damaged file. The other kinds depend on the process's current
    // folder at the time of the call.
    const QString folder =
        row->besideDamaged ? info.absolutePath() + QLatin1Char('/') : QDir::currentPath() + QLatin1Char('/');
    return folder + QString::fromLatin1(row->repairedName) + (row->nameFollows ? info.fileName() : QString());
}

void RecoverArchive::menuRecoverClick() {
    // The results of the last run are cleared first, so a run that stops early never reports the
    // previous one.
    lastArguments_.clear();
    commandLine_.clear();
    lastRepairedEntries_ = -1;
    c_.SetDropAccepted(false);
    const QString file = askDamagedArchive ? askDamagedArchive(c_.SourceFolder, DialogFilter()) : QString();
    if (file.isEmpty()) {
        c_.SetDropAccepted(true);
        return;
    }
    ArchiveSession& s = c_.Session();
    // The open archive's kind is a fallback only while an archive path is set.
    const TArchiveKind open = s.ArchivePath.isEmpty() ? akNone : s.ArchiveKind;
    const TArchiveKind kind = KindOfDamagedFile(file, open);
    // The session's kind is overwritten even when the kind then proves not repairable.
    s.ArchiveKind = kind;
    const RecoverRow* row = RecoverRowOf(kind);
    if (!row) {
        c_.Ui().ShowInfo(Tr("Mainmessages", "33", "This archive typ can not be repaired") + QStringLiteral(" !"));
        c_.SetDropAccepted(true);
        return;
    }
    // An empty verb marks the built-in ZIP repair.
    if (*row->verb)
        RepairWithConsole(kind, file);
    else
        RepairZipFile(file);
}

void RecoverArchive::RepairZipFile(const QString& file) {
    const QString target = RepairedFileName(akZip, file);
    c_.SetStatusPanel(1, Tr("Mainmessages", "43", "Recover archive"));
    // A repaired copy made before is replaced only when the user says so.
    if (QFileInfo::exists(target) &&
        c_.Ui().ShowMessageBox(QLatin1Char('"') + target + QStringLiteral("\" already exists.\r\nReplace it ?"),
                               mkConfirmation, 0, mbYesNo) != 0) {
        // Any answer other than 0 keeps the old copy and ends the run without repairing.
        Finish();
        return;
    }
    c_.SetBusy(false);
    bool done = false;
    QString why;
    ZipRepairReport report;
    {
        BusyCursor busy(busyCursor);
        QElapsedTimer slice;
        slice.start();
        c_.ShowProgress(1000);
        try {
            done = RepairZip(QFile::encodeName(file).toStdString(), QFile::encodeName(target).toStdString(), &report,
                             [this, &slice](std::uint64_t at, std::uint64_t total) {
                                 // Updates run at most every 40 ms. Progress is scaled to 1000:
                                 // 250 of 1000 bytes gives 250, and a total of 0 gives 0. The
                                 // callback always returns true, so the repair is never stopped
                                 // from here.
                                 if (slice.elapsed() >= 40) {  // keeps the window responsive
                                     c_.SetProgress(total ? int(at * 1000 / total) : 0);
                                     c_.ProcessEvents();
                                     slice.restart();
                                 }
                                 return true;
                             });
        } catch (const std::exception& e) {
            // The exception text is kept and logged after the progress bar is hidden. `done` stays
            // false.
            why = QString::fromLocal8Bit(e.what());
        }
        // This runs inside the block, so the progress bar and the busy cursor are both gone before
        // any message box appears.
        c_.HideProgress();
    }
    if (done) {
        c_.AddLastOutputLine(QStringLiteral("Repaired ") + QString::number(report.entries) +
                             QStringLiteral(" entries of ") + file + QStringLiteral(" into ") + target);
        // Each entry whose CRC check failed is logged by name after the summary line.
        for (const std::string& name : report.crcFailures)
            c_.AddLastOutputLine(QStringLiteral("CRC error: ") + QString::fromStdString(name));
        // Only a successful ZIP repair sets this; every other path leaves it at -1.
        lastRepairedEntries_ = qint64(report.entries);
        c_.Ui().ShowInfo(Repaired());
        if (openRepaired) OpenRepaired(target);
    } else {
        if (!why.isEmpty()) c_.AddLastOutputLine(why);
        c_.Ui().ShowInfo(RepairFailed());
    }
    c_.SetBusy(true);
    c_.SetDropAccepted(true);
}

void RecoverArchive::RepairWithConsole(TArchiveKind kind, const QString& file) {
    const QString archivers = ProgramFolder.isEmpty() ? c_.Program().ArchiverDir : ProgramFolder;
    // A set ProgramFolder is used both as the archiver folder and as the fallback. Otherwise the
    // configured archiver folder and ProgramDir() are used.
    const QString program = LocateKindProgram(kind, archivers, ProgramFolder.isEmpty() ? ProgramDir() : ProgramFolder);
    if (!c_.RequireProgramFile(program)) {
        c_.SetDropAccepted(true);
        return;
    }
    const RecoverRow& row = *RecoverRowOf(kind);
    const QString verb = QString::fromLatin1(row.verb);
    // Example: `<program> r "/data/b.rar"`. The argument list holds the file without quotes.
    commandLine_ = program + QLatin1Char(' ') + verb + QLatin1Char(' ') + Quoted(file);
    lastArguments_ = {program, verb, file};
    const QString repaired = RepairedFileName(kind, file);
    // Only the JAR row refuses. Its fixed name would otherwise be taken for this run's result.
    if (row.existingRefused && QFileInfo::exists(repaired)) {
        c_.Ui().ShowInfo(Tr("Mainmessages", "32", "$recover.j already exists ! Please change folder"));
        c_.SetDropAccepted(true);
        return;
    }
    // A file of that name left from before is not this run's result.
    const FileStamp before = FileStamp::Of(repaired);

    c_.SetStatusPanel(1, Tr("Mainmessages", "43", "Recover archive") + QStringLiteral(" ....."));
    c_.SetBusy(false);
    SharedConsole& console = InstallMainConsole(c_);
    const bool started = console.Run(commandLine_, lastArguments_, {}, false, true);
    if (!started)
        c_.Ui().ShowInfo(program + QStringLiteral(" ") + Tr("Mainmessages", "05", "not found") + QStringLiteral(" !"));

    const FileStamp after = FileStamp::Of(repaired);
    // A file that appears, or one that changes in time or size, counts as made. A leftover file
    // that stays unchanged does not.
    const bool made = started && after.exists && !(after == before);
    if (made) {
        c_.Ui().ShowInfo(Repaired());
        OpenRepaired(repaired);
    } else if (row.failureReported && started) {
        c_.Ui().ShowInfo(RepairFailed());
    }
    Finish();
}

void RecoverArchive::OpenRepaired(const QString& path) {
    // The flag is set before Open; the new path replaces the session's archive.
    c_.OperationConfirmed = true;
    c_.Session().ArchivePath = path;
    c_.Open();
}

void RecoverArchive::Finish() {
    // This resets the state the run changed: the selection count is shown again and busy and drop
    // acceptance are restored.
    c_.ShowSelectedCount();
    c_.SetBusy(true);
    c_.SetDropAccepted(true);
}

}  // namespace pellora
