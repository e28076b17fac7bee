// The execution of an add for each kind: the writers that are Pellora's own write a temporary
// file beside the archive that takes its place only when complete; the console archivers and
// the LHA library run their own commands.
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include "AddConfirm.h"
#include "AddKinds.h"
#include "AddOperation.h"
#include "AddSources.h"
#include "ExtractNames.h"
#include "STCabWriter.h"
#include "ScopedEvent.h"
#include "SharedConsole.h"
#include "ZipMaster.h"
#include "ZipWorkFolders.h"
#include "ZuvArcs.h"
#include "formats/LibTar/TTarWriter.h"
#include "formats/UUCode/UUCode.h"
#include "formats/bzip2/TBZip2.h"
#include "formats/checksums/SfvList.h"
#include "formats/checksums/TCrc32.h"
#include "formats/gzip/TGzip.h"
#include "session/Backends.h"
#include "session/MainConsole.h"
#include "session/MainController.h"
#include "settings/languageunit.h"
#include "wexeclib.h"

namespace pellora {

namespace {

// Used to put the archive and each name between double quotes in the LHA command text.
QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// Handles the window's events at most every 40 ms, so Esc and repainting work without costing
// per file.
class EventPump {
public:
    explicit EventPump(MainController& c) : c_(c) {}
    void operator()() {
        // The first call always pumps, because the timer is not valid until Now() starts it. After
        // that, a call 25 ms after the last pump returns at once, and a call at 40 ms or later
        // pumps and restarts the timer.
        if (timer_.isValid() && timer_.elapsed() < 40) return;
        Now();
    }
    // At once: a new stage has begun (the archive is being written), which the window shows.
    void Now() {
        c_.ProcessEvents();
        // Restarting here makes both Now() and the throttled call count as the last pump.
        timer_.start();
    }

private:
    MainController& c_;
    QElapsedTimer timer_;
};

// A private folder beside `archive` for what is written before it takes its place.
// What a killed add left there is cleared first.
std::unique_ptr<QTemporaryDir> WorkFolderBeside(const QString& archive) {
    RemoveStaleWorkFolders(QFileInfo(archive).absolutePath());
    // The folder lies in the archive's own folder, so the later std::rename in MoveFilesInto stays
    // on one file system. QTemporaryDir removes itself by default, so the folder and anything left
    // in it go when the returned pointer is destroyed.
    auto dir = std::make_unique<QTemporaryDir>(WorkFolderTemplate(archive));
    // nullptr tells the caller the folder could not be made; RunCabinet and RunTar both report it
    // as "Cannot write in" with the archive's folder.
    if (!dir->isValid()) return nullptr;
    return dir;
}

// Moves every file of `folder` into `target` (same file system: renames).
bool MoveFilesInto(const QString& folder, const QString& target, QString* error) {
    // Every plain file is moved, hidden ones included, so whatever set of files a writer left goes
    // together. Subfolders are not listed.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& f : files) {
        const QString to = target + QLatin1Char('/') + f.fileName();
        // The first failing rename stops the loop and names its target. Files moved before it stay
        // in target, and the rest stay in folder.
        if (std::rename(QFile::encodeName(f.absoluteFilePath()).constData(), QFile::encodeName(to).constData()) != 0) {
            if (error) *error = QStringLiteral("Cannot write ") + to;
            return false;
        }
    }
    return true;
}

// The sources without the archive itself (it may lie in the folder being added).
std::vector<AddSource> Sources(const QStringList& names, const QString& tree, bool recursive, const QString& archive,
                               const std::function<void()>& pump) {
    std::vector<AddSource> sources = ExpandAddSources(names, tree, recursive, pump);
    // The comparison is by absolute path. When adding /data recursively into /data/backup.tar, the
    // entry /data/backup.tar is dropped, so the archive is not written into itself.
    const QString self = QFileInfo(archive).absoluteFilePath();
    std::erase_if(sources, [&](const AddSource& s) { return s.path == self; });
    return sources;
}

// LhaProgress reaches the running add and its controller through these two pointers. RunLha sets
// them before the command and clears g_lhaRun after it, also when the command throws.
AddOperation* g_lhaRun = nullptr;
MainController* g_lhaController = nullptr;

// Returns 1 to let the library go on, and 0 to stop it once a cancel was requested; with no run
// set it always answers 1. Each call lets the window handle its events, without EventPump's 40 ms
// limit.
BOOL LhaProgress(HWND, unsigned, unsigned, void*) {
    if (!g_lhaRun) return 1;
    g_lhaController->ProcessEvents();
    return g_lhaRun->CancelRequested ? 0 : 1;
}

}  // namespace

// The component is set up entirely through its fields before a single Add() call, and failures are
// read back from ErrCode().
bool AddOperation::RunZip() {
    TZipMaster& zip = c_.Back().zip;
    if (setup_.newArchive) {
        c_.SetCaption(MainController::BaseCaption() + archive_);
        c_.ShowSelectedCount();
    }
    // The list is read again when the add is done; the component's own update does not patch it.
    const ScopedEvent<decltype(zip.OnDirUpdate)> noUpdate(zip.OnDirUpdate, nullptr);
    // The name is set only when it differs, so a component already on this archive keeps its
    // current state.
    if (zip.ZipFileName() != archive_) zip.SetZipFileName(archive_);
    unsigned opts = AddHiddenFiles;
    // The slider's 1-based value becomes the component's level: method 1 gives level 0.
    zip.AddCompLevel = options_.method - 1;
    if (options_.wtd == wtdMove) opts |= AddMove;
    if (options_.wtd == wtdFreshen) opts |= AddFreshen;
    if (options_.wtd == wtdUpdate) opts |= AddUpdate;
    // The password is cleared first so one from an earlier add never carries over. It is set again
    // only when the box is ticked and a password was typed.
    zip.Password.clear();
    if (options_.passwordCheck && !options_.password.isEmpty()) {
        opts |= AddEncrypt;
        zip.Password = options_.password;
    }
    // RootDir always ends in exactly one added slash: "/home/u" becomes "/home/u/", and "/home/u/"
    // stays as it is.
    zip.RootDir =
        options_.treeFolder.endsWith(QLatin1Char('/')) ? options_.treeFolder : options_.treeFolder + QLatin1Char('/');
    // Order matters here. Recursion adds directory names, "no path" then removes them but keeps
    // AddRecurseDirs, and "full path" comes last, so with both boxes on the names are stored.
    if (options_.recursive) opts |= AddDirNames | AddRecurseDirs | AddSeparateDirs;
    if (options_.nopath) opts &= ~unsigned(AddDirNames | AddSeparateDirs);
    if (options_.fullpath) opts |= AddDirNames | AddSeparateDirs;
    // 0 means no spanning; the plan's volume size applies only to multi-volume adds.
    zip.MaxVolumeSize = 0;
    if (options_.multi) {
        opts |= AddDiskSpan;
        zip.MaxVolumeSize = plan_.volumeBytes;
    }
    zip.AddOptions = opts;
    // The add reports through its own events; the component is the window's again afterwards.
    struct Restore {
        bool& flag;
        bool saved;
        ~Restore() { flag = saved; }
    } unattended{zip.Unattended, zip.Unattended};
    zip.Unattended = true;
    c_.SetBusy(false);
    zip.FSpecArgs = plan_.names;
    c_.SetNames({});
    // Running totals shared with the progress handler; TotalSize2Process resets them.
    std::int64_t total = 0, done = 0;
    EventPump pump(c_);
    const ScopedEvent<decltype(zip.OnProgress)> progress(
        zip.OnProgress, [&](TZipMaster&, int type, std::int64_t size, const QString& name) {
            switch (type) {
                case NewFile:
                    c_.SetStatusPanel(1, QFileInfo(name).fileName());
                    break;
                case TotalSize2Process:
                    // The bar runs from 1 to 10001. With total 1000 and done 250, the position is
                    // int(250*10000/1000+0.5)+1 = 2501, and done == total gives 10001.
                    ui_.SetProgressMax(10001);
                    ui_.SetProgressPosition(1);
                    ui_.SetProgressVisible(true);
                    total = size;
                    done = 0;
                    break;
                case ProgressUpdate:
                    done += size;
                    // A total of 0 leaves the bar where it is instead of dividing by zero.
                    if (total != 0) ui_.SetProgressPosition(int(double(done) * 10000.0 / double(total) + 0.5) + 1);
                    break;
                case EndOfBatch:
                    ui_.SetProgressVisible(false);
                    break;
                default:
                    break;
            }
            // The start of the size phase is shown at once; every other event pumps at most every
            // 40 ms.
            if (type == TotalSize2Process)
                pump.Now();
            else
                pump();
        });
    const ScopedEvent<decltype(zip.OnMessage)> messages(
        zip.OnMessage, [&](TZipMaster&, int, const QString& message) { c_.AddLastOutputLine(message); });
    zip.Add();
    // Any non-zero error code from Add() ends the run with the component's own message.
    if (zip.ErrCode() != 0) {
        AddFailed(zip.ErrMessage());
        return false;
    }
    if (options_.multi && plan_.volumeBytes > 0) {
        // A set of volumes cannot be listed as one archive: the window says what was written.
        const QString first =
            archive_.left(archive_.size() - QFileInfo(archive_).suffix().size()) + QStringLiteral("z01");
        if (QFileInfo::exists(first)) {
            c_.SetStatusPanel(1, QStringLiteral("Split archive written: ") + archive_);
            return false;
        }
    }
    // The comment is written after the files, as a separate step with its own error check.
    if (plan_.commentGiven) {
        zip.SetZipComment(plan_.comment);
        if (zip.ErrCode() != 0) {
            AddFailed(zip.ErrMessage());
            return false;
        }
    }
    return true;
}

bool AddOperation::RunCabinet() {
    if (setup_.newArchive) {
        c_.SetCaption(MainController::BaseCaption() + archive_);
        c_.ShowSelectedCount();
    }
    c_.SetLastOutput({});
    c_.SetBusy(false);
    ui_.SetProgressVisible(true);
    const std::unique_ptr<QTemporaryDir> work = WorkFolderBeside(archive_);
    QString error;
    // ok and error carry the result through every step below, and the clean-up at the end runs
    // whichever step failed.
    bool ok = work != nullptr;
    if (!ok) error = QStringLiteral("Cannot write in ") + QFileInfo(archive_).absolutePath();
    int position = 0;
    EventPump pump(c_);
    if (ok) {
        try {
            TSTCabWriter writer;
            // The plan's volume size is capped at 0x7FFFFFFF, the largest signed 32-bit value,
            // before the cast.
            writer.CabinetSizeThreshold = std::uint32_t(std::min<std::int64_t>(plan_.volumeBytes, 0x7FFFFFFF));
            // Method 1 or less stores without compression, 2 uses MSZIP, and anything higher uses
            // LZX at level method + 12, so method 3 gives 15.
            if (options_.method <= 1) {
                writer.SetCompressionType(cctNone);
            } else if (options_.method == 2) {
                writer.SetCompressionType(cctMsZip);
            } else {
                writer.SetCompressionType(cctLzx);
                writer.SetCompressionLzxLevel(options_.method + 12);
            }
            // toUInt returns 0 for text that is not a number, so such an ID becomes 0.
            writer.SetID = std::uint16_t(options_.cabId.toUInt());
            // Each file resets the bar. Its size, capped to int range, becomes the maximum, and
            // position goes back to 0.
            writer.OnBeforeFileAdd = [&](TSTCabWriter*, const QString& name, std::uint32_t size) {
                c_.SetStatusPanel(1, QFileInfo(name).fileName());
                c_.AddLastOutputLine(name);
                ui_.SetProgressMax(int(std::min<std::uint32_t>(size, 0x7FFFFFFF)));
                position = 0;
                ui_.SetProgressPosition(0);
            };
            // position grows by the uncompressed bytes reported for the current file. A cancel is
            // taken here: the flag is cleared and abort is set for the writer.
            writer.OnFileStatus = [&](TSTCabWriter*, std::uint32_t, std::uint32_t uncompressed, bool& abort) {
                position += int(uncompressed);
                ui_.SetProgressPosition(position);
                pump();
                if (CancelRequested) {
                    CancelRequested = false;
                    abort = true;
                }
            };
            // The cabinet is written inside the work folder under the archive's own file name,
            // which MoveFilesInto keeps.
            writer.Open(work->path() + QLatin1Char('/') + QFileInfo(archive_).fileName());
            const QString source = setup_.preparedNames.value(0);
            for (const QString& name : std::as_const(plan_.names)) {
                // Each plan name is resolved against the tree folder. "*.*" marks a whole folder,
                // and only that case recurses, and only with Recursive on.
                const QString path = QDir(options_.treeFolder).absoluteFilePath(name);
                const bool folderSpec = name.contains(QLatin1String("*.*"));
                const bool wildcard = name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
                QString folderPart = QFileInfo(path).path();
                while (folderPart.startsWith(QLatin1Char('/'))) folderPart.remove(0, 1);
                // With full path, wildcards store under folderPart. A single file is stored under
                // its absolute path minus the first character, so "/home/u/a.txt" becomes
                // "home/u/a.txt".
                if (options_.fullpath) {
                    if (wildcard)
                        writer.AddFiles(path, folderPart, folderSpec && options_.recursive);
                    else
                        writer.AddFile(path, QString(path).remove(0, 1));
                } else if (wildcard) {
                    QString prefix;
                    if (folderSpec && setup_.startMode)
                        prefix = QFileInfo(QFileInfo(path).path()).fileName() + QLatin1Char('/');
                    writer.AddFiles(path, prefix, folderSpec && options_.recursive);
                } else {
                    // Otherwise a single file is stored by its bare name.
                    writer.AddFile(path, QFileInfo(path).fileName());
                }
                if (CancelRequested) break;
            }
            if (CancelRequested) {
                writer.Close(false);
                ok = false;
                error = QStringLiteral("Cancelled");
            } else {
                writer.Close(true);
            }
        } catch (const std::exception& e) {
            // Exceptions from the writer's Open, AddFile, AddFiles or Close all end here, with
            // their text as the error.
            ok = false;
            error = QString::fromLocal8Bit(e.what());
        }
    }
    // The move runs only after the writer finished without error or cancel. Anything not moved
    // goes with the work folder when work is destroyed.
    if (ok) ok = MoveFilesInto(work->path(), QFileInfo(archive_).absolutePath(), &error);
    c_.SetNames({});
    c_.ShowSelectedCount();
    c_.SetBusy(true);
    ui_.SetProgressVisible(false);
    // Success also needs the archive itself to exist after the move.
    if (ok && QFileInfo::exists(archive_)) return true;
    AddFailed(error);
    // On failure the window is reset as if no archive were open: caption, status panel and the
    // session's archive path are cleared.
    c_.AddLastOutputLine(Tr("Mainmessages", "14", "Add failed") + QStringLiteral(" ! Cabinet deleted"));
    c_.SetCaption(MainController::BaseCaption());
    c_.SetStatusPanel(1, QString());
    c_.Session().ArchivePath.clear();
    return false;
}

bool AddOperation::RunTar() {
    c_.SetLastOutput({});
    c_.SetBusy(false);
    EventPump pump(c_);
    // The archive itself is left out of the sources. Expansion can be cancelled, which is checked
    // right after it.
    const std::vector<AddSource> sources =
        Sources(plan_.names, options_.treeFolder, options_.recursive, archive_, std::ref(pump));
    if (CancelRequested) {
        AddFailed(QStringLiteral("Cancelled"));
        return false;
    }
    // With n sources, the positions 0 to n-1 are set before each file, so the maximum is n-1, and
    // at least 1: 5 sources give a maximum of 4.
    ui_.SetProgressMax(std::max<int>(1, int(sources.size()) - 1));
    ui_.SetProgressPosition(0);
    ui_.SetProgressVisible(true);
    // The TAR is written in a private folder beside the archive and takes its place only when
    // complete: the writer completes what it wrote when it is destroyed, also after a cancel.
    const std::unique_ptr<QTemporaryDir> work = WorkFolderBeside(archive_);
    if (!work) {
        AddFailed(QStringLiteral("Cannot write in ") + QFileInfo(archive_).absolutePath());
        return false;
    }
    const QString tarPath = work->path() + QLatin1Char('/') + QFileInfo(archive_).fileName();
    try {
        // The writer's scope ends before the move below, so the TAR is finalized and closed by
        // then.
        TTarWriter writer(tarPath);
        pump.Now();
        int position = 0;
        for (const AddSource& source : sources) {
            c_.SetStatusPanel(1, QFileInfo(source.path).fileName());
            ui_.SetProgressPosition(position++);
            writer.AddFile(source.path);
            pump();
            if (CancelRequested) {
                AddFailed(QStringLiteral("Cancelled"));
                return false;  // what was written stays in the work folder, which goes
            }
        }
        writer.Finalize();
    } catch (const std::exception& e) {
        AddFailed(QString::fromLocal8Bit(e.what()));
        return false;
    }
    c_.SetNames({});
    ui_.SetProgressVisible(false);
    c_.SetBusy(true);
    // A plain TAR is only moved. The compressed types read the TAR from the work folder and write
    // to archive_ plus the new suffix; the TAR goes with the work folder when this function
    // returns.
    if (options_.tarType == ttTar) {
        QString error;
        if (!MoveFilesInto(work->path(), QFileInfo(archive_).absolutePath(), &error)) {
            AddFailed(error);
            return false;
        }
        return true;
    }
    if (options_.tarType == ttTarGz) {
        // archive_ and kind_ change here, so "x.tar" becomes "x.tar.gz" of the gzip kind. tarPath
        // is absolute, so RunGzip's joining with the tree folder leaves it unchanged.
        archive_ += QStringLiteral(".gz");
        kind_ = akGzip;
        return RunGzip(tarPath, QFileInfo(tarPath).fileName());
    }
    if (options_.tarType == ttTarBz2) {
        archive_ += QStringLiteral(".bz2");
        kind_ = akBzip2;
        QFile source(tarPath);
        // QSaveFile writes under its final name only on commit(), so any return before commit()
        // leaves no file under archive_.
        QSaveFile dest(archive_);
        if (!source.open(QIODevice::ReadOnly) || !dest.open(QIODevice::WriteOnly)) {
            AddFailed(QStringLiteral("Cannot write ") + archive_);
            return false;
        }
        TBZip2 bz;
        // OnContinue pumps the window and returns false once a cancel is requested.
        bz.OnContinue = [&] {
            pump();
            return !CancelRequested;
        };
        try {
            bz.Compress(source, dest);
        } catch (const std::exception& e) {
            AddFailed(QString::fromLocal8Bit(e.what()));
            return false;
        }
        if (!dest.commit()) {
            AddFailed(dest.errorString());
            return false;
        }
    }
    return true;
}

bool AddOperation::RunGzip(const QString& sourceName, const QString&) {
    c_.SetBusy(false);
    ui_.SetProgressMax(100);
    ui_.SetProgressPosition(0);
    ui_.SetProgressVisible(true);
    // A relative name is taken from the tree folder; an absolute one, as from RunTar, stays as it
    // is.
    const QString source = QDir(options_.treeFolder).absoluteFilePath(sourceName);
    c_.SetStatusPanel(1, QFileInfo(source).fileName());
    c_.SetNames({});
    TGzip gz;
    gz.FileSource = source;
    gz.FileDestination = archive_;
    gz.GzipHeader.filename = true;
    // The slider value is passed unchanged as the level.
    gz.CompressionLevel = options_.method;
    // The table is indexed by the Gzipoption combo, whose items run Filtered, Huffman only,
    // Standard. qBound maps -1 to 0 and any larger index to 2.
    static const TCompressionType kTypes[] = {TCompressionType::Filtered, TCompressionType::HuffmanOnly,
                                              TCompressionType::Standard};
    gz.CompressionType = kTypes[qBound(0, options_.gzipOption, 2)];
    if (options_.archiveComment) {
        gz.GzipHeader.comment = true;
        gz.Comments = options_.comment;
    }
    gz.WindowOnError = false;
    // position rises by 5 on each progress call, so 20 calls reach the bar's maximum of 100.
    gz.ProgressStep = 5;
    int position = 0;
    gz.OnProgress = [&](TGzip& g) {
        position += 5;
        ui_.SetProgressPosition(position);
        if (CancelRequested) g.Abort = true;
    };
    // Cancel is checked in both callbacks, so it is seen whichever one TGzip calls next.
    gz.OnProcessEvents = [this, &gz] {
        c_.ProcessEvents();
        if (CancelRequested) gz.Abort = true;
    };
    gz.Compress();
    ui_.SetProgressVisible(false);
    c_.SetBusy(true);
    if (gz.LastRunCode() != TGzip::rcOk) {
        // An abort is reported as "Cancelled"; every other failure uses TGzip's own error text.
        AddFailed(gz.LastRunCode() == TGzip::rcAborted ? QStringLiteral("Cancelled") : gz.LastErrorText());
        return false;
    }
    return true;
}

bool AddOperation::RunBzip2() {
    c_.SetBusy(false);
    // Only the first name in the plan is compressed.
    const QString source = QDir(options_.treeFolder).absoluteFilePath(plan_.names.value(0));
    c_.SetStatusPanel(1, QFileInfo(source).fileName());
    c_.SetNames({});
    // The archive name follows the source and lies in the archive's folder: archive /out/x.bz2 and
    // source /in/data.txt give /out/data.txt.bz2.
    archive_ =
        QFileInfo(archive_).absolutePath() + QLatin1Char('/') + QFileInfo(source).fileName() + QStringLiteral(".bz2");
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        AddFailed(QStringLiteral("Cannot open ") + source);
        return false;
    }
    // Streamed: a file larger than memory compresses too.
    QSaveFile out(archive_);
    if (!out.open(QIODevice::WriteOnly)) {
        AddFailed(QStringLiteral("Cannot write ") + archive_);
        return false;
    }
    EventPump pump(c_);
    TBZip2 bz;
    bz.OnContinue = [&] {
        pump();
        return !CancelRequested;
    };
    try {
        bz.Compress(in, out);
    } catch (const std::exception& e) {
        c_.SetBusy(true);
        AddFailed(QString::fromLocal8Bit(e.what()));
        return false;
    }
    c_.SetBusy(true);
    // Only commit() puts the file under its final name. If commit fails, an existing file of that
    // name is not replaced.
    if (!out.commit()) {
        AddFailed(out.errorString());
        return false;
    }
    return true;
}

bool AddOperation::RunUue() {
    const QString source = QDir(options_.treeFolder).absoluteFilePath(plan_.names.value(0));
    c_.SetStatusPanel(1, QFileInfo(source).fileName());
    c_.SetNames({});
    // Hidden and named as unfinished: a copy left by a killed run is never taken for the archive.
    const QFileInfo target(archive_);
    // QTemporaryFile replaces the XXXXXX with a unique part. The file lies beside the archive, so
    // the rename below stays within one folder.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".plr-partial-XXXXXX"));
    if (!temp.open()) {
        AddFailed(QStringLiteral("Cannot write ") + archive_);
        return false;
    }
    // The file is closed again at once. Only its name is needed, because UUEncode opens it by
    // path.
    temp.close();
    QString message;
    // The callback keeps the last message UUEncode reports, which becomes the error text when it
    // fails.
    const bool ok = UUEncode(QFile::encodeName(source).toStdString(), QFile::encodeName(temp.fileName()).toStdString(),
                             664, [&](const std::string& m) { message = QString::fromStdString(m); });
    // On either failure the temporary file still has autoRemove set and is removed when temp is
    // destroyed.
    if (!ok ||
        std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(archive_).constData()) != 0) {
        AddFailed(message.isEmpty() ? QStringLiteral("Cannot write ") + archive_ : message);
        return false;
    }
    temp.setAutoRemove(false);  // it is the archive now
    // The archive ends up readable by everyone and writable by its owner only.
    QFile::setPermissions(archive_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

bool AddOperation::RunSfv() {
    c_.SetBusy(false);
    ui_.SetProgressMax(100);
    ui_.SetProgressVisible(true);
    QStringList files;
    EventPump pump(c_);
    // Folders and wildcards are expanded into single files first, leaving out the SFV file itself.
    for (const AddSource& s : Sources(plan_.names, options_.treeFolder, options_.recursive, archive_, std::ref(pump)))
        files << s.path;
    c_.SetNames({});
    TCrc32 crc;
    crc.WindowOnError = false;
    crc.ProgressStep = 5;
    int position = 0;
    QString lastName;
    // A new file name restarts the bar at 0 and shows the name; each call then adds 5.
    crc.OnProgress = [&](TCrc32& run) {
        if (run.Crc32FileName != lastName) {
            lastName = run.Crc32FileName;
            position = 0;
            c_.SetStatusPanel(1, QFileInfo(lastName).fileName());
        }
        position += 5;
        ui_.SetProgressPosition(position);
        if (CancelRequested) run.Abort = true;
    };
    crc.OnProcessEvents = [this, &crc] {
        c_.ProcessEvents();
        if (CancelRequested) crc.Abort = true;
    };
    QString error;
    // The comment is passed only when the comment box is ticked; otherwise it is nullopt.
    const std::optional<QString> comment =
        options_.archiveComment ? std::optional<QString>(options_.comment) : std::nullopt;
    const bool ok = WriteSfvList(archive_, files, comment, crc, &error);
    ui_.SetProgressVisible(false);
    c_.SetBusy(true);
    if (!ok) AddFailed(error);
    return ok;
}

bool AddOperation::RunLha() {
    c_.SetLastOutput({});
    c_.SetBusy(false);
    TZuvLha& lha = c_.Back().lha;
    // The library is loaded on first use.
    if (!lha.IsLoaded()) lha.Load(true);
    // The command text is the switches, the quoted archive and a space, then each quoted name
    // ended by CRLF.
    QString command = plan_.lhaSwitches + Quoted(archive_) + QLatin1Char(' ');
    for (const QString& name : std::as_const(plan_.names)) command += Quoted(name) + QStringLiteral("\r\n");
    c_.SetNames({});
    lastCommandText_ = command;
    // 64 KiB of zeros receive the library's text output.
    std::vector<char> output(65536, 0);
    int result = 0;
    g_lhaRun = this;
    g_lhaController = &c_;
    // Attaching the progress callback may fail or throw. The command then runs without it, and the
    // owner window is released only when attaching succeeded.
    BOOL attached = 0;
    try {
        attached = lha.SetOwnerWindowEx(nullptr, &LhaProgress);
    } catch (const std::exception&) {
    }
    // g_lhaRun is cleared on both the normal and the throwing path, so LhaProgress never reaches a
    // finished run.
    try {
        result = lha.Command(nullptr, command.toUtf8().constData(), output.data(), DWORD(output.size()));
    } catch (...) {
        g_lhaRun = nullptr;
        throw;
    }
    g_lhaRun = nullptr;
    if (attached) {
        try {
            lha.KillOwnerWindowEx(nullptr);
        } catch (const std::exception&) {
        }
    }
    // The last byte is forced to 0 so the text ends inside the buffer even when the library filled
    // all of it.
    output.back() = 0;
    QStringList lines;
    // Output is split at LF with empty parts dropped, and each trailing CR is removed:
    // "a\r\nb\r\n" gives "a" and "b".
    for (QString line : QString::fromUtf8(output.data()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        lines << line;
    }
    c_.SetLastOutput(lines);
    c_.SetBusy(true);
    // A non-zero result fails with the whole output joined; a zero result still needs the archive
    // file to exist.
    if (result != 0) {
        AddFailed(lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')));
        return false;
    }
    return QFileInfo::exists(archive_);
}

bool AddOperation::RunConsole() {
    // The names go to a list file in the controller's temp folder, one per line ended by CRLF,
    // encoded by OperationNameBytes for this kind.
    QFile list(AddListFile(c_.TempFolder));
    // A list file that cannot be opened is shown as an info message; AddFailed is not called.
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        c_.Ui().ShowInfo(list.fileName() + QStringLiteral(" : ") + Tr("Mainmessages", "92", "Could not open file"));
        return false;
    }
    for (const QString& name : std::as_const(plan_.names)) list.write(OperationNameBytes(kind_, name) + "\r\n");
    list.close();
    c_.SetNames({});
    c_.SetStatusPanel(1, Tr("Mainmessages", "03", "Add files to archive") + QStringLiteral(" ....."));
    c_.SetBusy(false);
    if (plan_.progressPercent) {
        ui_.SetProgressMax(100);
        ui_.SetProgressPosition(0);
        ui_.SetProgressVisible(true);
    }
    // The password, if any, is the secret that is masked in the kept command text and passed to
    // the console run.
    const QStringList secrets = options_.password.isEmpty() ? QStringList() : QStringList{options_.password};
    lastCommandText_ = MaskPasswordSwitches(plan_.commandText, secrets);
    SharedConsole& console = InstallMainConsole(c_);
    // While route exists, the positions the console reports go to the progress bar.
    SharedConsole::ProgressRoute route(console, [this](int position) { ui_.SetProgressPosition(position); });
    console.SetProgressStart(0);
    console.Capture().ProgressTracking = true;
    // started is false when the program in args[0] could not be run, which is reported as not
    // found.
    const bool started = console.Run(lastCommandText_, plan_.args, secrets, options_.dosbox, true);
    ui_.SetProgressVisible(false);
    if (!started) {
        c_.SetBusy(true);
        c_.Ui().ShowInfo(plan_.args.value(0) + QStringLiteral(" ") + Tr("Mainmessages", "05", "not found") +
                         QStringLiteral(" !"));
        return false;
    }
    // This is the file expected after the run. An SFX of any kind but 7-Zip gets ".exe", and a
    // multi-volume 7-Zip set is checked by its first volume, so "/d/a.7z" becomes "/d/a.7z.001".
    // archive_ takes this path.
    QString path = plan_.archivePath;
    if (options_.makeSfx && kind_ != akSevenZip) path = ForceExtension(path, QStringLiteral(".exe"));
    if (kind_ == akSevenZip && options_.multi) path += QStringLiteral(".001");
    archive_ = path;
    if (QFileInfo::exists(path)) return true;
    AddFailed(QString());
    c_.SetBusy(true);
    return false;
}

}  // namespace pellora
