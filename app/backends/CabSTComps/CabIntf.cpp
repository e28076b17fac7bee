/*
 * Loads the cabinet shared library once per process and caches its nine entry points in a
 * function-local static guarded by one mutex. CabLibrary builds the path with CabinetLibraryPath,
 * opens the library, and resolves the symbols in a fixed order. The handle and entries are
 * published only when every symbol is found; any failure becomes an ECabSystemError carrying an
 * errno-style code. UnloadCabinetLibrary clears both, so the next CabLibrary call loads the
 * library again.
 */
#include "CabIntf.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <mutex>

namespace pellora {

namespace {

struct LoaderState {
    std::mutex lock;
    QString folder;
    void* handle = nullptr;
    CabEntryPoints entries;
};

// As a function-local static, the state is built on first use with thread-safe initialisation.
LoaderState& State() {
    static LoaderState state;
    return state;
}

QString ProgramFolder() {
    char buffer[PATH_MAX];
    // readlink does not NUL-terminate its result, so the length is passed on explicitly; when the
    // call fails, the current directory is used instead.
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return QDir::currentPath();
    return QFileInfo(QString::fromLocal8Bit(buffer, int(length))).absolutePath();
}

template <typename T>
bool Resolve(void* handle, const char* name, T& out) {
    out = reinterpret_cast<T>(::dlsym(handle, name));
    return out != nullptr;
}

}  // namespace

ECabSystemError::ECabSystemError(int code, const QString& message)
    : std::runtime_error(message.toStdString()), code_(code), message_(message) {}

void SetCabinetLibraryFolder(const QString& folder) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().folder = folder;
}

// Takes no lock, because CabLibrary calls it while holding the non-recursive mutex. For a program
// at /opt/app/bin/pellora with no folder set, the path cleans to
// /opt/app/lib/pellora/libplr_cabinet.so.
QString CabinetLibraryPath() {
    QString folder = State().folder;
    if (folder.isEmpty()) folder = ProgramFolder() + "/../lib/pellora";
    return QDir::cleanPath(folder + "/" + kCabinetLibraryName);
}

const CabEntryPoints& CabLibrary() {
    LoaderState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    // After the first successful load, every call returns the cached table.
    if (state.handle) return state.entries;
    QString path = CabinetLibraryPath();
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // ELIBBAD means the file exists but could not be loaded; ENOENT means it is absent.
        int code = QFileInfo::exists(path) ? ELIBBAD : ENOENT;
        throw ECabSystemError(code, QString::fromLocal8Bit(::dlerror()));
    }
    CabEntryPoints e;
    const char* missing = nullptr;
    // The else-if chain stops at the first symbol that does not resolve, so `missing` names only
    // that one.
    if (!Resolve(handle, "FCICreate", e.FCICreate))
        missing = "FCICreate";
    else if (!Resolve(handle, "FCIAddFile", e.FCIAddFile))
        missing = "FCIAddFile";
    else if (!Resolve(handle, "FCIFlushCabinet", e.FCIFlushCabinet))
        missing = "FCIFlushCabinet";
    else if (!Resolve(handle, "FCIFlushFolder", e.FCIFlushFolder))
        missing = "FCIFlushFolder";
    else if (!Resolve(handle, "FCIDestroy", e.FCIDestroy))
        missing = "FCIDestroy";
    else if (!Resolve(handle, "FDICreate", e.FDICreate))
        missing = "FDICreate";
    else if (!Resolve(handle, "FDIIsCabinet", e.FDIIsCabinet))
        missing = "FDIIsCabinet";
    else if (!Resolve(handle, "FDICopy", e.FDICopy))
        missing = "FDICopy";
    else if (!Resolve(handle, "FDIDestroy", e.FDIDestroy))
        missing = "FDIDestroy";
    if (missing) {
        // The loader's own message is preferred; when it is empty, the text names the path and the
        // missing symbol.
        QString text = QString::fromLocal8Bit(::dlerror());
        ::dlclose(handle);
        throw ECabSystemError(ENOSYS,
                              text.isEmpty() ? QString("%1: entry point %2 not found").arg(path, missing) : text);
    }
    // The state stays empty until this point, so a failed load leaves nothing cached and the next
    // call tries again.
    state.handle = handle;
    state.entries = e;
    return state.entries;
}

void UnloadCabinetLibrary() {
    LoaderState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.handle) return;
    ::dlclose(state.handle);
    state.handle = nullptr;
    // Resetting the table prevents function pointers into the unloaded library from being handed
    // out.
    state.entries = CabEntryPoints{};
}

}  // namespace pellora
