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
    RepeatedText dirs, dates, attributes;
    out.rows.reserve(static_cast<std::size_t>(second - first - 1));
    for (qsizetype i = first + 1; i < second; ++i) {
        QStringView line(lines[i]);
        while (!line.isEmpty() && line.back() == u' ') line.chop(1);
        const QStringView attr = CharsView(line, 21, 25);
        if (attr.contains(u'D')) continue;  // a folder: its files carry it
        const QStringView path = CharsFromView(line, 54);
        const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
        const QStringView name = path.sliced(cut + 1);
        if (name.isEmpty()) continue;  // not an entry line
        ListedRow row;
        row.name = name.toString();
        row.dir = dirs(path.first(cut + 1));
        row.attr = attributes(attr);
        row.dateText = dates(CharsView(line, 1, 19));
        row.size = CharsView(line, 27, 38).trimmed().toString();
        out.rows.push_back(std::move(row));
    }
    return out;
}

}  // namespace pellora
