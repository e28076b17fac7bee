/*
 * Loads a shared library at run time with dlopen and fills nine function-pointer members by
 * looking up each name with dlsym. The constructor walks the candidate list and keeps the first
 * handle whose every entry point resolves, closing any other handle it opened. The destructor
 * closes the kept handle. DefaultFiles builds the candidate list, with a bare file name first so
 * the system's library search applies to it.
 */
#include "UnrarLibrary.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pellora {

namespace {

// Casts the dlsym result to the slot's pointer type and returns true only when the name was found.
template <typename Fn>
bool Find(void* handle, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(dlsym(handle, name));
    return slot != nullptr;
}

}  // namespace

UnrarLibrary::UnrarLibrary(const QStringList& files) {
    for (const QString& file : files) {
        void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) continue;
        if (Resolve(handle)) {
            handle_ = handle;
            fileName_ = file;
            return;
        }
        dlclose(handle);
    }
}

UnrarLibrary::~UnrarLibrary() {
    if (handle_) dlclose(handle_);
}

bool UnrarLibrary::Resolve(void* handle) {
    // The non-short-circuit & runs every lookup. If any lookup misses, all nine slots go back to
    // null, so a rejected library leaves no pointer into the handle that is about to be closed.
    const bool all = Find(handle, "RAROpenArchive", OpenArchive) & Find(handle, "RAROpenArchiveEx", OpenArchiveEx) &
                     Find(handle, "RARCloseArchive", CloseArchive) & Find(handle, "RARReadHeader", ReadHeader) &
                     Find(handle, "RARReadHeaderEx", ReadHeaderEx) & Find(handle, "RARProcessFile", ProcessFile) &
                     Find(handle, "RARSetChangeVolProc", SetChangeVolProc) &
                     Find(handle, "RARSetProcessDataProc", SetProcessDataProc) &
                     Find(handle, "RARSetPassword", SetPassword);
    if (!all) {
        OpenArchive = nullptr;
        OpenArchiveEx = nullptr;
        CloseArchive = nullptr;
        ReadHeader = nullptr;
        ReadHeaderEx = nullptr;
        ProcessFile = nullptr;
        SetChangeVolProc = nullptr;
        SetProcessDataProc = nullptr;
        SetPassword = nullptr;
    }
    return all;
}

QStringList UnrarLibrary::DefaultFiles(const QString& programLibraryFolder) {
    QString folder = programLibraryFolder;
    if (folder.isEmpty()) {
        const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        folder = QFileInfo(program).absolutePath() + QStringLiteral("/../lib/pellora");
    }
    return {QStringLiteral("libunrar.so"), QDir::cleanPath(folder + QLatin1Char('/') + OwnLibraryName())};
}

}  // namespace pellora
