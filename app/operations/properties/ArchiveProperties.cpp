/*
 * Fills the properties window's data from three sources: the session (path, chapter, flags), the
 * main window's status panels (size, ratio, file count) and the archive file's length on disk.
 * RatioBarValue turns the ratio text into the bar's number, and ArchiveFileLength gives the byte
 * count, so ReadArchiveProperties is the only entry point that needs a controller.
 */
#include "ArchiveProperties.h"

#include <QFile>

#include "session/MainController.h"
#include "settings/languageunit.h"

namespace pellora {

int RatioBarValue(const QString& ratioText) {
    // Scanning starts at the colon, which is not a digit itself. Example: "Ratio : 45%" gives "45"
    // and then 45. Without a colon the whole text is scanned, so "12:34" yields only "34".
    const qsizetype colon = ratioText.indexOf(QLatin1Char(':'));
    QString digits;
    for (qsizetype i = colon < 0 ? 0 : colon; i < ratioText.size(); ++i)
        if (ratioText[i] >= QLatin1Char('0') && ratioText[i] <= QLatin1Char('9')) digits += ratioText[i];
    // With no digits at all the result is 0.
    if (digits.isEmpty()) digits = QStringLiteral("0");
    // Digits are removed until the number fits; a long run of digits never overflows.
    auto above120 = [](const QString& d) {
        // Leading zeros are ignored for the test only, so "0150" is tested as 150, cut to "015",
        // then returned as 15.
        QString t = d;
        while (t.size() > 1 && t.front() == QLatin1Char('0')) t.remove(0, 1);
        return t.size() > 3 || t.toInt() > 120;
    };
    while (digits.size() > 1 && above120(digits)) digits.chop(1);
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? value : 0;
}

std::int64_t ArchiveFileLength(const QString& path) {
    QFile f(path);
    // An empty file also gives 0, so 0 does not by itself mean "unreadable".
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) return 0;
    return f.size();
}

ArchiveProperties ReadArchiveProperties(MainController& c) {
    const ArchiveSession& s = c.Session();
    ArchiveProperties p;
    p.chapter = s.ChapterText;
    // The size, ratio and file count are not computed here; they are copied as they stand from
    // status panels 3, 4 and 2.
    p.name = Tr("Fileinfo", "02", "Filename") + QStringLiteral(" : ") + s.ArchivePath;
    p.size = c.StatusPanel(3);
    p.ratio = c.StatusPanel(4);
    p.files = c.StatusPanel(2);
    p.orgsize = Tr("Fileinfo", "03", "Archive size") + QStringLiteral(" : ") +
                QString::number(ArchiveFileLength(s.ArchivePath));
    p.ratioValue = RatioBarValue(p.ratio);
    const ArchiveFlags& f = s.Flags;
    p.flags = {f.PasswordProtected,  f.Locked, f.AutoLocked, f.EncryptedEntries, f.HiddenEntries,
               f.HasRecoveryRecords, f.Secured};
    return p;
}

}  // namespace pellora
