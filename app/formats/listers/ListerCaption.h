#pragma once
#include <QString>

namespace pellora {

// The main window's caption while an archive is open.
QString ArchiveCaption(const QString& archivePath);

// The archive's file name without its last extension ("a.tar.gz" gives "a.tar").
QString ArchiveNameWithoutExtension(const QString& archivePath);

}  // namespace pellora
