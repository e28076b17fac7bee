// The 7-Zip list output ("l"). The rows are the lines between the first and the second column
// separator: newer versions print "Path = ..." blocks before the column header, so the rows
// cannot be found by a fixed line number.
#include "ConsoleListings.h"
#include "ListingText.h"

namespace pellora {

bool IsSevenZipSeparator(const QString& line)
{
    // "------------------- ----- ------------ ": the date, attribute and size columns the rows
    // are read by. A bare run of dashes (the "--" before an archive's properties) is not one.
    static const QString kRule = QStringLiteral("------------------- ----- ------------");
    return line.startsWith(kRule);
}

ConsoleListing ReadSevenZipListing(const QStringList& lines)
{
    ConsoleListing out;
    const qsizetype t = lines.size();
    qsizetype first = -1;
    for (qsizetype i = 0; i < t && first < 0; ++i)
        if (IsSevenZipSeparator(lines[i])) first = i;
    if (first < 0) {
        for (const QString& line : lines)
            if (line.startsWith(QLatin1String("Enter password"))) out.encryptedHeaders = true;
        return out;
    }
    out.markerFound = true;
    qsizetype second = first + 1;
    while (second < t && !IsSevenZipSeparator(lines[second])) ++second;  // t: output cut short

    out.entryFirst = first + 1;
    out.entryEnd = second;
    for (qsizetype i = first + 1; i < second; ++i) {
        const QString& raw = lines[i];
        qsizetype end = raw.size();
        while (end > 0 && raw[end - 1] == u' ') --end;
        // Only a line with trailing blanks needs a copy of its own.
        const QString line = end == raw.size() ? raw : raw.left(end);
        ListedRow row;
        row.attr = Chars(line, 21, 25);
        if (row.attr.contains(u'D')) continue;  // a folder: its files carry it
        const QString path = CharsFrom(line, 54);
        SplitFolderAndName(path, row.dir, row.name);
        if (row.name.isEmpty()) continue;       // not an entry line
        row.dateText = Chars(line, 1, 19);
        row.size = Chars(line, 27, 38).trimmed();
        out.rows.push_back(std::move(row));
    }
    return out;
}

}  // namespace pellora
