#pragma once
// Loads a library with the RAR makers' published interface at run time and resolves its
// nine entry points by name.
#include <QString>
#include <QStringList>

#include "UnrarInterface.h"

namespace pellora {

class UnrarLibrary {
public:
    // Tries `files` in order (a bare file name uses the system's library search) and keeps the
    // first that loads and has every entry point.
    explicit UnrarLibrary(const QStringList& files);
    ~UnrarLibrary();
    UnrarLibrary(const UnrarLibrary&) = delete;
    UnrarLibrary& operator=(const UnrarLibrary&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    QString FileName() const { return fileName_; }

    // The RAR makers' library first, then Pellora's own from the program's library folder;
    // an empty folder means "<folder of the running program>/../lib/pellora".
    static QStringList DefaultFiles(const QString& programLibraryFolder = QString());
    static QString OwnLibraryName() { return QStringLiteral("libplr_unrar.so"); }

    RAROpenArchiveFn OpenArchive = nullptr;
    RAROpenArchiveExFn OpenArchiveEx = nullptr;
    RARCloseArchiveFn CloseArchive = nullptr;
    RARReadHeaderFn ReadHeader = nullptr;
    RARReadHeaderExFn ReadHeaderEx = nullptr;
    RARProcessFileFn ProcessFile = nullptr;
    RARSetChangeVolProcFn SetChangeVolProc = nullptr;
    RARSetProcessDataProcFn SetProcessDataProc = nullptr;
    RARSetPasswordFn SetPassword = nullptr;

private:
    bool Resolve(void* handle);

    void* handle_ = nullptr;
    QString fileName_;
};

}  // namespace pellora
