#include <QDateTime>
#include <QFileInfo>

#include "formats/gzip/TGzip.h"
#include "formats/listers/FormatListers.h"
#include "formats/listers/ListerCaption.h"
#include "host/UserInterface.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

// A Unix time as the packed DOS date-time of the local clock the other kinds show; 0 when
// there is none or it lies outside what a DOS date holds (1980 to 2107).
std::uint32_t UnixTimeAsDos(std::uint32_t seconds) {
    if (seconds == 0) return 0;
    const QDateTime when = QDateTime::fromSecsSinceEpoch(seconds);
    const QDate d = when.date();
    const QTime t = when.time();
    if (d.year() < 1980 || d.year() > 2107) return 0;
    return std::uint32_t(d.year() - 1980) << 25 | std::uint32_t(d.month()) << 21 | std::uint32_t(d.day()) << 16 |
           std::uint32_t(t.hour()) << 11 | std::uint32_t(t.minute()) << 5 | std::uint32_t(t.second() / 2);
}

}  // namespace

void ListGzip(ListerHost& host) {
    const QString path = host.Session().ArchivePath;
    host.SetBusy(false);
    host.SetCaption(ArchiveCaption(path));
    TGzip gzip;
    gzip.FileSource = path;
    const int code = gzip.ReadHeader();

    if (!gzip.HeaderComment.isEmpty()) host.SetCommentText(gzip.HeaderComment);
    QString name = gzip.HeaderFileName;
    if (name.isEmpty()) name = ArchiveNameWithoutExtension(path);
    const QString lower = path.toLower();
    if ((lower.contains(QStringLiteral("tar.gz")) || lower.contains(QStringLiteral("tgz"))) &&
        !name.contains(QStringLiteral(".tar")))
        name += QStringLiteral(".tar");
    // The member's size (from the trailer), time (from the header) and the share of it the
    // file takes; "?" only for what the file does not tell.
    const QString unknown = QStringLiteral("?");
    const std::uint32_t dos = code == 0 ? UnixTimeAsDos(gzip.HeaderTime) : 0;
    const QString dateText = dos != 0 ? DosDateTimeText(dos) : unknown;
    const bool sized = code == 0 && gzip.TrailerSize >= 0;
    const QString size = sized ? QString::number(gzip.TrailerSize) : unknown;
    QString ratio = unknown;
    if (sized) {
        const qint64 packed = QFileInfo(path).size();
        ratio =
            QString::number(gzip.TrailerSize > 0 ? qRound64(double(packed) / double(gzip.TrailerSize) * 100.0) : 0) +
            QLatin1Char('%');
        host.Session().TotalSize = gzip.TrailerSize;
        host.Session().TotalPacked = packed;
    }
    host.AddListEntry(name, QString(), double(dos), ratio, dateText, QString(), size);
    if (sized) host.ShowTotals(size, TotalRatioText(host.Session()));
    host.SetDropAccepted(false);
    host.StandardEnd();

    if (code != 0) host.Ui().ShowInfo(Tr("Mainmessages", "12", "No supported archive") + QStringLiteral(" ! "));
}

}  // namespace pellora
