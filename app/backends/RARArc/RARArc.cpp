/*
 * Wraps the unrar library to list, test and extract RAR archives, reporting through std::function
 * events. List and Run open the archive through OpenArchive, which closes the handle when they
 * return. They read headers in a loop into the shared header record, fire events for each entry,
 * and skip or process it. Errors reach OnError as library codes, or as 50 when the library did not
 * load. The library's volume and data callbacks carry no context, so each run stores the component
 * in RunningInstance and TRARCallbacks forwards through it; only one component's run is served at
 * a time.
 */
#include "RARArc.h"

#include <cstring>

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "RarNameText.h"
#include "UnrarLibrary.h"

namespace pellora {

namespace {

// Handed to the library as the comment buffer size, both in the open record and in each header
// record.
constexpr unsigned kCommentBufferSize = 65535;
constexpr unsigned kEncryptedHeaders = 0x80;
constexpr unsigned kEntryEncrypted = 0x04;
// A local code with its own text in kErrorTexts, reported when the library did not load.
constexpr int kLibraryMissing = 50;

// The component whose operation is running; the library's callbacks carry no context.
TRAR* RunningInstance = nullptr;

struct ErrorEntry {
    int code;
    const char* text;
};

constexpr ErrorEntry kErrorTexts[] = {
    {10, "End of archive"},
    {11, "Not enough memory to initialize data structures"},
    {12, "CRC error, data damaged"},
    {13, "File is not valid RAR archive"},
    {14, "Unknown comment format"},
    {15, "File open error"},
    {16, "File create error"},
    {17, "File close error"},
    {18, "Read error"},
    {19, "Write error"},
    {20, "Buffer is too small for comment"},
    {50, "UNRAR.dll not found"},
};

// Entry names compared the way FilesToExtract is matched: either separator, any letter case.
QString NameKey(QString name) {
    // "Dir\File.TXT" and "dir/file.txt" get the same key.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name.toCaseFolded();
}

// Closes a library handle exactly once, early when the order of events asks for it.
class OpenArchive {
public:
    OpenArchive(UnrarLibrary& lib, RARHANDLE handle) : lib_(lib), handle_(handle) {}
    ~OpenArchive() { Close(); }
    // Safe to call twice: the handle is cleared, so the destructor does not close it again.
    void Close() {
        if (handle_) lib_.CloseArchive(handle_);
        handle_ = nullptr;
    }
    RARHANDLE get() const { return handle_; }

private:
    UnrarLibrary& lib_;
    RARHANDLE handle_;
};

}  // namespace

// The library calls these plain functions; they forward to the running component.
struct TRARCallbacks {
    static int Volume(char* ArcName, int Mode) {
        TRAR* r = RunningInstance;
        // Without a running component or handler, the answer is 0.
        if (!r || !r->OnVolumeChange) return 0;
        return r->OnVolumeChange(*r, ArcName, Mode);
    }
    static int Data(unsigned char* Addr, int Size) {
        TRAR* r = RunningInstance;
        if (!r || !r->OnProcessData) return 1;
        // position_ is advanced before the handler runs, so it sees the running total including
        // this block: blocks of 4096 and 1000 bytes report 4096, then 5096.
        r->position_ += static_cast<std::int64_t>(Size);
        return r->OnProcessData(*r, reinterpret_cast<const char*>(Addr), Size, r->position_);
    }
};

TRAR::TRAR(const QString& programLibraryFolder) : TRAR(UnrarLibrary::DefaultFiles(programLibraryFolder)) {}

TRAR::TRAR(const QStringList& libraryFiles)
    : library_(std::make_unique<UnrarLibrary>(libraryFiles)),
      comment_(std::make_unique<TComment>()),
      record_(std::make_unique<THeaderRecord>()) {}

TRAR::~TRAR() {
    // Cleared only when it still points here, so a callback that arrives later finds null and
    // takes the default answer.
    if (RunningInstance == this) RunningInstance = nullptr;
}

bool TRAR::LoadedDLL() const { return library_->Loaded(); }

QString TRAR::LibraryFile() const { return library_->FileName(); }

bool TRAR::UsingOwnLibrary() const {
    return library_->Loaded() && QFileInfo(library_->FileName()).fileName() == UnrarLibrary::OwnLibraryName();
}

QString TRAR::ErrorText(int Code) {
    // A linear search of the table; codes not in it give "Unknown error".
    for (const ErrorEntry& e : kErrorTexts)
        if (e.code == Code) return QString::fromLatin1(e.text);
    return QStringLiteral("Unknown error");
}

QString TRAR::ErrorMessage(int Code) const {
    QString text = ErrorText(Code);
    // The library's password codes have no text of their own in the table; say what they mean.
    if (Code == ERAR_MISSING_PASSWORD) return QStringLiteral("The archive is encrypted: a password is needed");
    if (Code == ERAR_BAD_PASSWORD) return QStringLiteral("Wrong password");
    if (Code == ERAR_LARGE_DICT) {
        // The header record of the entry in hand gives the size (KiB, saturated at 32 bits).
        const double gib = record_->Header.DictSize / (1024.0 * 1024.0);
        return QStringLiteral("The entry needs a dictionary of %1 GiB; more than 4 GiB is not unpacked")
            .arg(QString::number(gib, 'g', 4));
    }
    if (Code == ERAR_UNKNOWN_FORMAT && UsingOwnLibrary()) {
        text += QStringLiteral(
            "\nPellora's own RAR library cannot unpack entries encrypted by RAR 1.3 or 1.5, nor archives "
            "of a RAR format later than 5. They need the RAR makers' library (libunrar.so); installing it "
            "adds them.");
    }
    return text;
}

void TRAR::Error(int code) {
    if (OnError) OnError(*this, code);
}

namespace {

// The open record of a run; the buffers it points to belong to the caller.
RAROpenArchiveDataEx OpenRecord(QByteArray& name, wchar_t* noWideName, unsigned mode, char* commentBuffer) {
    // Zero-initialised, so unset fields are 0. ArcName points into name, which must outlive the
    // open call.
    RAROpenArchiveDataEx open{};
    open.ArcName = name.data();
    open.ArcNameW = noWideName;
    open.OpenMode = mode;
    open.CmtBuf = commentBuffer;
    open.CmtBufSize = kCommentBufferSize;
    return open;
}

}  // namespace

void TRAR::List() {
    if (!LoadedDLL()) {
        Error(kLibraryMissing);
        return;
    }
    UnrarLibrary& lib = *library_;
    RunningInstance = this;
    *record_ = THeaderRecord{};
    *comment_ = TComment{};

    QByteArray name = QFile::encodeName(ArchiveName);
    wchar_t noWideName[1] = {L'\0'};
    RAROpenArchiveDataEx open = OpenRecord(name, noWideName, RAR_OM_LIST, comment_->CmtBuf);
    OpenArchive archive(lib, lib.OpenArchiveEx(&open));

    // OnListarchive fires only when the open succeeded.
    if (open.OpenResult == 0 && archive.get() && OnListarchive) OnListarchive(*this, open);
    comment_->CmtSize = open.CmtSize;
    if (open.OpenResult != 0 || !archive.get()) {
        // An open result of 0 with a null handle is still reported, as ERAR_EOPEN.
        Error(open.OpenResult != 0 ? static_cast<int>(open.OpenResult) : ERAR_EOPEN);
        return;
    }
    if (open.CmtState == 1 && OnComment) OnComment(*this, *comment_);
    if (OnVolumeChange) lib.SetChangeVolProc(archive.get(), &TRARCallbacks::Volume);
    // With encrypted headers, the password is needed before any header can be read, so it is asked
    // for once, up front. An empty answer sets nothing.
    if ((open.Flags & kEncryptedHeaders) && OnReqPassword) {
        QString password;
        OnReqPassword(*this, record_->Header, password);
        if (!password.isEmpty()) {
            QByteArray bytes = password.toUtf8();
            lib.SetPassword(archive.get(), bytes.data());
        }
    }

    int rc;
    while ((rc = lib.ReadHeaderEx(archive.get(), &record_->Header)) == 0) {
        if (OnListFile) OnListFile(*this, record_->Header);
        // Stop is checked after each entry's event and reset, so the next run starts fresh; the
        // list ends with no error.
        if (Stop) {
            Stop = false;
            return;
        }
        const int skip = lib.ProcessFile(archive.get(), RAR_SKIP, nullptr, nullptr);
        // After this break rc is still 0, so the check after the loop does not report a second
        // error.
        if (skip != 0) {
            Error(skip);
            break;
        }
    }
    // Anything but the end of the archive means the list is incomplete: say so.
    if (rc != 0 && rc != ERAR_END_ARCHIVE) Error(rc);
}

bool TRAR::Extract() { return Run(true); }

bool TRAR::Test() { return Run(false); }

// Shared by Extract and Test. Returns false on any reported failure, but keeps going past entries
// whose failure spoils only themselves.
bool TRAR::Run(bool extracting) {
    if (!LoadedDLL()) {
        Error(kLibraryMissing);
        return false;
    }
    bool result = true;
    if (ArchiveName.isEmpty()) {
        Error(ERAR_BAD_ARCHIVE);
        return false;
    }
    UnrarLibrary& lib = *library_;
    RunningInstance = this;
    *record_ = THeaderRecord{};
    *comment_ = TComment{};

    QByteArray name = QFile::encodeName(ArchiveName);
    wchar_t noWideName[1] = {L'\0'};
    RAROpenArchiveDataEx open = OpenRecord(name, noWideName, RAR_OM_EXTRACT, comment_->CmtBuf);
    OpenArchive archive(lib, lib.OpenArchiveEx(&open));
    comment_->CmtSize = open.CmtSize;

    // On Linux the library takes file system paths as they are (UTF-8), so the folder is
    // handed over unconverted.
    QByteArray target = extracting ? QFile::encodeName(TargetDir) : QByteArray();
    // An empty TargetDir passes null to the library.
    char* destPath = target.isEmpty() ? nullptr : target.data();

    if (open.OpenResult != 0 || !archive.get()) {
        const int code = open.OpenResult != 0 ? static_cast<int>(open.OpenResult) : ERAR_EOPEN;
        // When extracting, the handle is closed before OnError runs; when testing, after it.
        if (extracting) {
            archive.Close();
            Error(code);
        } else {
            Error(code);
            archive.Close();
        }
        return false;
    }
    if (!ArcPassword.isEmpty()) {
        QByteArray bytes = ArcPassword.toUtf8();
        lib.SetPassword(archive.get(), bytes.data());
    }
    if (open.CmtState == 1 && OnComment) OnComment(*this, *comment_);
    if (OnVolumeChange) lib.SetChangeVolProc(archive.get(), &TRARCallbacks::Volume);
    record_->Header.CmtBuf = comment_->CmtBuf;
    record_->Header.CmtBufSize = kCommentBufferSize;
    position_ = 0;
    if (OnProcessData) lib.SetProcessDataProc(archive.get(), &TRARCallbacks::Data);

    QSet<QString> wanted;
    // Entries are matched by NameKey. An empty set means every entry is processed.
    for (const QString& item : extracting ? FilesToExtract : FilesToTest) wanted.insert(NameKey(item));
    const int operation = extracting ? RAR_EXTRACT : RAR_TEST;
    // Kept across entries, so OnReqPassword receives the previous answer and may return it again.
    QString password;  // the answers of this run

    int rc = lib.ReadHeaderEx(archive.get(), &record_->Header);
    while (rc == 0) {
        const QString entryName = RarNameText(record_->Header.FileName, sizeof record_->Header.FileName);
        if (Stop) {
            Stop = false;
            // Returns the result so far: true unless an earlier entry failed in a tolerated way.
            return result;
        }
        if (!wanted.isEmpty() && !wanted.contains(NameKey(entryName))) {
            const int skip = lib.ProcessFile(archive.get(), RAR_SKIP, destPath, nullptr);
            if (skip != 0) {
                archive.Close();
                Error(skip);
                return false;
            }
            rc = lib.ReadHeaderEx(archive.get(), &record_->Header);
            continue;
        }

        if (extracting) {
            if (OnExtracting) OnExtracting(*this, record_->Header);
        } else if (OnTesting) {
            OnTesting(*this, record_->Header);
        }
        // Without CompletePos, the position reported to OnProcessData restarts for each entry;
        // with it, it counts across the run and is reset once at the end.
        if (!CompletePos) position_ = 0;
        if ((record_->Header.Flags & kEntryEncrypted) && OnReqPassword) {
            OnReqPassword(*this, record_->Header, password);
            if (!password.isEmpty()) {
                QByteArray bytes = password.toUtf8();
                lib.SetPassword(archive.get(), bytes.data());
            }
        }
        const int code = lib.ProcessFile(archive.get(), operation, destPath, nullptr);
        if (extracting) {
            if (OnExtract) OnExtract(*this, record_->Header, code == 0);
        } else if (OnTested) {
            OnTested(*this, record_->Header, code == 0);
        }
        // ERAR_ECREATE, ERAR_BAD_DATA and ERAR_LARGE_DICT mark the run failed but let it continue
        // to the next header.
        if (code != 0) {
            result = false;
            Error(code);
            // A damaged or uncreatable entry, or one whose dictionary is refused, spoils only
            // itself; anything else ends the run.
            if (code != ERAR_ECREATE && code != ERAR_BAD_DATA && code != ERAR_LARGE_DICT) return false;
        }
        rc = lib.ReadHeaderEx(archive.get(), &record_->Header);
    }
    if (CompletePos) position_ = 0;
    // Anything but the end of the archive means entries were left out: report it.
    if (rc != ERAR_END_ARCHIVE) {
        result = false;
        Error(rc);
    }
    return result;
}

}  // namespace pellora
