// The Rkive list output ("-v"): a header line holding "Name", a rule, fixed-column rows with
// the folder inside the first 35 columns, a rule and the totals line.
#include "ConsoleListings.h"

#include <algorithm>
#include "ListingText.h"

namespace pellora {
namespace {

constexpr qsizetype kNameColumns = 35;

ListedRow ReadRow(const QString& line) {
    ListedRow row;
    const QString head = Chars(line, 1, kNameColumns);
    const qsizetype slash = head.lastIndexOf(u'/');
    qsizetype nameStart = 1;
    if (slash >= 0) {
        row.dir = head.left(slash + 1);
        nameStart = slash + 2;
    }
    qsizetype end = head.size();
    while (end >= nameStart && head[end - 1] == u' ') --end;
    row.name = Chars(head, nameStart, end);
    row.size = Chars(line, 56, 64);
    row.dateText = Chars(line, 36, 51);
    row.ratio = Chars(line, 75, 79);
    return row;
}

}  // namespace

ConsoleListing ReadRkiveListing(const QStringList& lines) {
    ConsoleListing out;
    const qsizetype t = lines.size();
    qsizetype n = -1;
    for (qsizetype i = 0; i < t && n < 0; ++i)
        if (lines[i].contains(QLatin1String("Name"))) n = i;
    if (n < 0) return out;
    out.markerFound = true;

    out.entryFirst = std::min(n + 2, t);
    out.entryEnd = std::clamp(t - 2, out.entryFirst, t);
    for (qsizetype i = out.entryFirst; i < t - 2; ++i) out.rows.push_back(ReadRow(lines[i]));

    if (t - 1 > n + 1) {
        out.totalSize = Chars(lines[t - 1], 56, 64);
        out.totalRatio = Chars(lines[t - 1], 75, 79);
    }
    return out;
}

}  // namespace pellora
