#include "CabNames.h"

#include <QStringDecoder>
#include <QStringList>
#include <cstring>

namespace pellora {

namespace {

// Windows-1252 for the bytes 0x80..0x9F (its five unassigned bytes keep their Latin-1
// control code, so different names never become the same); the rest is Latin-1.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

QString DecodeCabName(const char* bytes) {
    if (!bytes) return QString();
    QByteArray raw(bytes, int(std::strlen(bytes)));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(raw);
    if (!utf8.hasError()) return text;
    QString result;
    result.reserve(raw.size());
    for (char c : raw) {
        unsigned char b = static_cast<unsigned char>(c);
        result.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(b));
    }
    return result;
}

QString SafeRelativePath(const QString& storedName) {
    QString name = storedName;
    name.replace('\\', '/');
    QStringList kept;
    for (const QString& step : name.split('/', Qt::SkipEmptyParts)) {
        if (step == "." || step == "..") continue;
        kept.append(step);
    }
    return kept.join('/');
}

QDateTime DosToDateTime(uint16_t date, uint16_t time) {
    QDate d(1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F);
    QTime t((time >> 11) & 0x1F, (time >> 5) & 0x3F, (time & 0x1F) * 2);
    if (!d.isValid() || !t.isValid()) return QDateTime();
    return QDateTime(d, t, Qt::LocalTime);
}

void DateTimeToDos(const QDateTime& when, uint16_t& date, uint16_t& time) {
    QDateTime local = when.toLocalTime();
    QDate d = local.date();
    QTime t = local.time();
    if (!d.isValid() || d.year() < 1980) {
        date = (1 << 5) | 1;
        time = 0;
        return;
    }
    int year = d.year() > 2107 ? 2107 : d.year();
    date = uint16_t(((year - 1980) << 9) | (d.month() << 5) | d.day());
    time = uint16_t((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
}

}  // namespace pellora
