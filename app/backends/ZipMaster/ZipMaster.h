#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>
#include <QString>
#include <QStringList>

#include "ZipDirectory.h"

typedef struct zip zip_t;

namespace pellora {

// Extract options (`ExtrOptions` is a set of these bits).
enum TZipExtrOption : unsigned {
    ExtrDirNames = 1u << 0,   // recreate the stored folders below `ExtrBaseDir`
    ExtrOverWrite = 1u << 1,  // replace existing files without raising OnExtractOverwrite
    ExtrTest = 1u << 2,       // read and check every selected entry, write nothing
};

// Add options (`AddOptions` is a set of these bits).
enum TZipAddOption : unsigned {
    AddDirNames = 1u << 0,      // store the path below `RootDir`, not just the file name
    AddRecurseDirs = 1u << 1,   // wildcards and folders take in every subfolder
    AddMove = 1u << 2,          // delete the source files after a successful add
    AddFreshen = 1u << 3,       // only replace entries whose source is newer
    AddUpdate = 1u << 4,        // replace newer entries and add new ones
    AddHiddenFiles = 1u << 5,   // include hidden files (names starting with a dot)
    AddEncrypt = 1u << 6,       // encrypt with `Password`
    AddSeparateDirs = 1u << 7,  // also store folder entries
    AddDiskSpan = 1u << 8,      // a new archive split into volumes of MaxVolumeSize bytes (zip -s form)
};

// `ProgrType` of OnProgress.
enum TZipProgressType : int {
    NewFile = 0,         // FileSize = size of the file now processed, FileName its name
    ProgressUpdate = 1,  // FileSize = bytes done since the last report
    EndOfBatch = 2,
    TotalSize2Process = 4,  // FileSize = bytes of the whole run
    FilesFound = 5,         // FileSize = files found so far while Add searches folders
};

// Encryption written by Add with `AddEncrypt`.
enum class TZipEncryption { Aes256, ZipCrypto };

// Error codes in `ErrCode` and OnMessage. Per-file notes come with code 0.
enum TZipErrorCode : int {
    ZipErrNone = 0,
    ZipErrNotFound = 1,
    ZipErrNotZip = 2,
    ZipErrDamaged = 3,
    ZipErrMultiDisk = 4,
    ZipErrOpen = 5,
    ZipErrWrite = 6,
    ZipErrCancelled = 7,
    ZipErrSomeFailed = 8,
    ZipErrSelfExtractor = 9,
    ZipErrNothingToDo = 10,
    ZipErrNotSupported = 11,
    ZipErrZip64 = 8323592,  // ZIP64 records that cannot be read
};

// The ZIP component: reads an archive's directory, extracts, tests, adds, deletes and sets the
// comment. Libzip does the data work; every change goes to a temporary file that replaces the
// archive only when the whole operation succeeded.
class TZipMaster {
public:
    TZipMaster();
    ~TZipMaster();
    TZipMaster(const TZipMaster&) = delete;
    TZipMaster& operator=(const TZipMaster&) = delete;

    // Events. The first argument is always the component that raises them.
    std::function<void(TZipMaster& sender)> OnDirUpdate;
    // Reading a directory: bytes of it read so far and its size (large archives take a while).
    std::function<void(TZipMaster& sender, std::uint64_t done, std::uint64_t total)> OnDirReadProgress;
    std::function<void(TZipMaster& sender, int errCode, const QString& message)> OnMessage;
    std::function<void(TZipMaster& sender, int progrType, std::int64_t fileSize, const QString& fileName)> OnProgress;
    std::function<void(TZipMaster& sender, const QString& forFile, bool& doExtract)> OnCRC32Error;
    // The password does not open an encrypted entry: true with `newPassword` to try again,
    // false to skip the entry. Unset: the entry is skipped.
    std::function<bool(TZipMaster& sender, const QString& forFile, QString& newPassword)> OnPasswordError;
    // forFile is the full path of the existing file; dirIndex the entry about to replace it.
    std::function<void(TZipMaster& sender, const QString& forFile, int dirIndex, bool& doOverwrite)> OnExtractOverwrite;

    // Setting the name reads the archive's directory and raises OnDirUpdate. A name that does
    // not exist yet is a new, empty archive (Add creates it).
    const QString& ZipFileName() const { return zipFileName_; }
    void SetZipFileName(const QString& path);

    // The directory, in stored order.
    int Count() const { return static_cast<int>(dir_.Count()); }
    const TZipDirEntry& DirEntry(int index) const { return dir_.Entry(static_cast<std::size_t>(index)); }
    QString EntryName(int index) const { return dir_.Name(static_cast<std::size_t>(index)); }
    std::string_view RawEntryName(int index) const { return dir_.RawName(static_cast<std::size_t>(index)); }
    const TZipDirectory& Directory() const { return dir_; }

    // Archive comment; setting it rewrites the archive and raises OnDirUpdate.
    QString ZipComment() const { return dir_.Comment(); }
    int SetZipComment(const QString& comment);

    // Settings for the next operation.
    QStringList FSpecArgs;    // entry names or wildcards (extract, delete); files (add)
    bool FSpecExact = false;  // delete: FSpecArgs are exact entry names, never wildcards
    QString ExtrBaseDir;
    unsigned ExtrOptions = 0;
    unsigned AddOptions = 0;
    int AddCompLevel = 9;  // 0 stores, 1..9 deflate
    TZipEncryption AddEncryptMethod = TZipEncryption::Aes256;
    QString RootDir;  // stored paths are relative to this folder
    QString TempDir;  // kept for callers; the temporary archive is written beside the archive
    QString Password;
    bool Unattended = false;
    int Tag = 0;
    std::int64_t MaxVolumeSize = 0;

    // Result of the last operation.
    int ErrCode() const { return errCode_; }
    const QString& ErrMessage() const { return errMessage_; }
    int SuccessCnt() const { return successCnt_; }
    // The last extraction met an entry that `Password` did not open and no new password was given.
    bool PasswordFailed() const { return passwordFailed_; }

    // Version numbers of the unzip and zip libraries as decimal numbers (1.7.3 gives 173).
    static int UnzVer();
    static int ZipVer();

    // Operations; each returns the number of entries handled successfully.
    int Extract();  // also tests, with ExtrTest
    int Add();
    int Delete();

    // Asks the running operation to stop at the next file or buffer; it then reports
    // ZipErrCancelled and leaves the archive as it was.
    void Cancel() { cancel_ = true; }
    bool CancelRequested() const { return cancel_; }
    // True while an operation (extract, test, add, delete, comment) runs.
    bool Busy() const { return busy_; }

    // Bytes in front of the first entry (a self-extractor stub); 0 for a plain ZIP.
    std::uint64_t SfxStubSize() const { return dir_.LeadingBytes(); }

    // Internal: used by the libzip callbacks.
    void ReportWriteProgress(double fraction);

private:
    // Marks the component busy for the length of one operation.
    class BusyScope {
    public:
        explicit BusyScope(bool& flag) : flag_(flag) { flag_ = true; }
        ~BusyScope() { flag_ = false; }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        bool& flag_;
    };

    void BeginOperation();
    void Message(int code, const QString& text);
    void Progress(int type, std::int64_t size, const QString& name);
    void Reload();
    zip_t* OpenForReading();
    zip_t* OpenForWriting(bool create);
    bool Commit(zip_t* archive, std::int64_t totalBytes);
    // Adds the files `paths` under the names `stored` by appending them to a copy of the
    // archive. False when this add is not one it can do (nothing was written, no event raised
    // that the library path does not raise again); else `result` is Add's result.
    bool AddByAppending(const QStringList& paths, const QStringList& stored, int& result);

    QString zipFileName_;
    TZipDirectory dir_;
    int errCode_ = 0;
    QString errMessage_;
    int successCnt_ = 0;
    bool passwordFailed_ = false;
    std::atomic<bool> cancel_{false};  // also read by the extraction's second thread
    bool busy_ = false;
    std::int64_t writeTotal_ = 0;
    std::int64_t writeDone_ = 0;
};

}  // namespace pellora
