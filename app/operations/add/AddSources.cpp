/*
 * Turns add-list names into a list of distinct files, each with an absolute path and an
 * archive-relative name. Names are resolved against the tree folder (the current directory when it
 * is empty) and cleaned. A plain name is kept only when it is an existing file. A wildcard name is
 * expanded with QDirIterator, hidden files included, and the matches are sorted per name. A set of
 * absolute paths drops files already taken by an earlier name. onFound fires twice per matched
 * file, once while walking and once while taking.
 */
#include "AddSources.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace pellora {

std::vector<AddSource> ExpandAddSources(const QStringList& names, const QString& treeFolder, bool recursive,
                                        const std::function<void()>& onFound) {
    const QDir tree(treeFolder.isEmpty() ? QDir::currentPath() : treeFolder);
    std::vector<AddSource> out;
    QSet<QString> seen;
    auto take = [&](const QString& absolute) {
        if (seen.contains(absolute)) return;
        seen.insert(absolute);
        QString relative = tree.relativeFilePath(absolute);
        // Files outside the tree keep their absolute path without leading slashes: with tree
        // /home/u, /etc/x gives "../../etc/x" and is stored as "etc/x".
        if (relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative)) {
            relative = absolute;
            while (relative.startsWith(QLatin1Char('/'))) relative.remove(0, 1);
        }
        out.push_back({absolute, relative});
    };
    for (const QString& name : names) {
        if (name.isEmpty()) continue;
        const QString full = QDir::cleanPath(tree.absoluteFilePath(name));
        const QFileInfo info(full);
        const QString pattern = info.fileName();
        const bool wildcard = pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?'));
        if (!wildcard) {
            // A plain name that is a folder or does not exist is skipped without notice.
            if (info.isFile()) take(info.absoluteFilePath());
            continue;
        }
        // "*.*" is searched as "*", so files without a dot match too, and it always descends into
        // subfolders.
        const bool all = pattern == QLatin1String("*.*");
        QStringList found;
        QDirIterator it(info.absolutePath(), QStringList{all ? QStringLiteral("*") : pattern},
                        QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        (all || recursive) ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
        while (it.hasNext()) {
            found << it.next();
            if (onFound) onFound();
        }
        found.sort();  // the same archive from the same tree
        for (const QString& f : std::as_const(found)) {
            take(f);
            if (onFound) onFound();
        }
    }
    return out;
}

}  // namespace pellora
