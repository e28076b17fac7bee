// The 7-Zip list output ("l"). The rows are the lines between the first and the second column
// separator: newer versions print "Path = ..." blocks before the column header, so the rows
// cannot be found by a fixed line number.
#include "ConsoleListings.h"
#include "ListingText.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <cmath>

#include "host/ArchiveSession.h"

namespace pellora {

bool IsSevenZipSeparator(const QString& line) {
    // "------------------- ----- ------------ ": the date, attribute and size columns the rows
    // are read by. A bare run of dashes (the "--" before an archive's properties) is not one.
    static const QString kRule = QStringLiteral("------------------- ----- ------------");
    return line.startsWith(kRule);
}

namespace {

// "2026-12-15 13:15:52" as the list shows every kind's date, with its DOS value for sorting
// (0 outside the DOS years 1980 to 2107: such rows sort by their text).
struct SevenZipDate {
    QString text;
    double value = 0;
};

SevenZipDate ReadSevenZipDate(QStringView raw) {
    const QDateTime when = QDateTime::fromString(raw.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!when.isValid()) return {raw.toString(), 0};
    const QDate d = when.date();
    const QTime t = when.time();
    if (d.year() >= 1980 && d.year() <= 2107) {
        const quint32 dos = quint32(d.year() - 1980) << 25 | quint32(d.month()) << 21 | quint32(d.day()) << 16 |
                            quint32(t.hour()) << 11 | quint32(t.minute()) << 5 | quint32(t.second() / 2);
        return {DosDateTimeText(dos), double(dos)};
    }
    const QLocale locale;
    return {locale.toString(d, QLocale::ShortFormat) + QStringLiteral("  ") + locale.toString(t, QLocale::ShortFormat),
            0};
}

// A number column: empty when blank (7-Zip leaves "Compressed" blank inside a solid block).
bool ReadNumber(QStringView text, quint64& value) {
    bool ok = false;
    value = text.trimmed().toULongLong(&ok);
    return ok;
}

QString RatioText(quint64 packed, quint64 size) {
    if (size == 0) return QStringLiteral("0%");
    return QString::number(std::llround(double(packed) / double(size) * 100.0)) + QLatin1Char('%');
}

}  // namespace

ConsoleListing ReadSevenZipListing(const QStringList& lines) {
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
    RepeatedText dirs, attributes;
    QHash<QString, SevenZipDate> dates;  // few distinct times per archive: each is read once
    // A solid block's packed size stands at its first file, the others' "Compressed" is blank:
    // every file of the block shows the block's ratio.
    std::size_t blockStart = 0;
    quint64 blockPacked = 0, blockSize = 0, totalSize = 0, totalPacked = 0;
    bool inBlock = false;
    auto closeBlock = [&] {
        for (std::size_t r = blockStart; r < out.rows.size(); ++r)
            if (out.rows[r].ratio.isEmpty()) out.rows[r].ratio = RatioText(blockPacked, blockSize);
    };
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
        const QStringView rawDate = CharsView(line, 1, 19);
        auto date = dates.constFind(rawDate.toString());
        if (date == dates.cend()) {
            if (dates.size() >= 4096) dates.clear();
            date = dates.insert(rawDate.toString(), ReadSevenZipDate(rawDate));
        }
        row.dateText = date->text;
        row.dateValue = date->value;
        row.size = CharsView(line, 27, 38).trimmed().toString();
        quint64 size = 0, packed = 0;
        ReadNumber(row.size, size);
        if (size == 0) row.ratio = QStringLiteral("0%");  // nothing to pack (no stream at all)
        // An empty file (nothing packed) starts no block.
        if (ReadNumber(CharsView(line, 40, 51), packed) && (size > 0 || packed > 0)) {
            if (inBlock) closeBlock();
            inBlock = true;
            blockStart = out.rows.size();
            blockPacked = packed;
            blockSize = 0;
            totalPacked += packed;
        }
        blockSize += size;
        totalSize += size;
        out.rows.push_back(std::move(row));
    }
    if (inBlock) closeBlock();
    // The totals line after the second separator; counted from the rows when it is missing.
    quint64 listedSize = totalSize, listedPacked = totalPacked;
    if (second + 1 < t) {
        const QStringView totals(lines[second + 1]);
        quint64 value = 0;
        if (ReadNumber(CharsView(totals, 27, 38), value)) listedSize = value;
        if (ReadNumber(CharsView(totals, 40, 51), value)) listedPacked = value;
    }
    out.totalSize = QString::number(listedSize);
    out.totalRatio = listedSize > 0 && listedPacked > 0
                         ? QString::number(std::llround(double(listedPacked) / double(listedSize) * 100.0))
                         : QStringLiteral("0");
    return out;
}

}  // namespace pellora
