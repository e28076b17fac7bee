/*
 * Turns archive session values into the main window's display texts: the flags line, the total
 * ratio, DOS attribute letters and DOS date-times, each as a free function over plain values.
 */
#include "host/ArchiveSession.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <cmath>

#include "settings/languageunit.h"

namespace pellora {

QString ArchiveFlagsText(const ArchiveFlags& f) {
    struct Label {
        bool set;
        QString text;
    };
    // The output follows this table's order, not the struct's: with Locked and Solid set the text
    // is "  LOCKED  SOLID", and every label except SOLID is translated.
    const Label labels[] = {
        {f.Locked, Tr("Mainmessages", "54", "LOCKED")},
        {f.HasRecoveryRecords, Tr("Mainmessages", "55", "RECOVERY RECORDS")},
        {f.MultiVolume, Tr("Mainmessages", "61", "MULTI-VOLUME-ARCHIVE ")},
        {f.PasswordProtected, Tr("Mainmessages", "56", "PROTECTED")},
        {f.AutoLocked, Tr("Mainmessages", "57", "AUTO-LOCK")},
        {f.Secured, Tr("Mainmessages", "58", "SECURED")},
        {f.HiddenEntries, Tr("Mainmessages", "59", "HIDDEN")},
        {f.EncryptedEntries, Tr("Mainmessages", "60", "ENCRYPTED")},
        {f.Solid, QStringLiteral("SOLID")},
        {f.EncryptedHeaders, Tr("Mainmessages", "93", "ENCRYPTED CONTENT")},
    };
    QString text;
    for (const auto& label : labels)
        if (label.set) text += QStringLiteral("  ") + label.text;
    return text;
}

QString TotalRatioText(const ArchiveSession& s) {
    if (s.TotalSize > 0 && s.TotalPacked > 0)
        return QString::number(std::llround(double(s.TotalPacked) / double(s.TotalSize) * 100.0));
    return QStringLiteral("0");
}

QString AttributeLetters(std::uint8_t a) {
    QString text;
    // The letters come out in A, R, H, S order whatever the bit order, so 0x21 gives "AR".
    if (a & 0x20) text += QLatin1Char('A');
    if (a & 0x01) text += QLatin1Char('R');
    if (a & 0x02) text += QLatin1Char('H');
    if (a & 0x04) text += QLatin1Char('S');
    return text;
}

QString DosDateTimeText(std::uint32_t dos) {
    // The date sits in the high 16 bits (day in bits 16–20, month in 21–24, years since 1980 in
    // 25–31). The time sits in the low 16 (two-second units in bits 0–4, minute in 5–10, hour in
    // 11–15).
    const int day = dos >> 16 & 0x1F, month = dos >> 21 & 0x0F, year = 1980 + (dos >> 25 & 0x7F);
    const int second = (dos & 0x1F) * 2, minute = dos >> 5 & 0x3F, hour = dos >> 11 & 0x1F;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // A zero value has day and month 0, so it yields an empty text.
    if (!date.isValid() || !time.isValid()) return {};
    const QLocale locale;
    return locale.toString(date, QLocale::ShortFormat) + QStringLiteral("  ") +
           locale.toString(time, QLocale::ShortFormat);
}

}  // namespace pellora
