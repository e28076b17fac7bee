// The HKI list output ("l"): two header lines, rows of "|"-separated fields, two closing lines.
#include "ConsoleListings.h"

namespace pellora {

ConsoleListing ReadHkiListing(const QStringList& lines) {
    ConsoleListing out;
    const qsizetype t = lines.size();
    if (t < 4) return out;  // not even the header and closing lines
    out.markerFound = true;
    out.entryFirst = 2;
    out.entryEnd = t - 2;
    for (qsizetype i = 2; i < t - 2; ++i) {
        const QString& line = lines[i];
        const qsizetype p1 = line.indexOf(u'|');
        const qsizetype p2 = p1 >= 0 ? line.indexOf(u'|', p1 + 1) : -1;
        const qsizetype p3 = p2 >= 0 ? line.indexOf(u'|', p2 + 1) : -1;
        ListedRow row;
        row.name = p1 >= 0 ? line.left(p1) : line;
        if (p1 >= 0) row.size = p2 >= 0 ? line.mid(p1 + 1, p2 - p1 - 1) : line.mid(p1 + 1);
        if (p3 >= 0) row.dir = line.mid(p3 + 1);
        out.rows.push_back(std::move(row));
    }
    return out;
}

}  // namespace pellora
