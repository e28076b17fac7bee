/*
 * Starts viewers on the Linux desktop. OpenAssociated passes the file to the desktop opener, and
 * Start resolves a program and launches it detached. DesktopTextEditor looks up xdg-mime's default
 * for text/plain and uses the Exec line of that desktop entry. Failing that, it takes the first
 * known editor found on PATH. ResolveProgram serves both Start and the desktop-entry check, so an
 * Exec whose program cannot be found counts as no editor.
 */
#include "ViewerLauncher.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include "platform/DesktopOpener.h"

namespace pellora {

void DesktopViewerLauncher::OpenAssociated(const QString& file, const QString& workingFolder,
                                           std::function<void()> noProgram) {
    // `noProgram` is passed through to the opener together with the file's URL and working folder.
    OpenWithDesktop(QUrl::fromLocalFile(file), context_, std::move(noProgram), workingFolder);
}

bool DesktopViewerLauncher::Start(const QString& program, const QStringList& arguments, const QString& workingFolder) {
    const QString resolved = ResolveProgram(program);
    // An unresolved program returns false so the caller can say the view failed. A started program
    // is not waited for.
    if (resolved.isEmpty()) return false;
    return QProcess::startDetached(resolved, arguments, workingFolder);
}

QStringList DesktopViewerLauncher::TextEditor() const { return DesktopTextEditor(); }

QString ResolveProgram(const QString& program) {
    const QString p = program.trimmed();
    if (p.isEmpty()) return {};
    // For example, "/opt/x/view" or "./tool" must exist as an executable file and is returned as
    // an absolute path. A bare "gedit" is searched on PATH and gives an empty result when it is
    // not found.
    if (p.contains(QLatin1Char('/'))) {
        const QFileInfo info(p);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(p);
}

namespace {

// The Exec line of a desktop entry as an argument vector without its field codes; empty when
// the entry cannot be read or runs through a terminal.
QStringList ExecOfDesktopEntry(const QString& id) {
    // The first application directory that holds a readable file with this id decides the result.
    // An unusable entry there ends the search with nothing, and later directories are not tried.
    QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (QString& d : dirs) d += QLatin1Char('/');
    for (const QString& dir : std::as_const(dirs)) {
        QFile f(dir + id);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        QTextStream in(&f);
        bool mainGroup = false;
        QString exec;
        bool terminal = false;
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                // Only keys inside the [Desktop Entry] group count; any other group header
                // switches reading off.
                mainGroup = line == QLatin1String("[Desktop Entry]");
                continue;
            }
            if (!mainGroup) continue;
            // When the group has several Exec lines, the last one wins.
            if (line.startsWith(QLatin1String("Exec="))) exec = line.mid(5);
            if (line == QLatin1String("Terminal=true")) terminal = true;
        }
        if (exec.isEmpty() || terminal) return {};
        QStringList argv;
        for (const QString& part : QProcess::splitCommand(exec))
            if (!(part.size() == 2 && part.startsWith(QLatin1Char('%')))) argv << part;
        if (argv.isEmpty() || ResolveProgram(argv.front()).isEmpty()) return {};
        return argv;
    }
    return {};
}

}  // namespace

QStringList DesktopTextEditor() {
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!xdgMime.isEmpty()) {
        QProcess query;
        query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")});
        // The query is given up to 3000 ms. On a timeout, or with no xdg-mime at all, the search
        // falls through to the fixed editor list.
        if (query.waitForFinished(3000)) {
            const QString id = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
            if (id.endsWith(QLatin1String(".desktop"))) {
                const QStringList argv = ExecOfDesktopEntry(id);
                if (!argv.isEmpty()) return argv;
            }
        }
    }
    // The first editor found on PATH wins and is returned alone, with no arguments. When none is
    // found, the list is empty.
    for (const char* editor :
         {"gnome-text-editor", "gedit", "kate", "kwrite", "mousepad", "xed", "pluma", "featherpad", "leafpad"}) {
        const QString found = QStandardPaths::findExecutable(QLatin1String(editor));
        if (!found.isEmpty()) return {found};
    }
    return {};
}

}  // namespace pellora
