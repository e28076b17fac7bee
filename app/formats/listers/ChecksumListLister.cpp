/*
 * Lists a checksum file. It sets the caption and the CRC and test columns, then runs the given
 * reader on the archive path. The reader's lines go to the output and contents panes, and each
 * entry becomes a row showing its expected checksum. Only EChecksumListError is caught; its
 * message is held back until the list is finished.
 */
#include "formats/listers/ChecksumListLister.h"

#include "formats/listers/ListerCaption.h"
#include "host/UserInterface.h"
#include "settings/languageunit.h"

namespace pellora {

void ListChecksumList(ListerHost& host, int checksumColumnWidth,
                      const std::function<TChecksumList(const QString&)>& read) {
    const QString path = host.Session().ArchivePath;
    host.SetCaption(ArchiveCaption(path));
    host.SetBusy(false);
    host.SetColumn(2, Tr("Mainmessages", "73", "CRC"), checksumColumnWidth);
    host.SetColumn(4, Tr("Mainmessages", "74", "SFV-Test"), 80);

    QString failure;
    try {
        const TChecksumList list = read(path);
        for (const QString& line : list.Lines) host.AddLastOutputLine(line);
        for (const QString& line : list.InfoLines) host.AddContentsLine(line);
        const QString unknown = QStringLiteral("?");
        int count = 0;
        for (const TChecksumEntry& entry : list.Entries) {
            host.AddListEntry(entry.Name, entry.Expected, 0, unknown, unknown, unknown, unknown);
            // Handles waiting events every 2048 rows.
            if (++count % 2048 == 0) host.ProcessEvents();  // a long list keeps the window answering
        }
    } catch (const EChecksumListError&) {
        failure = Tr("Mainmessages", "92", "Could not open file") + QStringLiteral(" ") + path;
    }

    host.SetDropAccepted(false);
    host.SetStatusPanel(2, Tr("Mainform", "51", "File(s)") + QStringLiteral(" : ") + QString::number(host.RowCount()));
    host.StandardEnd();
    // Shown only after StandardEnd, so the rows read before the failure and the file count are
    // already in place.
    if (!failure.isEmpty()) host.Ui().ShowInfo(failure);
}

}  // namespace pellora
