/*
 * Builds one cabinet, or a set split by size or file count, by driving the cabinet library's FCI
 * compressor. Open fills the CCAB record from the published thresholds and templates. It then
 * creates the library context, handing over CabWriterCallbacks for memory, file I/O and temp
 * names, with `this` as the callback context. AddFile, AddFiles, FlushFolder and FlushCabinet feed
 * that context, and Close flushes and destroys it. The callbacks turn library events into the
 * writer's std::function events and reset the per-cabinet and per-folder counters that AddFile
 * checks. They also catch any exception an event throws, so RaiseError can rethrow it once the
 * library call has returned.
 */
#include "STCabWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "CabFileAccess.h"
#include "CabIntf.h"
#include "CabNames.h"

namespace pellora {

namespace {

// Open uses this as the cabinet and folder size limit whenever the matching threshold is 0, so 0
// means no split by size.
constexpr uint32_t kNoLimit = 2147483647u;

// Copies the UTF-8 bytes of text into a fixed char field of size bytes. It keeps at most size - 1
// bytes and always ends with a NUL: a 300-byte name in a 256-byte field keeps 255 bytes. size must
// be at least 1, because size - 1 is unsigned.
void CopyName(char* target, size_t size, const QString& text) {
    QByteArray bytes = text.toUtf8();
    size_t n = std::min<size_t>(size_t(bytes.size()), size - 1);
    std::memcpy(target, bytes.constData(), n);
    target[n] = '\0';
}

// Adds a trailing '/' unless the path is empty or already ends in one: "/tmp/x" becomes "/tmp/x/",
// and "" stays "".
QString WithSlash(QString path) {
    if (!path.isEmpty() && !path.endsWith('/')) path += '/';
    return path;
}

// Joins stored path parts with exactly one backslash.
QString JoinStored(const QString& path, const QString& name) {
    QString left = path;
    while (left.endsWith('\\')) left.chop(1);
    QString right = name;
    while (right.startsWith('\\')) right.remove(0, 1);
    // Trailing and leading backslashes are dropped first, so "a\" joined with "\b" gives "a\b". An
    // empty left part gives the name alone, so a top-level StoredPath of "" adds no leading
    // separator.
    if (left.isEmpty()) return right;
    return left + '\\' + right;
}

}  // namespace

// The library's callbacks; pv is the writer. An event's exception must not cross the
// library: it becomes an abort there and is raised again afterwards.
struct CabWriterCallbacks {
    static TSTCabWriter* W(void* pv) { return static_cast<TSTCabWriter*>(pv); }

    template <typename F>
    static bool Guarded(TSTCabWriter* w, F&& event) {
        try {
            event();
            return true;
        } catch (...) {
            if (!w->handlerError_) w->handlerError_ = std::current_exception();
            return false;
        }
    }

    // Returning -1 stops the library, and happens when the handler sets abort or throws. 0
    // continues, including when no handler is set.
    static int FilePlaced(PCCAB pccab, char* pszFile, long cbFile, CAB_BOOL fContinuation, void* pv) {
        TSTCabWriter* w = W(pv);
        bool abort = false;
        if (w->OnFilePlaced && !Guarded(w, [&] {
                w->OnFilePlaced(w, *pccab, DecodeCabName(pszFile), int32_t(cbFile), fContinuation != 0, abort);
            }))
            return -1;
        return abort ? -1 : 0;
    }
    static void* Alloc(uint32_t cb) { return std::malloc(cb); }
    static void Free(void* memory) { std::free(memory); }
    static CAB_INT_PTR Open(char* pszFile, int oflag, int pmode, int* err, void*) {
        return cabfile::Open(pszFile, oflag, pmode, err);
    }
    static unsigned Read(CAB_INT_PTR hf, void* memory, unsigned cb, int* err, void*) {
        return cabfile::Read(hf, memory, cb, err);
    }
    static unsigned Write(CAB_INT_PTR hf, void* memory, unsigned cb, int* err, void*) {
        return cabfile::Write(hf, memory, cb, err);
    }
    static int Close(CAB_INT_PTR hf, int* err, void*) { return cabfile::Close(hf, err); }
    static long Seek(CAB_INT_PTR hf, long dist, int seektype, int* err, void*) {
        return cabfile::Seek(hf, dist, seektype, err);
    }
    static int Delete(char* pszFile, int* err, void*) { return cabfile::Delete(pszFile, err); }

    // Creates a unique file with mkstemp, then closes and unlinks it, so only a free name is
    // handed to the library. Returns 0 when mkstemp fails or the name does not fit.
    static CAB_BOOL GetTempFile(char* pszTempName, int cbTempName, void*) {
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + "/stcXXXXXX");
        int fd = ::mkstemp(pattern.data());
        if (fd < 0) return 0;
        ::close(fd);
        ::unlink(pattern.constData());
        // The + 1 counts the terminating NUL, which the memcpy below copies as well.
        if (pattern.size() + 1 > cbTempName) return 0;
        std::memcpy(pszTempName, pattern.constData(), size_t(pattern.size()) + 1);
        return 1;
    }

    // Supplies a source file's DOS date, time and attributes, then opens the file read-only for
    // the library. If stat fails, errno goes to *err and -1 is returned.
    static CAB_INT_PTR GetOpenInfo(char* pszName, uint16_t* pdate, uint16_t* ptime, uint16_t* pattribs, int* err,
                                   void*) {
        struct stat st;
        if (::stat(pszName, &st) != 0) {
            *err = errno;
            return -1;
        }
        DateTimeToDos(QDateTime::fromSecsSinceEpoch(st.st_mtime), *pdate, *ptime);
        QString name = QFileInfo(QFile::decodeName(pszName)).fileName();
        uint16_t attribs = CAB_A_ARCH;
        // Read-only is reported in two cases: the process cannot write the file and the owner
        // write bit is clear, or (next line) no write bit is set for anyone. Every file gets the
        // archive attribute, and names starting with '.' get hidden.
        if (::access(pszName, W_OK) != 0 && !(st.st_mode & S_IWUSR)) attribs |= CAB_A_RDONLY;
        if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) attribs |= CAB_A_RDONLY;
        if (name.startsWith('.')) attribs |= CAB_A_HIDDEN;
        *pattribs = attribs & 0x27;
        return cabfile::Open(pszName, CAB_O_RDONLY | CAB_O_BINARY | CAB_O_SEQUENTIAL, 0, err);
    }

    // The library calls this when it needs the next cabinet. BuildNextCabinet fills in the next
    // names and numbers, and the handler may edit them or abort, which returns 0. Then the folder
    // is created, any old file of that name is removed, and both file counters restart because the
    // new cabinet is empty.
    static CAB_BOOL GetNextCabinet(PCCAB pccab, uint32_t cbPrevCab, void* pv) {
        TSTCabWriter* w = W(pv);
        w->BuildNextCabinet(*pccab);
        bool abort = false;
        if (w->OnGetNextCabinet && !Guarded(w, [&] { w->OnGetNextCabinet(w, *pccab, cbPrevCab, abort); })) return 0;
        if (abort) return 0;
        QString folder = QFile::decodeName(pccab->szCabPath);
        if (!folder.isEmpty()) QDir().mkpath(folder);
        // Folder and name are joined with no separator. szCabPath ends in '/' from
        // BuildNextCabinet unless the handler changed it.
        QFile::remove(folder + QFile::decodeName(pccab->szCab));
        w->cabinetFileCount_ = 0;
        w->folderFileCount_ = 0;
        return 1;
    }

    static long Status(unsigned typeStatus, uint32_t cb1, uint32_t cb2, void* pv) {
        TSTCabWriter* w = W(pv);
        long answer = 0;
        // A thrown event becomes -1, which the library takes as an abort; RaiseError later
        // rethrows the saved exception.
        if (!Guarded(w, [&] { answer = StatusEvents(w, typeStatus, cb1, cb2); })) return -1;
        return answer;
    }

    static long StatusEvents(TSTCabWriter* w, unsigned typeStatus, uint32_t cb1, uint32_t cb2) {
        bool abort = false;
        switch (typeStatus) {
            case statusFile:
                if (w->OnFileStatus) w->OnFileStatus(w, cb1, cb2, abort);
                // OnProgress is throttled by a countdown starting at 0. Call 1 does not fire,
                // because 0 is not below 0, and leaves -1. Call 2 fires, resets to 8 and leaves 7.
                // Calls 3 to 10 count down to -1, so call 11 fires next: every ninth file status
                // after the first. An abort from OnFileStatus skips it.
                if (w->progressCountdown_ < 0 && w->OnProgress && !abort) {
                    w->OnProgress(w, abort);
                    w->progressCountdown_ = 8;
                }
                --w->progressCountdown_;
                return abort ? -1 : 0;
            case statusFolder:
                if (w->OnFolderStatus) w->OnFolderStatus(w, cb1, cb2, abort);
                w->folderFileCount_ = 0;
                return abort ? -1 : 0;
            case statusCabinet: {
                uint32_t desired = 0;
                // desired stays 0 unless the handler sets it, and is returned to the library as
                // this status call's answer.
                if (w->OnCabinetStatus) w->OnCabinetStatus(w, cb1, cb2, desired, abort);
                w->cabinetFileCount_ = 0;
                w->folderFileCount_ = 0;
                return abort ? -1 : long(desired);
            }
            default:
                return 0;
        }
    }
};

TSTCabWriter::TSTCabWriter() = default;

// Close(false) destroys the context without flushing, so anything still unflushed is not written.
TSTCabWriter::~TSTCabWriter() {
    try {
        Close(false);
    } catch (...) {
        // Nothing can be reported from a destructor; the context is gone either way.
    }
}

void TSTCabWriter::SetCompressionType(TSTCabCompressionType type) {
    compressionType_ = type;
    switch (type) {
        case cctNone:
            compressionValue_ = tcompTYPE_NONE;
            break;
        case cctMsZip:
            compressionValue_ = tcompTYPE_MSZIP;
            break;
        case cctLzx:
            // LZX packs the window bits above the type value: level 21 gives 21 * 256 + 3 = 5379.
            compressionValue_ = TCOMP(lzxLevel_ * 256 + tcompTYPE_LZX);
            break;
    }
}

void TSTCabWriter::SetCompressionLzxLevel(TSTCabLzxLevel level) {
    // Clamps to 15..21, so 10 becomes 15 and 25 becomes 21. It then recomputes the library value
    // for the current type; the type itself is unchanged.
    lzxLevel_ = level < 15 ? 15 : level > 21 ? 21 : level;
    SetCompressionType(compressionType_);
}

// An event's exception takes precedence over the library's error record. It is cleared before
// rethrowing, so a later failure cannot raise it a second time.
void TSTCabWriter::RaiseError() {
    if (handlerError_) {
        std::exception_ptr error = handlerError_;
        handlerError_ = nullptr;
        std::rethrow_exception(error);
    }
    throw ESTCabinet(erf_, true, erf_.erfType);
}

// Advances the disk number, then derives the name, folder and label. Without a name template, '*'
// goes before the last dot of the first cabinet's name and becomes iCab as the record holds it.
// With iCab 2, "set.cab" becomes "set2.cab" and "set" becomes "set2". In the path and label
// templates, '*' becomes the disk number.
void TSTCabWriter::BuildNextCabinet(TCCAB& ccab) {
    ++ccab.iDisk;
    QString name = CabinetNameTemplate;
    if (name.isEmpty()) {
        name = firstCabName_;
        int dot = name.lastIndexOf('.');
        if (dot < 0)
            name += '*';
        else
            name.insert(dot, '*');
    }
    name.replace('*', QString::number(ccab.iCab));
    QString path = CabinetPathTemplate.isEmpty() ? firstCabFolder_ : CabinetPathTemplate;
    path = WithSlash(path.replace('*', QString::number(ccab.iDisk)));
    QString label = DiskLabelTemplate.isEmpty() ? QString("Disk*") : DiskLabelTemplate;
    label.replace('*', QString::number(ccab.iDisk));
    CopyName(ccab.szCab, sizeof ccab.szCab, name);
    CopyName(ccab.szCabPath, sizeof ccab.szCabPath, path);
    CopyName(ccab.szDisk, sizeof ccab.szDisk, label);
}

void TSTCabWriter::Open(const QString& CabFileName) {
    // Any earlier context is destroyed without flushing before a new set starts.
    Close(false);
    QFileInfo info(CabFileName);
    QString full = info.absoluteFilePath();
    firstCabName_ = QFileInfo(full).fileName();
    firstCabFolder_ = WithSlash(QFileInfo(full).absolutePath());
    erf_ = ERF{};
    ccab_ = TCCAB{};
    // Zero thresholds become kNoLimit; the reserve sizes below are copied unchanged.
    ccab_.cb = CabinetSizeThreshold ? CabinetSizeThreshold : kNoLimit;
    ccab_.cbFolderThresh = FolderSizeThreshold ? FolderSizeThreshold : kNoLimit;
    ccab_.cbReserveCFHeader = ReservePerCabinetSize;
    ccab_.cbReserveCFFolder = ReservePerFolderSize;
    ccab_.cbReserveCFData = ReservePerDataSize;
    ccab_.iDisk = 1;
    ccab_.setID = SetID;
    QString label = DiskLabelTemplate.isEmpty() ? QString("Disk*") : DiskLabelTemplate;
    CopyName(ccab_.szDisk, sizeof ccab_.szDisk, label.replace('*', "1"));
    CopyName(ccab_.szCab, sizeof ccab_.szCab, firstCabName_);
    CopyName(ccab_.szCabPath, sizeof ccab_.szCabPath, QFileInfo(full).absolutePath());
    // The handler sees the first cabinet's record with aPrevCabSize 0 and may rename it. If it
    // aborts, Open returns with no context, IsOpen stays false, and later adding calls raise
    // ESTCabinet.
    if (OnGetNextCabinet) {
        bool abort = false;
        OnGetNextCabinet(this, ccab_, 0, abort);
        if (abort) return;
    }
    // The path is re-read after the handler and given a trailing '/', because it is joined to the
    // name with no separator below and in GetNextCabinet.
    QString folder = WithSlash(QFile::decodeName(ccab_.szCabPath));
    CopyName(ccab_.szCabPath, sizeof ccab_.szCabPath, folder);
    if (!folder.isEmpty()) QDir().mkpath(folder);
    QFile::remove(folder + QFile::decodeName(ccab_.szCab));
    cabinetFileCount_ = 0;
    folderFileCount_ = 0;
    progressCountdown_ = 0;
    const CabEntryPoints& lib = CabLibrary();
    // Passing this as the last argument is what lets each callback reach the writer through pv.
    context_ = lib.FCICreate(&erf_, CabWriterCallbacks::FilePlaced, CabWriterCallbacks::Alloc, CabWriterCallbacks::Free,
                             CabWriterCallbacks::Open, CabWriterCallbacks::Read, CabWriterCallbacks::Write,
                             CabWriterCallbacks::Close, CabWriterCallbacks::Seek, CabWriterCallbacks::Delete,
                             CabWriterCallbacks::GetTempFile, &ccab_, this);
    if (!context_) RaiseError();
}

void TSTCabWriter::AddFile(const QString& SrcFileName, const QString& StoredName, bool Execute) {
    // The counts are checked before adding. With a cabinet count threshold of 3, files 1 to 3
    // share a cabinet and file 4 starts the next. The cabinet threshold wins, and flushing a
    // cabinet also resets the folder count.
    if (CabinetFileCountThreshold && cabinetFileCount_ >= CabinetFileCountThreshold)
        FlushCabinet(true);
    else if (FolderFileCountThreshold && folderFileCount_ >= FolderFileCountThreshold)
        FlushFolder();
    QFileInfo source(SrcFileName);
    if (OnBeforeFileAdd) OnBeforeFileAdd(this, SrcFileName, uint32_t(source.size()));
    // Linux names cannot hold '/', so it is a separator; the cabinet's own is '\'.
    QString stored = StoredName;
    // "dir/a.txt" is stored as "dir\a.txt", and "/a" as "a".
    stored.replace('/', '\\');
    if (stored.startsWith('\\')) stored.remove(0, 1);
    QByteArray src = QFile::encodeName(SrcFileName);
    QByteArray name = stored.toUtf8();
    const CabEntryPoints& lib = CabLibrary();
    if (!context_ || !lib.FCIAddFile(context_, src.data(), name.data(), Execute, CabWriterCallbacks::GetNextCabinet,
                                     CabWriterCallbacks::Status, CabWriterCallbacks::GetOpenInfo, compressionValue_))
        RaiseError();
    // These counters are reached only on success, because RaiseError always throws.
    ++cabinetFileCount_;
    ++folderFileCount_;
}

void TSTCabWriter::AddFiles(const QString& FileMask, const QString& StoredPath, bool Recurse) {
    QFileInfo maskInfo(FileMask);
    QString folder = maskInfo.path();
    QString pattern = maskInfo.fileName();
    if (pattern == "*.*") pattern = "*";  // the Windows "all files" mask
    QDir dir(folder);
    if (!dir.exists()) throw ECabSystemError(ENOENT, folder + ": " + QString::fromLocal8Bit(std::strerror(ENOENT)));
    const QFileInfoList files = dir.entryInfoList({pattern}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& f : files) AddFile(f.filePath(), JoinStored(StoredPath, f.fileName()), false);
    if (!Recurse) return;
    const QFileInfoList subfolders =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& d : subfolders)
        AddFiles(d.filePath() + '/' + maskInfo.fileName(), JoinStored(StoredPath, d.fileName()), true);
}

// Closes the current folder inside the current cabinet; only the folder count restarts.
void TSTCabWriter::FlushFolder() {
    if (!context_ ||
        !CabLibrary().FCIFlushFolder(context_, CabWriterCallbacks::GetNextCabinet, CabWriterCallbacks::Status))
        RaiseError();
    folderFileCount_ = 0;
}

// With GetNextCab true, the set continues in a new cabinet after this one.
void TSTCabWriter::FlushCabinet(bool GetNextCab) {
    if (!context_ || !CabLibrary().FCIFlushCabinet(context_, GetNextCab, CabWriterCallbacks::GetNextCabinet,
                                                   CabWriterCallbacks::Status))
        RaiseError();
    cabinetFileCount_ = 0;
    folderFileCount_ = 0;
}

// The flush passes 0 for GetNextCab, ending the set. erf_ is saved after the flush so a destroy
// failure cannot replace it. context_ is cleared before FCIDestroy, so IsOpen is false even if a
// throw follows. A flush error is reported ahead of a destroy error.
void TSTCabWriter::Close(bool Flush) {
    if (!context_) return;
    HFCI context = context_;
    bool flushed = true;
    ERF flushError{};
    if (Flush) {
        flushed = CabLibrary().FCIFlushCabinet(context, 0, CabWriterCallbacks::GetNextCabinet,
                                               CabWriterCallbacks::Status) != 0;
        flushError = erf_;
    }
    context_ = nullptr;
    bool destroyed = CabLibrary().FCIDestroy(context) != 0;
    if (!flushed) {
        erf_ = flushError;
        RaiseError();
    }
    if (!destroyed) RaiseError();
}

}  // namespace pellora
