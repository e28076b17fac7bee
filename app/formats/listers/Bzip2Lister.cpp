/*
 * Lists a bzip2 archive as one entry without reading its data. The name is the archive name minus
 * its last extension, with ".tar" added for TBZ and TBZ2. The size is 0 and the other columns show
 * "?".
 */
#include <QFileInfo>

#include "formats/listers/FormatListers.h"
#include "formats/listers/ListerCaption.h"

namespace pellora {

void ListBzip2(ListerHost& host) {
    const QString path = host.Session().ArchivePath;
    host.SetBusy(false);
    host.SetCaption(ArchiveCaption(path));
    QString name = ArchiveNameWithoutExtension(path);
    const QString extension = QFileInfo(path).suffix().toUpper();
    if (extension == QStringLiteral("TBZ") || extension == QStringLiteral("TBZ2")) name += QStringLiteral(".tar");
    const QString unknown = QStringLiteral("?");
    host.AddListEntry(name, unknown, 0, unknown, unknown, unknown, unknown);
    host.SetDropAccepted(false);
    host.StandardEnd();
}

}  // namespace pellora
