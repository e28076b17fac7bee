#include "ViewOperation.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "ExtractOperation.h"
#include "ViewerLauncher.h"
#include "kinds/KindTable.h"
#include "platform/safewrite/EntryName.h"
#include "session/MainController.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

// Checksum lists and UU files are not extracted for viewing: their "entries" are not in them.
bool ExtractedForView(TArchiveKind kind) { return kind != akUue && kind != akSfv && kind != akMd5; }

// The stored folder and name as a path below the view folder; nothing when they would lead out
// of it (absolute, "..", empty).
std::optional<QString> ContainedRelative(const QString& dir, const QString& name) {
    const safewrite::EntryPath path =
        safewrite::SplitEntryName((dir + name).toStdString(), safewrite::Separators::SlashOrBackslash);
    if (!path.Contained()) return std::nullopt;
    return QString::fromStdString(path.Joined());
}

// A viewed file is data: readable and writable by the user, never executable.
void MakePlainFile(const QString& file) { QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner); }

}  // namespace

ViewOperation::ViewOperation(MainController& controller, ExtractOperation& extract, ViewerLauncher& launcher)
    : c_(controller), extract_(extract), launcher_(launcher) {}

QString ViewOperation::ViewFolder() const { return c_.TempFolder + QStringLiteral("view/"); }

QString ViewOperation::FindViewed(const QString& dir, const QString& name) const {
    const QString root = ViewFolder();
    // Where the entry lands with its folder, then without it; then anywhere below.
    if (const auto rel = ContainedRelative(dir, name)) {
        const QFileInfo kept(root + *rel);
        if (kept.isFile() && !kept.isSymLink()) return kept.filePath();
    }
    if (const auto rel = ContainedRelative(QString(), name)) {
        const QFileInfo flat(root + *rel);
        if (flat.isFile() && !flat.isSymLink()) return flat.filePath();
    }
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString found = it.next();
        const QFileInfo info(found);
        if (info.fileName() == name && info.isFile() && !info.isSymLink()) return found;
    }
    return {};
}

void ViewOperation::viewClick() {
    if (!c_.Commands().view) return;
    lastFile_.clear();
    if ((c_.selectedCount ? c_.selectedCount() : 0) == 0) {
        c_.Ui().ShowInfo(Tr("Mainmessages", "15", "Nothing selected"));
        return;
    }
    const int row = focusedRow ? focusedRow() : -1;
    if (row < 0 || row >= c_.Model().Count()) return;
    const bool shift = shiftHeld && shiftHeld();
    const TTreeData entry = c_.Model().Row(row);
    const QString dir = entry.EntryDir;
    const QString name = entry.EntryName;
    const TArchiveKind kind = c_.Session().ArchiveKind;
    c_.SetDropAccepted(false);
    QDir().mkpath(ViewFolder());

    if (ExtractedForView(kind)) {
        // A copy left by an earlier view must not be taken for this one.
        if (const auto rel = ContainedRelative(dir, name)) QFile::remove(ViewFolder() + *rel);
        if (const auto flat = ContainedRelative(QString(), name)) QFile::remove(ViewFolder() + *flat);
        ExtractRequest request;
        request.Purpose = epView;
        request.Rows = QList<int>{row};
        c_.OperationConfirmed = true;
        extract_.Run(request);
        c_.NamesList().clear();
        c_.OperationConfirmed = false;
        c_.ShowSelectedCount();
    }

    const QString file = FindViewed(dir, name);
    if (file.isEmpty()) {
        c_.Ui().ShowInfo(Tr("Mainmessages", "17", "Viewing file failed") + QStringLiteral(" !"));
    } else {
        MakePlainFile(file);
        if (!c_.DeleteOnClose().contains(file)) c_.DeleteOnClose() << file;
        lastFile_ = file;
        if (shift) {
            ChooseViewer(file);
        } else {
            launcher_.OpenAssociated(file, c_.TempFolder, [this, file] { ChooseViewer(file); });
        }
    }
    c_.ShowSelectedCount();
    c_.SetBusy(true);
    c_.SetDropAccepted(c_.Session().ArchivePath.isEmpty() ||
                       KindAcceptsDrop(c_.Session().ArchiveKind, c_.Session().Flags.Locked));
}

void ViewOperation::ChooseViewer(const QString& file) {
    if (!askViewer) return;
    const std::optional<ViewerChoice> choice = askViewer();
    if (!choice) return;
    QString program;
    QStringList arguments;
    switch (choice->program) {
        case ViewerChoice::TextEditor: {
            QStringList editor = launcher_.TextEditor();
            if (!editor.isEmpty()) program = editor.takeFirst();
            arguments = editor;
            break;
        }
        case ViewerChoice::DefaultProgram:
            program = c_.Program().DefaultViewer;
            break;
        case ViewerChoice::SelectedProgram:
            program = choice->selected;
            break;
    }
    arguments << file;
    // A program that cannot be started is said so, not passed over in silence.
    if (program.trimmed().isEmpty() || !launcher_.Start(program, arguments, c_.TempFolder))
        c_.Ui().ShowInfo(Tr("Mainmessages", "17", "Viewing file failed") + QStringLiteral(" !"));
}

}  // namespace pellora
