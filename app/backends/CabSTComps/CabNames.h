// Names and dates as a cabinet stores them, and their Linux counterparts.
#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace pellora {

// A stored name: UTF-8 when it is valid UTF-8, else the Windows ANSI code page (1252).
QString DecodeCabName(const char* bytes);

// The stored name as the steps of a relative path below a destination folder (UTF-8, for the
// safe writer): backslashes separate like '/', and empty, "." and ".." steps, a drive and
// any leading separators are dropped so the path can never leave the folder. Empty when
// nothing remains.
std::vector<std::string> SafeRelativeSteps(const QString& storedName);
// The same joined with '/'.
QString SafeRelativePath(const QString& storedName);

// A DOS date and time as local time; invalid when the fields are out of range.
QDateTime DosToDateTime(uint16_t date, uint16_t time);
// Local time to DOS date and time; dates before 1980 become 1.1.1980.
void DateTimeToDos(const QDateTime& when, uint16_t& date, uint16_t& time);

}  // namespace pellora
