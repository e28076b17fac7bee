/*
 * Builds the window caption from the version and the path, and the archive name without its last
 * extension.
 */
#include "formats/listers/ListerCaption.h"

#include <QFileInfo>

namespace pellora {

QString ArchiveCaption(const QString& archivePath) {
    return QStringLiteral("Pellora v" PELLORA_VERSION_TEXT "  ") + archivePath;
}

QString ArchiveNameWithoutExtension(const QString& archivePath) { return QFileInfo(archivePath).completeBaseName(); }

}  // namespace pellora
