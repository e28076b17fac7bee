#pragma once
#include <QByteArray>
#include <QString>

namespace pellora {

// Names and comments stored in file headers by other programs: UTF-8 when the bytes are valid
// UTF-8, else the Windows 8-bit code page that older programs wrote.
QString DecodeStoredText(const QByteArray& bytes);

}  // namespace pellora
