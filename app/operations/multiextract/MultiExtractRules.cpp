/*
 * Holds the multi-archive window's small rules. They cover a substring test on upper-cased names,
 * appending names without duplicates, formatting a byte count, reading free space from the nearest
 * existing folder, and the picker filter text.
 */
#include "MultiExtractRules.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace pellora {

// The test looks for a substring, not a suffix, so "a.jpg" passes through ".J" and "x.zipper/y"
// through ".ZIP".
bool LooksLikeArchiveName(const QString& path) {
    static const char* const kMarkers[] = {".J",   ".ACE", ".RKV", ".ZIP", ".RAR", ".LZH",
                                           ".ARJ", ".CAB", ".GZ",  ".UUE", ".EXE"};
    const QString upper = path.toUpper();
    for (const char* marker : kMarkers)
        if (upper.contains(QLatin1String(marker))) return true;
    return false;
}

bool AcceptArchiveName(QStringList& list, const QString& path) {
    if (!LooksLikeArchiveName(path) || list.contains(path, Qt::CaseSensitive)) return false;
    list << path;
    return true;
}

QString FreeSpaceText(double bytes, const QLocale& locale) {
    static const char* const kUnits[] = {" Bytes", " KB", " MB", " GB", " TB", " PB"};
    int unit = 0;
    // Example: 1536 becomes 1.5 after one division, giving "1.50 KB"; 1000 stays "1000.00 Bytes".
    // The unit index stops at 5, which is PB.
    while (unit < 5 && bytes / 1024 >= 1) {
        bytes /= 1024;
        ++unit;
    }
    return locale.toString(bytes, 'f', 2) + QLatin1String(kUnits[unit]);
}

double FreeSpaceOf(const QString& folder) {
    if (folder.isEmpty()) return -1;
    QString probe = QFileInfo(folder).absoluteFilePath();
    // Walks up until a folder exists. Reaching the top, where absolutePath returns the path
    // itself, without finding one gives -1.
    while (!QFileInfo(probe).isDir()) {
        const QString up = QFileInfo(probe).absolutePath();
        if (up == probe) return -1;
        probe = up;
    }
    const QStorageInfo storage(probe);
    // An invalid or unready volume also gives -1, which FreeSpaceText shows as "-1.00 Bytes".
    if (!storage.isValid() || !storage.isReady()) return -1;
    return double(storage.bytesAvailable());
}

QString MultiExtractPickerFilter() {
    return QStringLiteral(
        "All archives|*.j;*.ace;*.zip;*.rkv;*.exe;*.rar;*.lzh;*.arj;*.cab;*.gz;*.tgz;*.uue;|"
        "All files (*.*)|*.*");
}

}  // namespace pellora
