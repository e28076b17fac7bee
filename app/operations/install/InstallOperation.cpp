/*
 * Runs Install. Every entry of the open archive is extracted through the window's extraction. The
 * path of each entry below the temp folder's "~setup" folder is added to the delete-on-close list.
 * The setup program found among those entries is then started through the launcher. ContainedPath
 * drops entries whose names would lead out of the folder. InsideAsPlainFile checks the chosen
 * program on disk before anything is started. EndOfInstall restores the selected count and clears
 * the confirmation flag on every way out of toolinstallClick.
 */
#include "InstallOperation.h"

#include <QDir>
#include <QFileInfo>

#include "ExtractOperation.h"
#include "SetupLauncher.h"
#include "platform/safewrite/EntryName.h"
#include "session/MainController.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

// Resets what the run set, however it ends.
class EndOfInstall {
public:
    // Runs on every exit from toolinstallClick, including an exception from Run, so the
    // OperationConfirmed set in Run never stays true.
    explicit EndOfInstall(MainController& c) : c_(c) {}
    ~EndOfInstall() {
        c_.ShowSelectedCount();
        c_.OperationConfirmed = false;
    }
    EndOfInstall(const EndOfInstall&) = delete;
    EndOfInstall& operator=(const EndOfInstall&) = delete;

private:
    MainController& c_;
};

// The entry's place below the setup folder; empty when its name would lead out of it.
QString ContainedPath(const QString& folder, const QString& stored) {
    // Slash and backslash both split the stored name, so names written either way are checked
    // segment by segment. The joined segments are appended to folder, which ends in "/".
    const safewrite::EntryPath path =
        safewrite::SplitEntryName(stored.toStdString(), safewrite::Separators::SlashOrBackslash);
    return path.Contained() ? folder + QString::fromStdString(path.Joined()) : QString();
}

// The setup program is run only when it is a plain file that really lies below the setup
// folder: no link, nothing outside.
bool InsideAsPlainFile(const QString& file, const QString& folder) {
    const QFileInfo info(file);
    // Symlinks are refused before the paths are compared, because canonicalFilePath would follow a
    // link to its target.
    if (!info.isFile() || info.isSymLink()) return false;
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString real = info.canonicalFilePath();
    // The added "/" keeps a sibling such as ".../~setup2/x" from passing as inside ".../~setup".
    // An empty root, meaning the folder is missing, refuses everything.
    return !root.isEmpty() && real.startsWith(root + QLatin1Char('/'));
}

}  // namespace

InstallOperation::InstallOperation(MainController& controller, ExtractOperation& extract, SetupLauncher& launcher)
    : c_(controller), extract_(extract), launcher_(launcher) {}

QString InstallOperation::SetupFolder() const { return c_.TempFolder + QStringLiteral("~setup/"); }

void InstallOperation::toolinstallClick() {
    // Nothing happens when the install command is unavailable; the guard is created only after
    // this check.
    if (!c_.Commands().install) return;
    const EndOfInstall end(c_);
    Run();
}

void InstallOperation::Run() {
    lastSetup_.clear();
    ExtractRequest request;
    request.Purpose = epInstall;
    request.SkipSplitDetection = true;
    request.Rows = QList<int>{};  // all files, whatever is selected
    // Set before the extraction runs; EndOfInstall clears it afterwards.
    c_.OperationConfirmed = true;
    extract_.Run(request);

    const QString folder = SetupFolder();
    QString setup;
    const EntryListModel& model = c_.Model();
    // The model is read after the extraction. Entries whose paths would leave the folder are
    // skipped; each other path is added to DeleteOnClose once.
    for (int row = 0; row < model.Count(); ++row) {
        const TTreeData entry = model.Row(row);
        const QString path = ContainedPath(folder, entry.EntryDir + entry.EntryName);
        if (path.isEmpty()) continue;
        if (IsSetupProgramName(entry.EntryName)) setup = path;  // the last one wins
        if (!c_.DeleteOnClose().contains(path)) c_.DeleteOnClose() << path;
    }
    c_.SetStatusPanel(1, Tr("Mainmessages", "75", "Waiting for Setup ..."));
    // Events are processed so that the status text is painted before the program is started.
    c_.ProcessEvents();
    if (setup.isEmpty() || !InsideAsPlainFile(setup, folder)) {
        c_.Ui().ShowInfo(QFileInfo(setup).fileName() + QLatin1Char(' ') + Tr("Mainmessages", "05", "not found") +
                         QStringLiteral(" !"));
        return;
    }
    lastSetup_ = setup;
    const QString workingFolder = QFileInfo(setup).absolutePath();
    // Only names ending in ".sh", in any case, go to RunScript; everything else goes to the
    // desktop opener. The opener's result isn't checked, so only a script that fails to start gets
    // an error box.
    if (setup.endsWith(QLatin1String(".sh"), Qt::CaseInsensitive)) {
        if (!launcher_.RunScript(setup, workingFolder)) {
            c_.Ui().ShowInfo(QStringLiteral("Can not start ") + setup + QStringLiteral(" !"));
            return;
        }
    } else {
        launcher_.OpenProgram(setup, workingFolder);
    }
    // The box doesn't wait for the program; the user closes it once setup is done. EndOfInstall
    // runs only after it returns.
    c_.Ui().ShowInfo(Tr("Mainmessages", "76", "Click to OK when Setup is finished"));
}

}  // namespace pellora
