#pragma once
// TRAR lists, extracts and tests RAR archives through a library with the RAR makers'
// published interface, loaded at run time: one call per operation, results as events.
// Only one TRAR operation may run at a time in a process (the library's callbacks find
// the component through one process-wide reference).

#include <cstdint>
#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

#include "UnrarInterface.h"

namespace pellora {

class UnrarLibrary;

// The comment of an archive: its size and the text as the library wrote it.
struct TComment {
    std::uint32_t CmtSize = 0;
    char CmtBuf[65536] = {};
};

class TRAR {
public:
    using TProcessDataProcN =
        std::function<int(TRAR& sender, const char* Addr, std::int64_t BlockSize, std::int64_t Position)>;
    using TChangeVolProcN = std::function<int(TRAR& sender, char* ArcName, int Mode)>;
    using TErrorProc = std::function<void(TRAR& sender, int Error)>;
    using TCommentProc = std::function<void(TRAR& sender, const TComment& Comment)>;
    using TListArchiveProc = std::function<void(TRAR& sender, const RAROpenArchiveDataEx& ListedArchive)>;
    using TListFileProc = std::function<void(TRAR& sender, const RARHeaderDataEx& ListedFile)>;
    using TFileBeingExtracted = std::function<void(TRAR& sender, const RARHeaderDataEx& eFile)>;
    using TFileExtracted = std::function<void(TRAR& sender, const RARHeaderDataEx& eFile, bool Result)>;
    using TFileBeingTested = std::function<void(TRAR& sender, const RARHeaderDataEx& eFile)>;
    using TFileTested = std::function<void(TRAR& sender, const RARHeaderDataEx& eFile, bool Result)>;
    using TReqPassword = std::function<void(TRAR& sender, const RARHeaderDataEx& eFile, QString& Password)>;

    // Loads the RAR makers' "libunrar.so", else Pellora's own library from the program's
    // library folder (empty: derived from the running program).
    explicit TRAR(const QString& programLibraryFolder = QString());
    // Loads the first of these library files that has every entry point.
    explicit TRAR(const QStringList& libraryFiles);
    ~TRAR();
    TRAR(const TRAR&) = delete;
    TRAR& operator=(const TRAR&) = delete;

    // Properties.
    QString ArchiveName;
    QStringList FilesToExtract;  // empty = all; matched without regard to letter case
    QStringList FilesToTest;     // empty = all
    QString TargetDir;           // empty = the current folder
    bool Stop = false;           // set from an event to end the run after the current entry
    bool CompletePos = false;    // progress position over the whole run instead of per entry
    QString ArcPassword;
    bool LoadedDLL() const;

    // Events.
    TProcessDataProcN OnProcessData;
    TChangeVolProcN OnVolumeChange;
    TErrorProc OnError;
    TCommentProc OnComment;
    TListArchiveProc OnListarchive;
    TListFileProc OnListFile;
    TFileBeingExtracted OnExtracting;
    TFileExtracted OnExtract;
    TFileBeingTested OnTesting;
    TFileTested OnTested;
    TReqPassword OnReqPassword;

    void List();
    bool Extract();
    bool Test();

    // The message for an error code; 50 is the component's own "library not found".
    static QString ErrorText(int Code);
    // ErrorText, plus, when Pellora's own library refused something it cannot unpack, which
    // library adds it. For the message shown to the user.
    QString ErrorMessage(int Code) const;

    // The library file in use (empty when none) and whether it is Pellora's own.
    QString LibraryFile() const;
    bool UsingOwnLibrary() const;

private:
    friend struct TRARCallbacks;
    bool Run(bool extracting);
    void Error(int code);

    std::unique_ptr<UnrarLibrary> library_;
    std::unique_ptr<TComment> comment_;
    // Newer library versions define a few more fields at the end of the header record; spare
    // room after it keeps such a library from ever writing past it.
    struct THeaderRecord {
        RARHeaderDataEx Header{};
        unsigned char Spare[1024]{};
    };
    std::unique_ptr<THeaderRecord> record_;
    std::int64_t position_ = 0;
};

}  // namespace pellora
