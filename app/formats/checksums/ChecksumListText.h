#pragma once
#include <QByteArray>
#include <QString>

namespace pellora {

// One line of a checksum list as text: the line break, trailing blanks, tabs and zero bytes
// that other programs leave are dropped, as is a byte-order mark; UTF-8 when valid, else the
// Windows 8-bit code page.
QString ChecksumListLine(QByteArray raw, bool firstLine);

}  // namespace pellora
