// Extraction through the cabinet reader.
#include <QFileInfo>
#include <exception>

#include "ExtractJob.h"
#include "ExtractRoute.h"
#include "ScopedEvent.h"
#include "STCabReader.h"
#include "session/Backends.h"
#include "session/MainController.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

// Makes both separator styles compare equal: "dir\a.txt" and "dir/a.txt" both become "dir/a.txt".
QString SameSeparators(QString name) { return name.replace(QLatin1Char('\\'), QLatin1Char('/')); }

}  // namespace

void CabinetRoute::Extract(ExtractJob& job) const {
    TSTCabReader& cab = job.b.cab;
    // With all files wanted, a lone "*.*" at the front lets the handler below pass every entry,
    // and the bar's maximum is the model's entry count.
    if (job.choice.allFiles) {
        job.filelistbox << QStringLiteral("*.*");
        job.ui.SetProgressMax(job.c.Model().Count());
    } else {
        job.ui.SetProgressMax(int(job.filelistbox.size()));
    }
    int position = 0;
    job.ui.SetProgressPosition(0);
    job.ui.SetProgressVisible(true);
    // Appended after any selected names, this "*.*" reaches the front only after every name before
    // it has been matched and removed.
    if (job.c.StartMode != smNone) job.filelistbox << QStringLiteral("*.*");

    // Called for each cabinet entry: clearing `dest` leaves that entry unwritten, and setting
    // `abort` stops the extraction.
    const ScopedEvent<decltype(cab.OnCopyFile)> onCopy(
        cab.OnCopyFile, [&](TSTCabReader*, const QString& src, int32_t, uint16_t, uint16_t, uint16_t, uint16_t,
                            QString& dest, bool& abort) {
            job.c.SetStatusPanel(1, QFileInfo(SameSeparators(src)).fileName());
            job.Log(Tr("Mainmessages", "65", "Extracting") + QStringLiteral("  ") + src);
            // An empty list means nothing more is wanted.
            if (job.filelistbox.isEmpty()) {
                dest.clear();
            } else if (job.filelistbox.front() != QLatin1String("*.*")) {
                const QString key = SameSeparators(src);
                int found = -1;
                // A matched name is removed, so it selects one entry only and the list shrinks.
                for (int i = 0; i < job.filelistbox.size() && found < 0; ++i)
                    if (SameSeparators(job.filelistbox[i]) == key) found = i;
                if (found >= 0)
                    job.filelistbox.removeAt(found);
                else
                    dest.clear();
            }
            job.ui.SetProgressPosition(++position);
            job.c.ProcessEvents();
            // The flag is reset here so that the next run does not begin cancelled.
            if (job.cancelRequested) {
                job.cancelRequested = false;
                abort = true;
            }
        });
    try {
        cab.ExtractFiles(job.archive, job.target);
    } catch (const ESTCabinet& e) {
        // A cancel (Esc, or at the next-cabinet question) is the user's own: no error box.
        if (e.ErrorCode() != FDIERROR_USER_ABORT) job.c.Ui().ShowInfo(e.Message());
    } catch (const std::exception& e) {
        job.c.Ui().ShowInfo(QString::fromLocal8Bit(e.what()));
    }
    // Both catches fall through, so the bar is hidden on every path.
    job.ui.SetProgressVisible(false);
}

}  // namespace pellora
