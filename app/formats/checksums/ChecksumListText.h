#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pellora {

// One line of a checksum list as text: the line break, trailing blanks, tabs and zero bytes
// that other programs leave are dropped, as is a byte-order mark; UTF-8 when valid, else the
// Windows 8-bit code page.
QString ChecksumListLine(QByteArray raw, bool firstLine);

// Every line of a checksum list file, read as above; throws EChecksumListError when the file
// cannot be opened or read.
QStringList ReadChecksumListLines(const QString& fileName);

}  // namespace pellora
