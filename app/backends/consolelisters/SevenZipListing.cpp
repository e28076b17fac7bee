// The 7-Zip list output ("l"). The rows are the lines between the first and the second column
// separator: newer versions print "Path = ..." blocks before the column header, so the rows
// cannot be found by a fixed line number.
#include "ConsoleListings.h"
#include "SevenZipListingReader.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/ArchiveSession.h"

namespace pellora {

namespace {

// "------------------- ----- ------------ ": the date, attribute and size columns the rows
// are read by. A bare run of dashes (the "--" before an archive's properties) is not one.
constexpr char kRule[] = "------------------- ----- ------------";

// The byte at which character `c` (0-based, counted in UTF-16 units as the columns of the text
// are) of a UTF-8 line starts; the line's size when it is shorter. A character is never split.
qsizetype ByteOfCharacter(QByteArrayView line, qsizetype c) {
    const qsizetype n = line.size();
    qsizetype i = 0;
    for (qsizetype units = 0; i < n && units < c;) {
        const auto b = static_cast<std::uint8_t>(line[i]);
        qsizetype length = 1;
        if (b >= 0xF0)
            length = 4, units += 2;  // outside the basic plane: two UTF-16 units
        else
            length = b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1, units += 1;
        i = std::min(n, i + length);
    }
    return i;
}

// The columns of a row by their character positions. 7-Zip's own rows are ASCII up to the
// name, so the positions are byte offsets; anything else is measured in characters.
struct RowColumns {
    QByteArrayView date, attr, size, packed, path;
};

RowColumns ColumnsOf(QByteArrayView line) {
    constexpr qsizetype kPathStart = 53;  // character 54
    const qsizetype head = std::min(line.size(), kPathStart);
    bool ascii = true;
    for (qsizetype i = 0; i < head; ++i) ascii &= static_cast<std::uint8_t>(line[i]) < 0x80;
    auto at = [&](qsizetype c) { return ascii ? std::min(c, line.size()) : ByteOfCharacter(line, c); };
    // Characters a..b, 1-based and both included, as far as they exist.
    auto range = [&](qsizetype a, qsizetype b) {
        const qsizetype from = at(a - 1), to = at(b);
        return to > from ? line.sliced(from, to - from) : QByteArrayView();
    };
    return {range(1, 19), range(21, 25), range(27, 38), range(40, 51), line.sliced(at(kPathStart))};
}

// A number column: empty when blank (7-Zip leaves "Compressed" blank inside a solid block).
bool ReadNumber(QByteArrayView text, quint64& value) {
    bool ok = false;
    value = text.trimmed().toULongLong(&ok);
    return ok;
}

// "2026-12-15 13:15:52" read digit by digit into its DOS value; false when the text is not of
// that form, not a valid date and time, or outside the DOS years 1980 to 2107.
bool DosFromDigits(QByteArrayView raw, std::uint32_t& dos) {
    static constexpr char kForm[] = "dddd-dd-dd dd:dd:dd";
    if (raw.size() != 19) return false;
    for (int i = 0; i < 19; ++i) {
        const char c = raw[i];
        if (kForm[i] == 'd' ? (c < '0' || c > '9') : c != kForm[i]) return false;
    }
    auto number = [&](int at, int digits) {
        int v = 0;
        for (int i = at; i < at + digits; ++i) v = v * 10 + (raw[i] - '0');
        return v;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (year < 1980 || year > 2107 || !QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second))
        return false;
    dos = std::uint32_t(year - 1980) << 25 | std::uint32_t(month) << 21 | std::uint32_t(day) << 16 |
          std::uint32_t(hour) << 11 | std::uint32_t(minute) << 5 | std::uint32_t(second / 2);
    return true;
}

// The general reading of a date, for the texts that are not plain DOS-year digits.
SevenZipListingReader::Date ReadDate(const QString& raw) {
    const QDateTime when = QDateTime::fromString(raw, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!when.isValid()) return {raw, 0};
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

QString RatioText(quint64 packed, quint64 size) {
    if (size == 0) return QStringLiteral("0%");
    return QString::number(std::llround(double(packed) / double(size) * 100.0)) + QLatin1Char('%');
}

}  // namespace

bool IsSevenZipSeparator(QByteArrayView utf8) { return utf8.startsWith(kRule); }

bool IsSevenZipSeparator(const QString& line) { return line.startsWith(QLatin1String(kRule)); }

void SevenZipListingReader::Line(QByteArrayView utf8) {
    const qsizetype index = m_lines++;
    switch (m_part) {
        case Part::Before:
            if (IsSevenZipSeparator(utf8)) {
                m_part = Part::Rows;
                m_out.markerFound = true;
                m_out.entryFirst = index + 1;
            } else if (utf8.startsWith("Enter password")) {
                m_passwordAsked = true;
            }
            break;
        case Part::Rows:
            if (IsSevenZipSeparator(utf8)) {
                m_part = Part::TotalsLine;
                m_out.entryEnd = index;
            } else {
                Row(utf8);
            }
            break;
        case Part::TotalsLine:
            Totals(utf8);
            m_part = Part::After;
            break;
        case Part::After:
            break;
    }
}

quint32 SevenZipListingReader::Texts::Of(QByteArrayView utf8) {
    if (values.isEmpty() || utf8 != QByteArrayView(last)) {
        last = utf8.toByteArray();
        values.append(QString::fromUtf8(utf8));
    }
    return quint32(values.size() - 1);
}

void SevenZipListingReader::Row(QByteArrayView line) {
    while (!line.isEmpty() && line.back() == ' ') line.chop(1);
    const RowColumns columns = ColumnsOf(line);
    if (columns.attr.contains('D')) return;  // a folder: its files carry it
    const QByteArrayView path = columns.path;
    qsizetype cut = path.size() - 1;  // '/' and '\' are never part of a longer UTF-8 sequence
    while (cut >= 0 && path[cut] != '/' && path[cut] != '\\') --cut;
    const QByteArrayView name = path.sliced(cut + 1);
    if (name.isEmpty()) return;  // not an entry line
    const QByteArrayView sizeText = columns.size.trimmed();
    CompactRow row;
    row.textAt = m_text.size();
    row.nameBytes = quint32(name.size());
    row.sizeBytes = quint32(sizeText.size());
    m_text.append(name.data(), name.size());
    m_text.append(sizeText.data(), sizeText.size());
    row.dir = m_dirs.Of(path.first(cut + 1));
    row.attr = m_attributes.Of(columns.attr);
    row.date = DateOf(columns.date);
    quint64 size = 0, packed = 0;
    ReadNumber(sizeText, size);
    // An empty file (nothing packed) starts no block.
    if (ReadNumber(columns.packed, packed) && (size > 0 || packed > 0)) {
        if (m_inBlock) CloseBlock();
        m_inBlock = true;
        m_blockRatios.append(QString());
        m_blockPacked = packed;
        m_blockSize = 0;
        m_totalPacked += packed;
    }
    // Nothing to pack (no stream at all) shows 0 %; a file before any block shows none.
    row.ratio = size == 0 ? kZeroRatio : m_inBlock ? qint32(m_blockRatios.size() - 1) : kNoRatio;
    m_blockSize += size;
    m_totalSize += size;
    m_rows.append(row);
}

// The totals line after the second separator.
void SevenZipListingReader::Totals(QByteArrayView line) {
    const RowColumns columns = ColumnsOf(line);
    m_listedSizeRead = ReadNumber(columns.size, m_listedSize);
    m_listedPackedRead = ReadNumber(columns.packed, m_listedPacked);
}

// "2026-12-15 13:15:52" as the list shows every kind's date, with its DOS value for sorting
// (0 outside the DOS years 1980 to 2107: such rows sort by their text). Neighbouring rows
// mostly share their time, so the previous row's is tried first.
quint32 SevenZipListingReader::DateOf(QByteArrayView raw) {
    if (m_haveDate && raw == QByteArrayView(m_lastDateRaw)) return quint32(m_dates.size() - 1);
    m_lastDateRaw = raw.toByteArray();
    m_haveDate = true;
    std::uint32_t dos = 0;
    if (DosFromDigits(raw, dos)) {
        auto text = m_dosTexts.constFind(dos);
        if (text == m_dosTexts.cend()) {
            if (m_dosTexts.size() >= 4096) m_dosTexts.clear();
            text = m_dosTexts.insert(dos, DosDateTimeText(dos));
        }
        m_dates.append({*text, double(dos)});
    } else {
        auto other = m_otherDates.constFind(m_lastDateRaw);
        if (other == m_otherDates.cend()) {
            if (m_otherDates.size() >= 4096) m_otherDates.clear();
            other = m_otherDates.insert(m_lastDateRaw, ReadDate(QString::fromUtf8(raw)));
        }
        m_dates.append(*other);
    }
    return quint32(m_dates.size() - 1);
}

void SevenZipListingReader::CloseBlock() { m_blockRatios.last() = RatioText(m_blockPacked, m_blockSize); }

ListedRow SevenZipListingReader::RowAt(std::size_t i) const {
    const CompactRow& r = m_rows.at(qsizetype(i));
    ListedRow row;
    row.name = QString::fromUtf8(m_text.constData() + r.textAt, r.nameBytes);
    row.size = QString::fromUtf8(m_text.constData() + r.textAt + r.nameBytes, r.sizeBytes);
    row.dir = m_dirs.values.at(r.dir);
    row.attr = m_attributes.values.at(r.attr);
    const Date& date = m_dates.at(r.date);
    row.dateText = date.text;
    row.dateValue = date.value;
    if (r.ratio == kZeroRatio)
        row.ratio = QStringLiteral("0%");
    else if (r.ratio >= 0)
        row.ratio = m_blockRatios.at(r.ratio);
    return row;
}

ConsoleListing SevenZipListingReader::Summary() {
    if (m_summarised) return m_out;
    m_summarised = true;
    if (!m_out.markerFound) {
        m_out.encryptedHeaders = m_passwordAsked;
        return m_out;
    }
    if (m_part == Part::Rows) m_out.entryEnd = m_lines;  // output cut short
    if (m_inBlock) CloseBlock();
    // The totals line's figures; counted from the rows when it is missing.
    const quint64 listedSize = m_listedSizeRead ? m_listedSize : m_totalSize;
    const quint64 listedPacked = m_listedPackedRead ? m_listedPacked : m_totalPacked;
    m_out.totalSize = QString::number(listedSize);
    m_out.totalRatio = listedSize > 0 && listedPacked > 0
                           ? QString::number(std::llround(double(listedPacked) / double(listedSize) * 100.0))
                           : QStringLiteral("0");
    return m_out;
}

ConsoleListing SevenZipListingReader::Finish() {
    ConsoleListing out = Summary();
    out.rows.reserve(RowCount());
    for (std::size_t i = 0; i < RowCount(); ++i) out.rows.push_back(RowAt(i));
    return out;
}

ConsoleListing ReadSevenZipListing(const QStringList& lines) {
    SevenZipListingReader reader;
    for (const QString& line : lines) reader.Line(line.toUtf8());
    return reader.Finish();
}

}  // namespace pellora
