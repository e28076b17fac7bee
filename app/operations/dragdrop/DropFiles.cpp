/*
 * Decides what a desktop drop does. `FilesDropped` rebuilds the controller's names list from the
 * dropped paths: files as given, anything else as a recursive folder spec. `SourceFolder` is reset
 * for each path, so the last one wins. With an archive open, the drop is ignored when the archive
 * is locked and added otherwise. With no archive open, a last item with an archive extension is
 * opened; any other drop starts a new archive. Add and new archive run through `operations` hooks,
 * which may be empty.
 */
#include "DropFiles.h"

#include <QFileInfo>

#include "platform/PlatformPaths.h"
#include "session/CommandLine.h"
#include "session/MainController.h"

namespace pellora {

namespace {

// When the hook is not installed, an error box naming the operation is shown instead.
void RunOrSay(MainController& c, const std::function<void()>& hook, const QString& what) {
    if (hook)
        hook();
    else
        c.Ui().ShowMessageBox(what + QStringLiteral(" is not available in this build of Pellora."), mkError, 0, mbOK);
}

}  // namespace

const QStringList& DropArchiveExtensions() {
    static const QStringList list = {
        QStringLiteral(".J"),   QStringLiteral(".ACE"),  QStringLiteral(".RKV"), QStringLiteral(".ZIP"),
        QStringLiteral(".RAR"), QStringLiteral(".LZH"),  QStringLiteral(".ARJ"), QStringLiteral(".CAB"),
        QStringLiteral(".GZ"),  QStringLiteral(".UUE"),  QStringLiteral(".SFV"), QStringLiteral(".TAR"),
        QStringLiteral(".BZ2"), QStringLiteral(".TBZ2"), QStringLiteral(".TBZ"), QStringLiteral(".JAR"),
        QStringLiteral(".HKI"), QStringLiteral(".MD5"),  QStringLiteral(".TGZ"), QStringLiteral(".7Z"),
        QStringLiteral(".WAR"),
    };
    return list;
}

// Looks at the whole path. "/home/a/b.tar.gz" gives ".GZ", while "/x.d/file" gives ".D/FILE",
// which matches no archive extension.
QString DropExtension(const QString& item) {
    const qsizetype dot = item.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : item.mid(dot).toUpper();
}

DropOutcome FilesDropped(MainController& c, const QStringList& paths) {
    if (paths.isEmpty()) return DropOutcome::Ignored;
    QStringList& names = c.NamesList();
    names.clear();
    c.AddRecursive = false;
    QString last;
    for (const QString& path : paths) {
        // Linux paths are longer than 255 characters at times: a path is taken whole.
        c.SourceFolder = FolderPart(path);
        if (!c.SourceFolder.endsWith(QLatin1Char('/'))) c.SourceFolder += QLatin1Char('/');
        // Anything that is not a regular file, including a folder or a path that no longer exists,
        // becomes a recursive spec and turns `AddRecursive` on.
        last = QFileInfo(path).isFile() ? path : RecursiveFolderSpec(path);
        if (!QFileInfo(path).isFile()) c.AddRecursive = true;
        names << last;
    }
    const QString extension = DropExtension(last);
    ArchiveSession& s = c.Session();
    if (!s.ArchivePath.isEmpty()) {
        if (s.Flags.Locked) {
            names.clear();
            return DropOutcome::Ignored;
        }
        // `StartMode` is `smDropped` only while the hook runs and is set back to `smNone`
        // afterwards.
        c.OperationConfirmed = true;
        c.StartMode = smDropped;
        RunOrSay(c, c.operations.add, QStringLiteral("Add"));
        c.StartMode = smNone;
        return DropOutcome::Added;
    }
    if (DropArchiveExtensions().contains(extension)) {
        // The original last path is opened, not its entry in the names list, and the list is
        // cleared because opening does not use it.
        s.ArchivePath = paths.back();
        names.clear();
        c.OperationConfirmed = true;
        c.Open();
        return DropOutcome::Opened;
    }
    c.OperationConfirmed = true;
    c.StartMode = smDropped;
    RunOrSay(c, c.operations.newArchive, QStringLiteral("New archive"));
    c.StartMode = smNone;
    return DropOutcome::NewArchive;
}

}  // namespace pellora
