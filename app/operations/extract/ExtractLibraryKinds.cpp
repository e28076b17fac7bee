// ZIP, RAR, ACE and cabinet extraction through their components.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>

#include "AceCallbacks.h"
#include "ExtractNames.h"
#include "ExtractRun.h"
#include "RARArc.h"
#include "RarNameText.h"
#include "STCabReader.h"
#include "UnAceV2.h"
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
    explicit ZipEventBinding(TZipMaster& zip)
        : zip_(zip),
          message_(zip.OnMessage),
          progress_(zip.OnProgress),
          crc_(zip.OnCRC32Error),
          overwrite_(zip.OnExtractOverwrite),
          password_(zip.OnPasswordError) {}
    // Runs on every way out of the owning scope, a throw included, so the run's handlers, which
    // capture the route's locals by reference, are replaced before those locals end.
    ~ZipEventBinding() {
        zip_.OnMessage = message_;
        zip_.OnProgress = progress_;
        zip_.OnCRC32Error = crc_;
        zip_.OnExtractOverwrite = overwrite_;
        zip_.OnPasswordError = password_;
    }
    // Copying is deleted so that no second destructor writes the saved handlers back again.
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

}  // namespace

namespace {

// Adapts the extract window to the ZipProgressBar that ConnectZipMasterEvents drives; it holds
// only a reference, so it must not outlive that ExtractUi.
class BarOfUi : public ZipProgressBar {
public:
    explicit BarOfUi(ExtractUi& ui) : ui_(ui) {}
    void SetMaximum(int maximum) override { ui_.SetProgressMax(maximum); }
    void SetPosition(int position) override { ui_.SetProgressPosition(position); }
    void SetVisible(bool visible) override { ui_.SetProgressVisible(visible); }

private:
    ExtractUi& ui_;
};

// What the ACE callbacks need, answered by the main window and the extract window.
class AceHostOfController : public AceHost {
public:
    AceHostOfController(MainController& c, ExtractUi& ui) : c_(c), ui_(ui) {}
    int ShowMessageBox(const QString& text, int kind, unsigned buttons) override {
        return c_.Ui().ShowMessageBox(text, kind, 0, buttons);
    }
    bool AskPassword(QString& password) override { return ui_.AskPassword(password); }
    void AddLastOutputLine(const QString& line) override { c_.AddLastOutputLine(line); }
    // List rows are ignored: an extraction has no list to fill, only messages, passwords, progress
    // and text.
    void AddListEntry(const AceListRow&) override {}
    void AddContentsLine(const QString& line) override { c_.AddContentsLine(line); }
    void SetCaption(const QString& caption) override { c_.SetCaption(caption); }
    void SetStatusText(const QString& text) override { c_.SetStatusPanel(1, text); }
    // ACE reports 64-bit counts and the bar takes int, so values are clamped rather than wrapped:
    // a 5 GB total shows as INT32_MAX.
    void SetProgressMax(std::int64_t max) override { ui_.SetProgressMax(int(qMin<std::int64_t>(max, INT32_MAX))); }
    void SetProgressPosition(std::int64_t p) override { ui_.SetProgressPosition(int(qMin<std::int64_t>(p, INT32_MAX))); }
    void ProcessEvents() override { c_.ProcessEvents(); }
    QString Text(const char* section, const char* key, const char* english) override {
        return Tr(section, key, english);
    }

private:
    MainController& c_;
    ExtractUi& ui_;
};

// The four start modes that extract without the window; in these ExtractZip only logs why a bad
// ZIP can't be read and returns.
bool UnattendedExtractMode(int mode) {
    return mode == smExtract || mode == smExtractHere || mode == smExtractDrop || mode == smExtractDropHere;
}

// Lets names stored with either separator compare and join like Qt paths: "sub\a.txt" becomes
// "sub/a.txt".
QString SameSeparators(QString name) { return name.replace(QLatin1Char('\\'), QLatin1Char('/')); }

}  // namespace

// Extracts one ZIP, or every part of a manual split set, into target_ through the shared
// TZipMaster: it fills the component's specs, folder, options and password, binds the run's
// handlers, extracts, then clears specs and password so the next use starts empty.
void ExtractOperation::ExtractZip(Run& run) {
    TZipMaster& zip = b_.zip;
    zip.FSpecArgs.clear();
    // What reading the archive's directory reported when it was opened.
    zipState_.ZipSetInvalid = zip.ZipFileName() == run.archive &&
                              (zip.ErrCode() == ZipErrNotZip || zip.ErrCode() == ZipErrMultiDisk);
    // ZipSetInvalid holds only when the component's open file is this archive, so an error code
    // left from another archive is not taken for this one.
    if (zipState_.ZipSetInvalid && UnattendedExtractMode(c_.StartMode)) {
        // Opening it has said why already: one box, and the reason in the log.
        const QString why = zip.ErrMessage().isEmpty() ? QStringLiteral("This archive is not a valid Zip archive")
                                                       : zip.ErrMessage();
        Log(why);
        return;
    }

    bool multiPart = false;
    // The probe raises the numbering character by one ("a1.zip" probes "a2.zip"); only if that
    // file exists is the question shown, and an answer of 0 turns on multi-part extraction.
    if (!SkipSplitDetection) {
        const QString probe = NextSplitProbe(run.archive);
        if (!probe.isEmpty() && QFileInfo::exists(probe))
            multiPart = c_.Ui().ShowMessageBox(Tr("Mainmessages", "23",
                                                  "Manual split archives detected ! Should all archives be extracted") +
                                                   QStringLiteral(" ?"),
                                               mkConfirmation, 15, mbYesNo | mbHelp) == 0;
    }
    if (!run.choice.allFiles) zip.FSpecArgs = filelistbox_;
    zip.ExtrBaseDir = target_;
    zip.ExtrOptions = run.choice.useFolder ? unsigned(ExtrDirNames) : 0u;
    // The password window shows here at most once, only when encrypted entries were listed and the
    // session has no password; later rejections go through OnPasswordError.
    if (c_.Session().Flags.EncryptedEntries && c_.SessionPassword.isEmpty()) AskPassword();
    zip.Password = c_.SessionPassword;
    zip.TempDir = target_;
    // Drag-out overrides the window's choice, always keeping folder names and overwriting.
    if (Purpose == epDragOut) zip.ExtrOptions = ExtrDirNames | ExtrOverWrite;

    BarOfUi bar(ui_);
    const ZipEventBinding binding(zip);  // the window's own handlers come back, whatever happens
    // Set before ConnectZipMasterEvents so the handlers connected next start from the window's
    // overwrite-all answer.
    zipState_.OverwriteAll = run.overwriteAll;
    ConnectZipMasterEvents(zip, c_, zipState_, bar);
    // Returning true hands the new answer back through `again`; a cancelled password window
    // returns false.
    zip.OnPasswordError = [this](TZipMaster&, const QString&, QString& again) {
        c_.SessionPassword.clear();  // it failed: never offered again
        if (!AskPassword()) return false;
        again = c_.SessionPassword;
        return true;
    };

    // A part is opened only if the component does not hold it already, so the archive opened for
    // the listing is not reopened; an exception shows one box and a split loop goes on with the
    // next part.
    auto extractOne = [&](const QString& path) {
        try {
            if (zip.ZipFileName() != path) zip.SetZipFileName(path);
            zip.Extract();
        } catch (const std::exception&) {
            c_.Ui().ShowInfo(Tr("Mainmessages", "28", "Fatal Zip-/Unzip.dll Exception"));
        }
    };
    if (!multiPart) {
        extractOne(run.archive);
    } else {
        const bool letters = SplitStyleOf(run.archive) == SplitStyle::Letter;
        // Only upper bounds: the loop really ends at the first empty or missing part name, e.g.
        // "set1.zip", "set2.zip", "set3.zip" and a stop when "set4.zip" is absent.
        const int last = letters ? 0xFFFF : 999;
        for (int k = SplitFirstPart(run.archive); k <= last; ++k) {
            const QString part = SplitPartName(run.archive, k);
            if (part.isEmpty() || !QFileInfo::exists(part)) break;
            c_.Session().ArchivePath = part;
            c_.SetBusy(false);
            extractOne(part);
        }
    }
    // A rejected password is dropped from the session so it is not offered for the next archive.
    if (zip.PasswordFailed()) c_.SessionPassword.clear();
    zip.FSpecArgs.clear();
    zip.Password.clear();
}

// Unlike ZIP, the six saved RAR handlers are written back by hand after Extract returns, detaching
// lambdas that capture this function's locals by reference.
void ExtractOperation::ExtractRar(Run& run) {
    TRAR& rar = b_.rar;
    rar.ArchiveName = run.archive;
    rar.FilesToExtract = filelistbox_;
    rar.TargetDir = target_;
    rar.ArcPassword = c_.SessionPassword;
    bool rarError = false;
    bool stopped = false;
    int counter = 0;
    const bool selectedOnly = !run.choice.allFiles;
    const int wanted = int(filelistbox_.size());
    QString archiveName = run.archive;

    const QString panel = c_.StatusPanel(3);
    const int colon = panel.indexOf(QLatin1Char(':'));
    bool ok = false;
    // The total is the number after ": " in status panel 3, e.g. "Size: 1048576" gives 1048576;
    // with no colon or no number the bar's maximum is INT32_MAX.
    const qlonglong total = colon >= 0 ? panel.mid(colon + 2).trimmed().toLongLong(&ok) : 0;
    ui_.SetProgressMax(ok ? int(qMin<qlonglong>(total, INT32_MAX)) : INT32_MAX);
    ui_.SetProgressVisible(true);

    auto nameOf = [](const RARHeaderDataEx& h) { return RarNameText(h.FileName, sizeof h.FileName); };
    TRAR::TErrorProc savedError = rar.OnError;
    TRAR::TProcessDataProcN savedData = rar.OnProcessData;
    TRAR::TFileBeingExtracted savedExtracting = rar.OnExtracting;
    TRAR::TFileExtracted savedExtract = rar.OnExtract;
    TRAR::TReqPassword savedPassword = rar.OnReqPassword;
    TRAR::TChangeVolProcN savedVolume = rar.OnVolumeChange;

    rar.OnError = [&](TRAR& sender, int code) {
        if (stopped) return;
        // For code 16, when target_ joined with the current name (panel 1, set by OnExtracting) is
        // already a folder, only a note is logged and rarError stays false.
        if (code == 16 && QFileInfo(target_ + c_.StatusPanel(1)).isDir()) {
            Log(QStringLiteral("---- ") + Tr("Mainmessages", "66", "Directory already exists") + QStringLiteral(" ----"));
            return;
        }
        const QString text = sender.ErrorMessage(code);
        c_.Ui().ShowInfo(text);
        Log(text);
        Log(archiveName);
        rarError = true;
    };
    // Returning 0 ends the library's reading once sender.Stop is set; stopped then keeps OnError
    // quiet for the rest of the run.
    rar.OnProcessData = [&](TRAR& sender, const char*, std::int64_t, std::int64_t position) {
        ui_.SetProgressPosition(int(qMin<std::int64_t>(position, INT32_MAX)));
        c_.ProcessEvents();
        if (sender.Stop) {
            stopped = true;
            return 0;
        }
        return 1;
    };
    rar.OnExtracting = [&](TRAR&, const RARHeaderDataEx& h) {
        Log(Tr("Mainmessages", "65", "Extracting") + QStringLiteral(" ") + nameOf(h));
        c_.SetStatusPanel(1, nameOf(h));
        // counter grows only when a selection was asked; with wanted 3, the third OnExtract sets
        // Stop and reading ends at the next data callback.
        if (selectedOnly) ++counter;
    };
    rar.OnExtract = [&](TRAR& sender, const RARHeaderDataEx&, bool result) {
        if (result) {
            Log(Tr("Mainmessages", "67", "file is OK"));
        } else {
            Log(Tr("Mainmessages", "68", "ERROR"));
            Log(archiveName);
        }
        // The rest of the archive need not be read once every selected entry is out.
        if (selectedOnly && counter >= wanted) sender.Stop = true;
    };
    // The answer is also stored on the component, so later entries of the same archive do not ask
    // again.
    rar.OnReqPassword = [&](TRAR& sender, const RARHeaderDataEx&, QString& password) {
        if (c_.SessionPassword.isEmpty()) AskPassword();
        password = c_.SessionPassword;
        sender.ArcPassword = c_.SessionPassword;
    };
    rar.OnVolumeChange = [&](TRAR&, char* arcName, int mode) {
        archiveName = QFile::decodeName(arcName);
        Log(archiveName);
        // In mode 0 the next volume is missing: OK (answer 0) returns 1 to retry, Cancel returns
        // 0; archiveName tracks the volume so errors log the right file.
        if (mode == 0) {
            const int answer = c_.Ui().ShowMessageBox(
                Tr("Mainmessages", "19", "Next Volume file not found") + QStringLiteral(" \"") + archiveName +
                    QStringLiteral("\" ! \r\n") + Tr("Mainmessages", "20", "Please change Disk") + QStringLiteral(" !"),
                mkConfirmation, 0, mbOKCancel);
            return answer == 0 ? 1 : 0;
        }
        c_.SetCaption(MainController::BaseCaption() + archiveName);
        return 1;
    };

    rar.Stop = false;
    rar.Extract();
    // Runs whatever rarError says, so links of this run that lead out are gone before the window
    // is ready again.
    RemoveEscapingLinks();
    if (rarError) ui_.ShowLastOutputWindow();

    rar.OnError = savedError;
    rar.OnProcessData = savedData;
    rar.OnExtracting = savedExtracting;
    rar.OnExtract = savedExtract;
    rar.OnReqPassword = savedPassword;
    rar.OnVolumeChange = savedVolume;
    // Stop, the list and the password are reset so none of them carries into the next use of the
    // component.
    rar.Stop = false;
    rar.FilesToExtract.clear();
    rar.ArcPassword.clear();
}

// A link entry that points out of the target would let a later extraction into the same
// folder write outside it: links of the listed entries that lead out are removed.
void ExtractOperation::RemoveEscapingLinks() {
    // Both the canonical target and its cleaned absolute spelling count as inside, so a link kept
    // under either is not removed; a target that doesn't exist gives an empty root and nothing is
    // checked.
    const QString root = QFileInfo(target_).canonicalFilePath();
    const QString asTyped = QDir::cleanPath(QFileInfo(target_).absoluteFilePath());
    if (root.isEmpty()) return;
    // Comparing with folder + "/" keeps "/t/ab" from counting as inside "/t/a".
    auto inside = [](const QString& path, const QString& folder) {
        return path == folder || path.startsWith(folder + QLatin1Char('/'));
    };
    EntryListModel& model = c_.Model();
    for (int r = 0; r < model.Count(); ++r) {
        const TTreeData row = model.Row(r);
        const QString path = target_ + SameSeparators(row.EntryDir + row.EntryName);
        const QFileInfo info(path);
        if (!info.isSymLink()) continue;
        // A relative link target is resolved against the link's own folder: /t/a/l pointing to
        // "../../x" becomes "/x", outside "/t", and the link is removed.
        const QString points = QFileInfo(QDir(info.absolutePath()), info.symLinkTarget()).absoluteFilePath();
        const QString resolved = QDir::cleanPath(points);
        if (inside(resolved, root) || inside(resolved, asTyped)) continue;
        if (QFile::remove(path))
            Log(row.EntryDir + row.EntryName + QStringLiteral(" : link leading out of the target folder removed"));
    }
}

// The local host serves the ACE callbacks for this run; if EnsureAceLibrary fails, nothing is
// extracted.
void ExtractOperation::ExtractAce(Run& run) {
    AceHostOfController host(c_, ui_);
    AceHost* previous = CurrentAceHost();
    SetAceHost(&host);
    const QString folder = AceLibraryFolder.isEmpty() ? DefaultAceLibraryFolder() : AceLibraryFolder;
    if (EnsureAceLibrary(host, folder, c_.TempFolder)) {
        ui_.SetProgressVisible(true);
        AceSessionState& st = AceState();
        // -1 means all files; otherwise the number of listed names.
        st.AceFilesLeft = run.choice.allFiles ? -1 : int(filelistbox_.size());
        st.AceCrcErrors = 0;
        st.OverwriteAll = run.overwriteAll;
        st.CancelRequested = false;
        QString names;
        // Names are joined with a CR after each, e.g. "a.txt\rb.txt\r", and the list is then
        // emptied.
        for (const QString& n : filelistbox_) names += n + QChar(13);
        filelistbox_.clear();
        const QString password = c_.Session().Flags.PasswordProtected ? c_.SessionPassword : QString();
        const int result = AceExtract(run.archive, target_, password, names, !run.choice.useFolder);
        // When the result isn't 255 and the callbacks counted CRC errors, e.g. 2, the box reads "2
        // file(s) has CRC error !".
        if (result != 255 && st.AceCrcErrors > 0) {
            const QString text = QString::number(st.AceCrcErrors) + QStringLiteral(" ") +
                                 Tr("Mainmessages", "30", "file(s) has CRC error") + QStringLiteral(" !");
            c_.Ui().ShowInfo(text);
            Log(text);
            ui_.ShowLastOutputWindow();
        }
    }
    // Runs on both paths, so the local host is not left registered after it goes out of scope.
    SetAceHost(previous);
}

void ExtractOperation::ExtractCab(Run& run) {
    TSTCabReader& cab = b_.cab;
    if (run.choice.allFiles) {
        filelistbox_ << QStringLiteral("*.*");
        ui_.SetProgressMax(c_.Model().Count());
    } else {
        ui_.SetProgressMax(int(filelistbox_.size()));
    }
    int position = 0;
    ui_.SetProgressPosition(0);
    ui_.SetProgressVisible(true);
    if (c_.StartMode != smNone) filelistbox_ << QStringLiteral("*.*");

    const auto savedCopy = cab.OnCopyFile;
    cab.OnCopyFile = [&](TSTCabReader*, const QString& src, int32_t, uint16_t, uint16_t, uint16_t, uint16_t,
                         QString& dest, bool& abort) {
        c_.SetStatusPanel(1, QFileInfo(SameSeparators(src)).fileName());
        Log(Tr("Mainmessages", "65", "Extracting") + QStringLiteral("  ") + src);
        if (filelistbox_.isEmpty()) {
            dest.clear();
        } else if (filelistbox_.front() != QLatin1String("*.*")) {
            const QString key = SameSeparators(src);
            // Both sides are given forward slashes, and a found name is removed, so each listed
            // name is copied once: with ["a/x.txt"], a second "a\x.txt" in the cabinet gets an
            // empty dest.
            int found = -1;
            for (int i = 0; i < filelistbox_.size() && found < 0; ++i)
                if (SameSeparators(filelistbox_[i]) == key) found = i;
            if (found >= 0) filelistbox_.removeAt(found);
            else dest.clear();
        }
        ui_.SetProgressPosition(++position);
        c_.ProcessEvents();
        // The Esc flag is consumed here and becomes the reader's abort, which the catch below lets
        // pass without a box.
        if (CancelRequested) {
            CancelRequested = false;
            abort = true;
        }
    };
    try {
        cab.ExtractFiles(run.archive, target_);
    } catch (const ESTCabinet& e) {
        // A cancel (Esc, or at the next-cabinet question) is the user's own: no error box.
        if (e.ErrorCode() != FDIERROR_USER_ABORT) c_.Ui().ShowInfo(e.Message());
    } catch (const std::exception& e) {
        c_.Ui().ShowInfo(QString::fromLocal8Bit(e.what()));
    }
    // Restored after both catches, so the handler capturing locals is detached on failure as well.
    cab.OnCopyFile = savedCopy;
    ui_.SetProgressVisible(false);
}

}  // namespace pellora
