/*
 * Reads a checksum list file line by line and turns each raw line into trimmed text.
 */
#include "formats/checksums/ChecksumListText.h"

#include <QFile>

#include "formats/checksums/ChecksumList.h"

#include "formats/gzip/NameText.h"

namespace pellora {

QString ChecksumListLine(QByteArray raw, bool firstLine) {
    // Only the first line can begin the file, so only there is a byte-order mark removed.
    if (firstLine && raw.startsWith("\xEF\xBB\xBF")) raw.remove(0, 3);
    qsizetype end = raw.size();
    while (end > 0) {
        const char c = raw[end - 1];
        if (c != '\n' && c != '\r' && c != '\0' && c != ' ' && c != '\t') break;
        --end;
    }
    raw.truncate(end);
    return DecodeStoredText(raw);
}

QStringList ReadChecksumListLines(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) throw EChecksumListError(("Could not open file " + fileName).toStdString());
    QStringList lines;
    while (!file.atEnd()) {
        const QByteArray raw = file.readLine();
        // readLine gives an empty array both at the end and on error, so the file's error state
        // decides which one happened.
        if (raw.isEmpty() && file.error() != QFileDevice::NoError)
            throw EChecksumListError(("Read error in " + fileName).toStdString());
        lines << ChecksumListLine(raw, lines.isEmpty());
    }
    return lines;
}

}  // namespace pellora
