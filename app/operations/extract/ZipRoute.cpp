// Extraction through the ZIP component.
#include <QFileInfo>
#include <exception>

#include "ExtractJob.h"
#include "ExtractNames.h"
#include "ExtractRoute.h"
#include "ZipMaster.h"
#include "session/Backends.h"
#include "session/MainController.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

// Attaches a run's handlers to the ZIP component for one extraction: the handlers found
// before are given back when the run ends, however it ends.
class ZipEventBinding {
public:
    // Copies each of the five handlers set now. The component is held by reference, so the binding
    // must not outlive it.
    explicit ZipEventBinding(TZipMaster& zip)
        : zip_(zip),
          message_(zip.OnMessage),
          progress_(zip.OnProgress),
          crc_(zip.OnCRC32Error),
          overwrite_(zip.OnExtractOverwrite),
          password_(zip.OnPasswordError) {}
    // Restoring happens in the destructor, so an early return or an exception from Extract still
    // puts back every handler, including OnPasswordError, which Extract replaces.
    ~ZipEventBinding() {
        zip_.OnMessage = message_;
        zip_.OnProgress = progress_;
        zip_.OnCRC32Error = crc_;
        zip_.OnExtractOverwrite = overwrite_;
        zip_.OnPasswordError = password_;
    }
    // Not copyable: a copy would restore the same handlers a second time, over whatever was set in
    // between.
    ZipEventBinding(const ZipEventBinding&) = delete;
    ZipEventBinding& operator=(const ZipEventBinding&) = delete;

private:
    TZipMaster& zip_;
    decltype(TZipMaster::OnMessage) message_;
    decltype(TZipMaster::OnProgress) progress_;
    decltype(TZipMaster::OnCRC32Error) crc_;
    decltype(TZipMaster::OnExtractOverwrite) overwrite_;
    decltype(TZipMaster::OnPasswordError) password_;
};

// Adapts the job's ExtractUi to the ZipProgressBar that ConnectZipMasterEvents drives; each call
// is forwarded unchanged.
class BarOfUi : public ZipProgressBar {
public:
    explicit BarOfUi(ExtractUi& ui) : ui_(ui) {}
    void SetMaximum(int maximum) override { ui_.SetProgressMax(maximum); }
    void SetPosition(int position) override { ui_.SetProgressPosition(position); }
    void SetVisible(bool visible) override { ui_.SetProgressVisible(visible); }

private:
    ExtractUi& ui_;
};

// These are the four start modes in which an invalid archive ends the run with a log line instead
// of going on.
bool UnattendedExtractMode(int mode) {
    return mode == smExtract || mode == smExtractHere || mode == smExtractDrop || mode == smExtractDropHere;
}

}  // namespace

// Sets up the component from the job: file list, target, options and password. It then binds the
// run's handlers and extracts either the archive once or, for a split set the user confirmed, each
// part in turn. Afterwards it clears the list and password from the component.
void ZipRoute::Extract(ExtractJob& job) const {
    TZipMaster& zip = job.b.zip;
    // Cleared first so that a list left from an earlier run never narrows this one when all files
    // are chosen.
    zip.FSpecArgs.clear();
    // What reading the archive's directory reported when it was opened.
    job.zipState.ZipSetInvalid =
        zip.ZipFileName() == job.archive && (zip.ErrCode() == ZipErrNotZip || zip.ErrCode() == ZipErrMultiDisk);
    // ZipSetInvalid is true only when the component has this very archive open and its last error
    // was not-a-zip or multi-disk. In other start modes the run goes on, with the flag left in
    // zipState.
    if (job.zipState.ZipSetInvalid && UnattendedExtractMode(job.c.StartMode)) {
        // Opening it has said why already: one box, and the reason in the log.
        const QString why =
            zip.ErrMessage().isEmpty() ? QStringLiteral("This archive is not a valid Zip archive") : zip.ErrMessage();
        // The component's own error message is used when it has one, else the fixed text; here it
        // is only logged.
        job.Log(why);
        return;
    }

    // multiPart stays false when detection is skipped (Install sets this) or no next part exists
    // beside the archive. Otherwise it is true only when the box returns 0.
    bool multiPart = false;
    if (!job.request.SkipSplitDetection) {
        const QString probe = NextSplitProbe(job.archive);
        if (!probe.isEmpty() && QFileInfo::exists(probe))
            multiPart =
                job.c.Ui().ShowMessageBox(
                    Tr("Mainmessages", "23", "Manual split archives detected ! Should all archives be extracted") +
                        QStringLiteral(" ?"),
                    mkConfirmation, 15, mbYesNo | mbHelp) == 0;
    }
    // FSpecArgs stays empty when all files are chosen; otherwise it takes the names from
    // filelistbox.
    if (!job.choice.allFiles) zip.FSpecArgs = job.filelistbox;
    zip.ExtrBaseDir = job.target;
    // Either ExtrDirNames or nothing. For a drag-out request, the line below replaces this with
    // ExtrDirNames plus ExtrOverWrite, whatever the choice was.
    zip.ExtrOptions = job.choice.useFolder ? unsigned(ExtrDirNames) : 0u;
    // The password is asked for only when the session has encrypted entries and none is known yet;
    // otherwise the current one, possibly empty, is passed on.
    if (job.c.Session().Flags.EncryptedEntries && job.c.SessionPassword.isEmpty()) job.AskPassword();
    zip.Password = job.c.SessionPassword;
    zip.TempDir = job.target;
    if (job.request.Purpose == epDragOut) zip.ExtrOptions = ExtrDirNames | ExtrOverWrite;

    BarOfUi bar(job.ui);
    const ZipEventBinding binding(zip);  // the window's own handlers come back, whatever happens
    // OverwriteAll is copied in before the events are connected, so the handlers start from the
    // job's setting.
    job.zipState.OverwriteAll = job.overwriteAll;
    ConnectZipMasterEvents(zip, job.c, job.zipState, bar);
    // Set after ConnectZipMasterEvents so that this handler is the one in force. It returns false
    // when the user gives no password, else true with the new one in `again`.
    zip.OnPasswordError = [&job](TZipMaster&, const QString&, QString& again) {
        job.c.SessionPassword.clear();  // it failed: never offered again
        if (!job.AskPassword()) return false;
        again = job.c.SessionPassword;
        return true;
    };

    // The archive is opened in the component only when another file is open there. A
    // std::exception from opening or extracting is shown in a box, and a split set goes on with
    // its next part.
    auto extractOne = [&](const QString& path) {
        try {
            if (zip.ZipFileName() != path) zip.SetZipFileName(path);
            zip.Extract();
        } catch (const std::exception&) {
            job.c.Ui().ShowInfo(Tr("Mainmessages", "28", "Fatal Zip-/Unzip.dll Exception"));
        }
    };
    if (!multiPart) {
        extractOne(job.archive);
    } else {
        const bool letters = SplitStyleOf(job.archive) == SplitStyle::Letter;
        // This is the upper bound for part numbers: letter-style sets use the larger one, others
        // 999.
        const int last = letters ? 0xFFFF : 999;
        // Parts run upward from SplitFirstPart. The first part whose name is empty or whose file
        // is missing ends the loop, so a gap ends the set. ArchivePath follows the part being
        // extracted.
        for (int k = SplitFirstPart(job.archive); k <= last; ++k) {
            const QString part = SplitPartName(job.archive, k);
            if (part.isEmpty() || !QFileInfo::exists(part)) break;
            job.c.Session().ArchivePath = part;
            job.c.SetBusy(false);
            extractOne(part);
        }
    }
    // After a failed password the session keeps none, so the next run with encrypted entries asks
    // again.
    if (zip.PasswordFailed()) job.c.SessionPassword.clear();
    zip.FSpecArgs.clear();
    zip.Password.clear();
}

}  // namespace pellora
