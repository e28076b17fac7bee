#pragma once
#include <optional>
#include <QDateTime>
#include <QStringList>

#include "formats/checksums/ChecksumList.h"

namespace pellora {

class TCrc32;

// SFV lines as read: comment lines begin with ";" and lines beginning with a blank are
// ignored; every other line ends in an 8-digit CRC after one separator character.
TChecksumList ParseSfvLines(const QStringList& lines);
TChecksumList ReadSfvList(const QString& fileName);  // EChecksumListError when unreadable

// The comment block that opens every SFV list we write.
QStringList SfvHeaderLines(const QDateTime& now, const std::optional<QString>& comment);

// Writes a new SFV list for `files` (in order) to `listFileName`, computing each CRC-32 with
// `crc32` (so its progress and cancel apply). The list replaces the file only when complete;
// false when the run was cancelled or the list could not be written (see `error`).
bool WriteSfvList(const QString& listFileName, const QStringList& files, const std::optional<QString>& comment,
                  TCrc32& crc32, QString* error = nullptr, const QDateTime& now = QDateTime::currentDateTime());

}  // namespace pellora
