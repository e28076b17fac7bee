// Extraction through the RAR library.
#include <QFile>
#include <QFileInfo>

#include "ExtractJob.h"
#include "ExtractRoute.h"
#include "ScopedEvent.h"
#include "RARArc.h"
#include "RarNameText.h"
#include "session/Backends.h"
#include "session/MainController.h"
#include "settings/languageunit.h"

namespace pellora {

// Loads the shared `TRAR` from the job and attaches handlers through `ScopedEvent`, so they are
// attached only for this call. It then extracts and removes escaping links. Finally it resets
// `Stop`, the file list and the password, so none of them carries into the next use of the same
// object.
void RarRoute::Extract(ExtractJob& job) const {
    TRAR& rar = job.b.rar;
    rar.ArchiveName = job.archive;
    rar.FilesToExtract = job.filelistbox;
    rar.TargetDir = job.target;
    rar.ArcPassword = job.c.SessionPassword;
    bool rarError = false;
    bool stopped = false;
    int counter = 0;
    // `counter` counts extracted entries only in selected-files mode; once it reaches `wanted`,
    // the size of the list handed to the library, the extraction is told to stop.
    const bool selectedOnly = !job.choice.allFiles;
    const int wanted = int(job.filelistbox.size());
    QString archiveName = job.archive;

    // The progress maximum is read from status panel 3, after its colon and one blank. For
    // example, "Size: 1234" has the colon at 4, so mid(6) gives "1234" and the maximum becomes
    // 1234. With no colon or no number, the maximum is INT32_MAX, and larger totals are clamped to
    // it.
    const QString panel = job.c.StatusPanel(3);
    const int colon = panel.indexOf(QLatin1Char(':'));
    bool ok = false;
    const qlonglong total = colon >= 0 ? panel.mid(colon + 2).trimmed().toLongLong(&ok) : 0;
    job.ui.SetProgressMax(ok ? int(qMin<qlonglong>(total, INT32_MAX)) : INT32_MAX);
    job.ui.SetProgressVisible(true);

    auto nameOf = [](const RARHeaderDataEx& h) { return RarNameText(h.FileName, sizeof h.FileName); };

    const ScopedEvent<TRAR::TErrorProc> onError(rar.OnError, [&](TRAR& sender, int code) {
        // Once the run has been stopped, further error reports are ignored.
        if (stopped) return;
        // Status panel 1 holds the entry being extracted (set in `onExtracting`). Error code 16 on
        // an entry that already exists as a folder in the target is only logged, not treated as a
        // failure.
        if (code == 16 && QFileInfo(job.target + job.c.StatusPanel(1)).isDir()) {
            job.Log(QStringLiteral("---- ") + Tr("Mainmessages", "66", "Directory already exists") +
                    QStringLiteral(" ----"));
            return;
        }
        const QString text = sender.ErrorMessage(code);
        job.c.Ui().ShowInfo(text);
        job.Log(text);
        job.Log(archiveName);
        // The flag makes the last-output window appear after the extraction.
        rarError = true;
    });
    const ScopedEvent<TRAR::TProcessDataProcN> onData(
        rar.OnProcessData, [&](TRAR& sender, const char*, std::int64_t, std::int64_t position) {
            // The position is clamped to the int range of the progress bar. Events are processed
            // here so a cancel can set `Stop`; the handler then returns 0 instead of 1 and
            // remembers the stop.
            job.ui.SetProgressPosition(int(qMin<std::int64_t>(position, INT32_MAX)));
            job.c.ProcessEvents();
            if (sender.Stop) {
                stopped = true;
                return 0;
            }
            return 1;
        });
    const ScopedEvent<TRAR::TFileBeingExtracted> onExtracting(rar.OnExtracting, [&](TRAR&, const RARHeaderDataEx& h) {
        job.Log(Tr("Mainmessages", "65", "Extracting") + QStringLiteral(" ") + nameOf(h));
        job.c.SetStatusPanel(1, nameOf(h));
        // Counting starts when an entry begins, and `onExtract` compares the count once that entry
        // is done.
        if (selectedOnly) ++counter;
    });
    const ScopedEvent<TRAR::TFileExtracted> onExtract(rar.OnExtract,
                                                      [&](TRAR& sender, const RARHeaderDataEx&, bool result) {
                                                          if (result) {
                                                              job.Log(Tr("Mainmessages", "67", "file is OK"));
                                                          } else {
                                                              job.Log(Tr("Mainmessages", "68", "ERROR"));
                                                              job.Log(archiveName);
                                                          }
                                                          // The rest of the archive need not be read once every
                                                          // selected entry is out.
                                                          if (selectedOnly && counter >= wanted) sender.Stop = true;
                                                      });
    const ScopedEvent<TRAR::TReqPassword> onPassword(rar.OnReqPassword,
                                                     [&](TRAR& sender, const RARHeaderDataEx&, QString& password) {
                                                         // The user is asked only when the session has no
                                                         // password yet. The result, possibly still empty,
                                                         // goes both to the library's request and to
                                                         // `ArcPassword`, so later entries reuse it.
                                                         if (job.c.SessionPassword.isEmpty()) job.AskPassword();
                                                         password = job.c.SessionPassword;
                                                         sender.ArcPassword = job.c.SessionPassword;
                                                     });
    const ScopedEvent<TRAR::TChangeVolProcN> onVolume(rar.OnVolumeChange, [&](TRAR&, char* arcName, int mode) {
        // `archiveName` follows the current volume, so later errors log the volume where they
        // happened.
        archiveName = QFile::decodeName(arcName);
        job.Log(archiveName);
        if (mode == 0) {
            NextVolumeQuery query;
            query.question = Tr("Mainmessages", "19", "Next Volume file not found") + QStringLiteral(" \"") +
                             archiveName + QStringLiteral("\" ! \r\n") +
                             Tr("Mainmessages", "20", "Please change Disk") + QStringLiteral(" !");
            query.volume = archiveName;
            job.c.Ui().Answer(query);
            // Declining the question returns 0 and ends the volume change.
            if (!query.retry) return 0;
            // OK: look once more. A volume still missing ends the run; answering OK again would
            // only bring the same question back, many times over when nobody is there.
            if (QFileInfo::exists(archiveName)) return 1;
            const QString notFound = Tr("Mainmessages", "19", "Next Volume file not found") + QStringLiteral(" \"") +
                                     archiveName + QStringLiteral("\" !");
            job.Log(notFound);
            job.c.Ui().ShowMessageBox(notFound, mkError, 0, mbOK);
            return 0;
        }
        // Any mode other than 0 only shows the new volume in the caption and continues.
        job.c.SetCaption(MainController::BaseCaption() + archiveName);
        return 1;
    });

    // `Stop` is cleared before the run because it may still be set, either by the early stop in
    // `onExtract` or by a cancel.
    rar.Stop = false;
    rar.Extract();
    // This runs even after an error or a stop, because partly extracted output can already contain
    // links.
    job.RemoveEscapingLinks();
    if (rarError) job.ui.ShowLastOutputWindow();

    rar.Stop = false;
    // The file list and password are cleared from the shared object, so the next archive does not
    // inherit them.
    rar.FilesToExtract.clear();
    rar.ArcPassword.clear();
}

}  // namespace pellora
