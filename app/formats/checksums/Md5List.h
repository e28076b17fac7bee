#pragma once
#include <QStringList>

#include "formats/checksums/ChecksumList.h"

namespace pellora {

// An MD5 list names one file on its first line: MD5 (name) = digest. Further lines are kept
// for the log only; a first line without "=" gives no entry.
TChecksumList ParseMd5Lines(const QStringList& lines);
TChecksumList ReadMd5List(const QString& fileName);  // EChecksumListError when unreadable

}  // namespace pellora
