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

// True when a symbolic link sits on the way from `root` to `path` (exclusive of root).
bool PassesSymlink(const QString& root, const QString& path) {
    QString relative = path.mid(root.size());
    QString walk = root;
    const QStringList steps = relative.split('/', Qt::SkipEmptyParts);
    for (const QString& step : steps) {
        walk = WithSlash(walk) + step;
        struct stat st;
        if (::lstat(QFile::encodeName(walk).constData(), &st) != 0) return false;
        if (S_ISLNK(st.st_mode)) return true;
    }
    return false;
}

void SetFileTimes(const QString& path, uint16_t date, uint16_t time) {
    QDateTime when = DosToDateTime(date, time);
    if (!when.isValid()) return;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = when.toSecsSinceEpoch();
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

void SetAttributes(const QString& path, uint16_t attribs) {
    if (!(attribs & 0x27 & CAB_A_RDONLY)) return;
    struct stat st;
    QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &st) == 0) ::chmod(name.constData(), st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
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
            case fdintCABINET_INFO: return r->CabinetInfo(*n);
            case fdintPARTIAL_FILE: return r->PartialFile(*n);
            case fdintCOPY_FILE: return r->CopyFile(*n);
            case fdintCLOSE_FILE_INFO: return r->CloseFile(*n);
            case fdintNEXT_CABINET: return r->NextCabinet(*n);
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
                                      CabReaderCallbacks::Read, CabReaderCallbacks::Write,
                                      CabReaderCallbacks::Close, CabReaderCallbacks::Seek, cpuUNKNOWN, &erf_);
    if (!context_) throw ESTCabinet(erf_, false, lastFileError_);
}

void TSTCabReader::ExtractFiles(const QString& CabFileName, const QString& DestPath) {
    EnsureContext();
    QString current = ResolveNoCase(QFileInfo(CabFileName).absoluteFilePath());
    destination_ = WithSlash(DestPath);
    checkedFolders_.clear();
    openNames_.clear();
    openDestinations_.clear();
    QSet<QString> visited;  // a set whose headers point back must not loop
    TSTCabReader* outerReader = activeReader;
    int* outerError = activeFileError;
    activeReader = this;
    activeFileError = &lastFileError_;
    struct Restore {
        TSTCabReader* reader;
        int* error;
        ~Restore() {
            activeReader = reader;
            activeFileError = error;
        }
    } restore{outerReader, outerError};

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
        if (nextChosen_) next = chosenPath_;
        else if (announcedNext_ != currentCabinet_) next = announcedNext_;
        if (next.isEmpty()) break;
        next = ResolveNoCase(next);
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
    if (OnCopyFile)
        OnCopyFile(this, name, int32_t(n.cb), n.date, n.time, n.attribs, n.iFolder, destination, abort);
    if (abort) return -1;
    if (destination.isEmpty()) return 0;
    // Our own suggestion must stay inside the destination: a file reached through a
    // symbolic link is skipped. A folder is checked and made once per extraction.
    const bool ours = destination == suggested && !destination_.isEmpty();
    const QString folder = QFileInfo(destination).absolutePath();
    if (!ours || !checkedFolders_.contains(folder)) {
        if (ours && PassesSymlink(destination_, folder)) return 0;
        QDir().mkpath(folder);
        if (ours) checkedFolders_.insert(folder);
    }
    QByteArray path = QFile::encodeName(destination);
    struct stat st;
    if (::lstat(path.constData(), &st) == 0) {
        if (ours && S_ISLNK(st.st_mode)) return 0;
        if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
            if (Options.testFlag(croDontOverwriteReadOnlyFiles)) return 0;
            ::chmod(path.constData(), st.st_mode | S_IWUSR);
        }
    }
    int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        lastFileError_ = errno;
        return -1;
    }
    if (fd == 0) {  // 0 means "skip" to the library; never hand it out as a handle
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
        ::close(fd);
        if (moved < 0) {
            lastFileError_ = errno;
            return -1;
        }
        fd = moved;
    }
    openNames_.append(name);
    openDestinations_.append(destination);
    return fd;
}

CAB_INT_PTR TSTCabReader::CloseFile(FDINOTIFICATION& n) {
    ::close(int(n.hf));
    QString name = DecodeCabName(n.psz1);
    QString destination;
    int i = openNames_.indexOf(name);
    if (i >= 0) {
        destination = openDestinations_[i];
        openNames_.removeAt(i);
        openDestinations_.removeAt(i);
        SetFileTimes(destination, n.date, n.time);
        SetAttributes(destination, n.attribs);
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
    if (OnNextCabinet) {
        bool abort = false;
        OnNextCabinet(this, cabName, DecodeCabName(n.psz2), path, n.fdie, abort);
        if (abort) {
            answer = -1;
        } else {
            path = WithSlash(path);
            QByteArray bytes = QFile::encodeName(path);
            size_t length = std::min<size_t>(size_t(bytes.size()), CB_MAX_CAB_PATH - 1);
            std::memcpy(n.psz3, bytes.constData(), length);
            n.psz3[length] = '\0';
        }
    } else if (n.fdie != FDIERROR_NONE) {
        answer = -1;
    }
    chosenPath_ = ResolveNoCase(WithSlash(path) + cabName);
    nextChosen_ = true;
    return answer;
}

}  // namespace pellora
