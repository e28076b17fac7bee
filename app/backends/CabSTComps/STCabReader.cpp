#include "STCabReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "CabFileAccess.h"
#include "CabIntf.h"
#include "CabNames.h"
#include "platform/safewrite/OutputFile.h"

namespace pellora {

namespace {

// The FDI file callbacks carry no user pointer; the reader running on this thread
// collects their errors.
thread_local TSTCabReader* activeReader = nullptr;
thread_local int* activeFileError = nullptr;

void NoteError(int err) {
    if (activeFileError) *activeFileError = err;
}

QString WithSlash(QString path) {
    if (!path.isEmpty() && !path.endsWith('/')) path += '/';
    return path;
}

// A path in `folder` whose name matches without regard to letter case; a cabinet set
// made on Windows names "Split-2.CAB" when the file is "split-2.cab".
QString ResolveNoCase(const QString& path) {
    QFileInfo info(path);
    if (info.exists()) return path;
    QDir dir(info.absolutePath());
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries)
        if (entry.compare(info.fileName(), Qt::CaseInsensitive) == 0) return dir.filePath(entry);
    return path;
}

// The permission bits and time a finished file gets from its cabinet record.
void SetFileAttributes(safewrite::OutputFile& file, uint16_t date, uint16_t time, uint16_t attribs) {
    QDateTime when = DosToDateTime(date, time);
    if (when.isValid()) file.SetModified(when.toSecsSinceEpoch());
    struct stat st;
    if ((attribs & 0x27 & CAB_A_RDONLY) && ::fstat(file.Fd(), &st) == 0)
        file.SetMode(st.st_mode & 07777 & ~(S_IWUSR | S_IWGRP | S_IWOTH));
}

}  // namespace

struct CabReaderCallbacks {
    static void* Alloc(uint32_t cb) { return std::malloc(cb); }
    static void Free(void* pv) { std::free(pv); }
    static CAB_INT_PTR Open(char* pszFile, int oflag, int pmode) {
        int err = 0;
        CAB_INT_PTR h = cabfile::Open(pszFile, oflag, pmode, &err);
        if (h == -1) NoteError(err);
        return h;
    }
    static unsigned Read(CAB_INT_PTR hf, void* pv, unsigned cb) {
        int err = 0;
        unsigned n = cabfile::Read(hf, pv, cb, &err);
        if (n == unsigned(-1)) NoteError(err);
        return n;
    }
    static unsigned Write(CAB_INT_PTR hf, void* pv, unsigned cb) {
        int err = 0;
        unsigned n = cabfile::Write(hf, pv, cb, &err);
        if (n != cb) NoteError(err ? err : ENOSPC);
        return n;
    }
    static int Close(CAB_INT_PTR hf) {
        int err = 0;
        int r = cabfile::Close(hf, &err);
        if (r != 0) NoteError(err);
        return r;
    }
    static long Seek(CAB_INT_PTR hf, long dist, int seektype) {
        int err = 0;
        long r = cabfile::Seek(hf, dist, seektype, &err);
        if (r == -1) NoteError(err);
        return r;
    }

    static CAB_INT_PTR Notify(FDINOTIFICATIONTYPE type, PFDINOTIFICATION n) {
        TSTCabReader* r = static_cast<TSTCabReader*>(n->pv);
        r->lastFileError_ = 0;
        try {
            switch (type) {
                case fdintCABINET_INFO:
                    return r->CabinetInfo(*n);
                case fdintPARTIAL_FILE:
                    return r->PartialFile(*n);
                case fdintCOPY_FILE:
                    return r->CopyFile(*n);
                case fdintCLOSE_FILE_INFO:
                    return r->CloseFile(*n);
                case fdintNEXT_CABINET:
                    return r->NextCabinet(*n);
                default: {
                    int32_t result = 0;
                    if (r->OnUnrecognizedNotify) r->OnUnrecognizedNotify(r, type, *n, result);
                    return result;
                }
            }
        } catch (...) {
            // A handler's exception must not cross the library; it is raised again afterwards.
            r->handlerError_ = std::current_exception();
            return -1;
        }
    }
};

TSTCabReader::TSTCabReader() = default;

TSTCabReader::~TSTCabReader() {
    if (context_) {
        try {
            CabLibrary().FDIDestroy(context_);
        } catch (...) {
        }
    }
}

void TSTCabReader::EnsureContext() {
    if (context_) return;
    erf_ = ERF{};
    context_ = CabLibrary().FDICreate(CabReaderCallbacks::Alloc, CabReaderCallbacks::Free, CabReaderCallbacks::Open,
                                      CabReaderCallbacks::Read, CabReaderCallbacks::Write, CabReaderCallbacks::Close,
                                      CabReaderCallbacks::Seek, cpuUNKNOWN, &erf_);
    if (!context_) throw ESTCabinet(erf_, false, lastFileError_);
}

void TSTCabReader::ExtractFiles(const QString& CabFileName, const QString& DestPath) {
    EnsureContext();
    QString current = ResolveNoCase(QFileInfo(CabFileName).absoluteFilePath());
    destination_ = WithSlash(DestPath);
    target_.Close();
    openNames_.clear();
    openDestinations_.clear();
    openFiles_.clear();
    QSet<QString> visited;  // a set whose headers point back must not loop
    TSTCabReader* outerReader = activeReader;
    int* outerError = activeFileError;
    activeReader = this;
    activeFileError = &lastFileError_;
    struct Restore {
        TSTCabReader* self;
        TSTCabReader* reader;
        int* error;
        ~Restore() {
            activeReader = reader;
            activeFileError = error;
            // A file still open when the run ends (a failure or an abort) is incomplete:
            // removed, and whatever had its name stays.
            self->openFiles_.clear();
            self->openNames_.clear();
            self->openDestinations_.clear();
        }
    } restore{this, outerReader, outerError};

    while (!current.isEmpty()) {
        announcedNext_.clear();
        nextDiskName_.clear();
        currentCabinet_ = current;
        visited.insert(current);
        nextChosen_ = false;
        chosenPath_.clear();
        QFileInfo info(current);
        QByteArray folder = QFile::encodeName(WithSlash(info.absolutePath()));
        QByteArray name = QFile::encodeName(info.fileName());
        handlerError_ = nullptr;
        lastFileError_ = 0;
        bool ok = CabLibrary().FDICopy(context_, name.data(), folder.data(), 0, CabReaderCallbacks::Notify, nullptr,
                                       this) != 0;
        if (handlerError_) std::rethrow_exception(handlerError_);
        if (!ok) throw ESTCabinet(erf_, false, lastFileError_);
        QString next;
        if (nextChosen_)
            next = chosenPath_;
        else if (announcedNext_ != currentCabinet_)
            next = announcedNext_;
        if (next.isEmpty()) break;
        next = ResolveNoCase(next);
        if (!QFileInfo::exists(next) && OnNextCabinet && !nextChosen_) {
            // The set goes on in a cabinet that is not there: the owner may find it.
            QString path = WithSlash(QFileInfo(next).absolutePath());
            bool abort = false;
            OnNextCabinet(this, QFileInfo(next).fileName(), nextDiskName_, path, FDIERROR_NONE, abort);
            if (abort) break;  // the set ends here, as when nobody is asked
            next = QFileInfo(path).isFile() ? path : ResolveNoCase(WithSlash(path) + QFileInfo(next).fileName());
        }
        if (!QFileInfo::exists(next) || visited.contains(next)) break;
        current = next;
    }
}

CAB_INT_PTR TSTCabReader::CabinetInfo(FDINOTIFICATION& n) {
    if (!chosenPath_.isEmpty()) currentCabinet_ = chosenPath_;
    QString nextName = DecodeCabName(n.psz1);
    QString path = QFile::decodeName(n.psz3);
    announcedNext_ = nextName.isEmpty() ? QString() : WithSlash(path) + nextName;
    nextDiskName_ = DecodeCabName(n.psz2);
    bool abort = false;
    if (OnCabinetInfo) OnCabinetInfo(this, nextName, nextDiskName_, path, n.setID, n.iCabinet, abort);
    return abort ? -1 : 0;
}

CAB_INT_PTR TSTCabReader::PartialFile(FDINOTIFICATION& n) {
    QString name = DecodeCabName(n.psz1);
    int i = openNames_.indexOf(name);
    QString destination = i >= 0 ? openDestinations_[i] : QString();
    bool abort = false;
    if (OnCopyPartialFile)
        OnCopyPartialFile(this, name, DecodeCabName(n.psz2), DecodeCabName(n.psz3), destination, abort);
    return abort ? -1 : 0;
}

CAB_INT_PTR TSTCabReader::CopyFile(FDINOTIFICATION& n) {
    QString name = DecodeCabName(n.psz1);
    QString relative = SafeRelativePath(name);
    QString destination = relative.isEmpty() ? QString() : destination_ + relative;
    const QString suggested = destination;
    bool abort = false;
    if (OnCopyFile) OnCopyFile(this, name, int32_t(n.cb), n.date, n.time, n.attribs, n.iFolder, destination, abort);
    if (abort) return -1;
    if (destination.isEmpty()) return 0;
    // Every file goes through the safe writer, under a temporary name that replaces the
    // destination when the file is closed. Our own suggestion stays inside the destination
    // folder: its steps are walked from there without following links, and a file whose way
    // passes a link, or whose name is a link, is skipped. A destination the handler chose is
    // its own: its folder is taken as given, only the file's name is never written through.
    safewrite::Target chosen;
    safewrite::Target* target = &chosen;
    std::vector<std::string> steps;
    safewrite::WriteError error;
    const bool ours = destination == suggested && !destination_.isEmpty();
    if (ours) {
        if (!target_.IsOpen() && !target_.Open(QFile::encodeName(destination_).toStdString(), true, error)) {
            lastFileError_ = error.number;
            return -1;
        }
        target = &target_;
        steps = SafeRelativeSteps(name);
    } else {
        const QFileInfo info(destination);
        if (!chosen.Open(QFile::encodeName(info.absolutePath()).toStdString(), true, error)) {
            lastFileError_ = error.number;
            return -1;
        }
        steps.push_back(QFile::encodeName(info.fileName()).toStdString());
    }
    const int folder = target->Folder(std::span(steps).first(steps.size() - 1), error);
    if (folder < 0) {
        if (error.kind == safewrite::WriteError::Kind::NotAFolder && error.number == ELOOP) return 0;
        lastFileError_ = error.number;
        return -1;
    }
    struct stat st;
    if (::fstatat(folder, steps.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (ours && S_ISLNK(st.st_mode)) return 0;
        if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR) && Options.testFlag(croDontOverwriteReadOnlyFiles)) return 0;
    }
    auto file = std::make_unique<safewrite::OutputFile>();
    if (!file->Create(folder, steps.back(), 0644, error)) {
        lastFileError_ = error.number;
        return -1;
    }
    // The library writes to, and closes, a handle of its own; the file keeps ours to finish
    // with. 0 means "skip" to the library, so the handle is never 0.
    const int fd = ::fcntl(file->Fd(), F_DUPFD_CLOEXEC, 1);
    if (fd < 0) {
        lastFileError_ = errno;
        return -1;
    }
    openNames_.append(name);
    openDestinations_.append(destination);
    openFiles_.push_back(std::move(file));
    return fd;
}

CAB_INT_PTR TSTCabReader::CloseFile(FDINOTIFICATION& n) {
    ::close(int(n.hf));
    QString name = DecodeCabName(n.psz1);
    QString destination;
    int i = openNames_.indexOf(name);
    if (i >= 0) {
        destination = openDestinations_[i];
        std::unique_ptr<safewrite::OutputFile> file = std::move(openFiles_[size_t(i)]);
        openNames_.removeAt(i);
        openDestinations_.removeAt(i);
        openFiles_.erase(openFiles_.begin() + i);
        SetFileAttributes(*file, n.date, n.time, n.attribs);
        safewrite::WriteError error;
        if (!file->Commit(error)) {
            lastFileError_ = error.number;
            return -1;
        }
    }
    bool exec = (n.cb & 1) != 0;
    bool abort = false;
    if (OnCloseFile) OnCloseFile(this, name, n.date, n.time, n.attribs, n.iFolder, exec, destination, abort);
    if (abort) return -1;
    if (exec && Options.testFlag(croExecuteOnExtract) && !destination.isEmpty())
        QProcess::startDetached("xdg-open", {destination});
    return 1;
}

CAB_INT_PTR TSTCabReader::NextCabinet(FDINOTIFICATION& n) {
    QString cabName = DecodeCabName(n.psz1);
    QString path = QFile::decodeName(n.psz3);
    CAB_INT_PTR answer = 0;
    bool namedFile = false;  // the handler named the cabinet file itself
    if (OnNextCabinet) {
        bool abort = false;
        OnNextCabinet(this, cabName, DecodeCabName(n.psz2), path, n.fdie, abort);
        if (abort) {
            answer = -1;
        } else {
            namedFile = QFileInfo(path).isFile();
            if (!namedFile) path = WithSlash(path);
            QByteArray bytes = QFile::encodeName(path);
            size_t length = std::min<size_t>(size_t(bytes.size()), CB_MAX_CAB_PATH - 1);
            std::memcpy(n.psz3, bytes.constData(), length);
            n.psz3[length] = '\0';
        }
    } else if (n.fdie != FDIERROR_NONE) {
        answer = -1;
    }
    chosenPath_ = namedFile ? path : ResolveNoCase(WithSlash(path) + cabName);
    nextChosen_ = true;
    return answer;
}

}  // namespace pellora
