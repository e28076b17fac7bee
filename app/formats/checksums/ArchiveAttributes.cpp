/*
 * Adds owner write permission when it is missing and leaves the other bits alone; a file that
 * reports no permissions at all is not touched.
 */
#include "formats/checksums/ArchiveAttributes.h"

#include <QFile>

namespace pellora {

void ResetToArchiveAttributes(const QString& fileName) {
    const QFileDevice::Permissions permissions = QFile::permissions(fileName);
    if (permissions != QFileDevice::Permissions() && !(permissions & QFileDevice::WriteOwner))
        QFile::setPermissions(fileName, permissions | QFileDevice::WriteOwner);
}

}  // namespace pellora
