#include "formats/gzip/TGzip.h"
#include "formats/listers/FormatListers.h"
#include "formats/listers/ListerCaption.h"
#include "host/UserInterface.h"
#include "settings/languageunit.h"

namespace pellora {

void ListGzip(ListerHost& host)
{
    const QString path = host.Session().ArchivePath;
    host.SetBusy(false);
    host.SetCaption(ArchiveCaption(path));
    TGzip gzip;
    gzip.FileSource = path;
    const int code = gzip.ReadHeader();

    if (!gzip.HeaderComment.isEmpty())
        host.SetCommentText(gzip.HeaderComment);
    QString name = gzip.HeaderFileName;
    if (name.isEmpty())
        name = ArchiveNameWithoutExtension(path);
    const QString lower = path.toLower();
    if ((lower.contains(QStringLiteral("tar.gz")) || lower.contains(QStringLiteral("tgz"))) &&
        !name.contains(QStringLiteral(".tar")))
        name += QStringLiteral(".tar");
    const QString unknown = QStringLiteral("?");
    host.AddListEntry(name, unknown, 0, unknown, unknown, unknown, unknown);
    host.SetDropAccepted(false);
    host.StandardEnd();

    if (code != 0)
        host.Ui().ShowInfo(Tr("Mainmessages", "12", "No supported archive") + QStringLiteral(" ! "));
}

}  // namespace pellora
