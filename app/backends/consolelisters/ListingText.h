#pragma once
// Column access to captured listing lines: 1-based, inclusive character positions; a range
// beyond the end of a line gives the characters that exist.
#include <QString>

namespace pellora {

// Characters a..b of line (1-based, both included).
QString Chars(const QString& line, qsizetype a, qsizetype b);
// Characters from a to the end of line.
QString CharsFrom(const QString& line, qsizetype a);

// Splits an archive path at its last "/" or backslash: the folder keeps the separator.
void SplitFolderAndName(const QString& path, QString& dir, QString& name);

// Whether a captured line carries one of the archivers' failure words (as the output handler
// reads them).
bool IsErrorLine(const QString& line);

}  // namespace pellora
