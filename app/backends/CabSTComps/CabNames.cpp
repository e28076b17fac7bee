/*
 * Converts what a cabinet stores into Qt values and back. Names are decoded with the namecodec
 * helper, falling back to code page 1252, and split into path steps by the safewrite splitter.
 * Dates and times are packed into and unpacked from DOS bit fields.
 */
#include "CabNames.h"

#include <QStringList>

#include "platform/namecodec/NameCodec.h"
#include "platform/safewrite/EntryName.h"

namespace pellora {

QString DecodeCabName(const char* bytes) {
    // A null name yields an empty QString rather than a decode.
    if (!bytes) return QString();
    return QString::fromStdString(namecodec::ArchiveNameToUtf8(bytes, namecodec::CodePage::Cp1252));
}

std::vector<std::string> SafeRelativeSteps(const QString& storedName) {
    return safewrite::SplitEntryName(storedName.toUtf8().toStdString(), safewrite::Separators::SlashOrBackslash).steps;
}

QString SafeRelativePath(const QString& storedName) {
    QStringList kept;
    for (const std::string& step : SafeRelativeSteps(storedName)) kept.append(QString::fromStdString(step));
    return kept.join('/');
}

QDateTime DosToDateTime(uint16_t date, uint16_t time) {
    // DOS date fields: the year is stored as an offset from 1980 in bits 9-15, the month in bits
    // 5-8 and the day in bits 0-4; time keeps seconds halved, so a field of 29 means 58 seconds.
    QDate d(1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F);
    QTime t((time >> 11) & 0x1F, (time >> 5) & 0x3F, (time & 0x1F) * 2);
    // An all-zero date has month 0 and therefore gives an invalid QDateTime.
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
    // The 7-bit year field holds at most 127, which is 1980 + 127 = 2107.
    int year = d.year() > 2107 ? 2107 : d.year();
    date = uint16_t(((year - 1980) << 9) | (d.month() << 5) | d.day());
    // Halving drops odd seconds, so 59 is stored as 29 and reads back as 58.
    time = uint16_t((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
}

}  // namespace pellora
