/*
 * Turns the lines of an MD5 list file into a TChecksumList holding at most one entry.
 */
#include "formats/checksums/Md5List.h"

#include <QFile>

#include "formats/checksums/ChecksumListText.h"

namespace pellora {

TChecksumList ParseMd5Lines(const QStringList& lines) {
    TChecksumList list;
    list.Lines = lines;
    if (lines.isEmpty()) return list;
    const QString& line = lines[0];
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) return list;
    TChecksumEntry entry;
    // Skips "=" and the one character after it, so "MD5 (a.txt) = ab12" gives AB12.
    entry.Expected = line.mid(equals + 2).toUpper();
    const qsizetype open = line.indexOf(QLatin1Char('('));
    const qsizetype close = line.indexOf(QLatin1Char(')'));
    // Without a ( ... ) pair, the entry keeps an empty name.
    if (open >= 0 && close > open) entry.Name = line.mid(open + 1, close - open - 1);
    list.Entries << entry;
    return list;
}

TChecksumList ReadMd5List(const QString& fileName) { return ParseMd5Lines(ReadChecksumListLines(fileName)); }

}  // namespace pellora
