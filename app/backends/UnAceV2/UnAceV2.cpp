/*
 * Loads the ACE shared library with dlopen, resolves its five entry points into one process-wide
 * record, and wraps the library's initialisation, list, test and extract calls. LoadUnAceDll has
 * to succeed before AceInitDll, which registers the four callbacks and hands the library pointers
 * into the file-level comment buffer and temp folder string, so those globals must outlive its
 * use. Each operation returns ACE_ERROR_PARAM while its entry point is not loaded, and otherwise
 * whatever the library returns.
 */
#include "UnAceV2.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <string>

#include "AceCallbacks.h"

namespace pellora {
namespace {

// Either holds a handle with all five pointers resolved, or is all null; LoadUnAceDll stores a
// record only when every pointer was found.
struct Library {
    void* handle = nullptr;
    tACEInitDllProc init = nullptr;
    tACEReadArchiveDataProc readArchiveData = nullptr;
    tACEListProc list = nullptr;
    tACETestProc test = nullptr;
    tACEExtractProc extract = nullptr;
};

Library g_library;
// The library is told it may use one byte less than this, 8191 of the 8192.
char g_commentBuffer[8192];
std::string g_tempFolder;  // the record points at it for the library's lifetime

// dlsym gives null for a missing symbol, so a missing entry point shows up as a null pointer in
// the record.
template <typename T>
T Resolve(void* handle, const char* name) {
    return reinterpret_cast<T>(dlsym(handle, name));
}

}  // namespace

// cleanPath folds the "..", so a program in /opt/app/bin gives /opt/app/lib/pellora.
QString DefaultAceLibraryFolder() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/pellora"));
}

bool LoadUnAceDll(const QString& dir) {
    // Unloading first means a failed load leaves nothing loaded instead of the previous library.
    UnloadUnAceDll();
    // For example "/usr/lib" gives "/usr/lib/libplr_unace.so", and "/usr/lib/" gives the same path
    // without a doubled slash.
    QString path = dir.isEmpty() || dir.endsWith(QLatin1Char('/'))
                       ? dir + QLatin1String(kUnAceLibraryName)
                       : dir + QLatin1Char('/') + QLatin1String(kUnAceLibraryName);
    // Only a path with a folder part: a bare name would make dlopen search the system.
    if (!path.contains(QLatin1Char('/'))) path = QStringLiteral("./") + path;
    // RTLD_NOW resolves all of the library's symbols here, so a broken library fails at load
    // rather than at its first call.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    Library lib;
    lib.handle = handle;
    lib.init = Resolve<tACEInitDllProc>(handle, "ACEInitDll");
    lib.readArchiveData = Resolve<tACEReadArchiveDataProc>(handle, "ACEReadArchiveData");
    lib.list = Resolve<tACEListProc>(handle, "ACEList");
    lib.test = Resolve<tACETestProc>(handle, "ACETest");
    lib.extract = Resolve<tACEExtractProc>(handle, "ACEExtract");
    // One missing entry point rejects the whole library; the handle is closed and g_library stays
    // empty.
    if (!lib.init || !lib.readArchiveData || !lib.list || !lib.test || !lib.extract) {
        dlclose(handle);
        return false;
    }
    g_library = lib;
    return true;
}

void UnloadUnAceDll() {
    if (g_library.handle) dlclose(g_library.handle);
    // Resetting every pointer to null makes the operations return ACE_ERROR_PARAM until the next
    // load.
    g_library = Library{};
}

bool UnAceDllLoaded() { return g_library.handle != nullptr; }

const char* AceCommentBuffer() { return g_commentBuffer; }

int AceInitDll(const QString& tempFolder) {
    if (!g_library.init) return ACE_ERROR_PARAM;
    // Kept in a global because TempDir points into this string after the call returns; a later
    // call replaces it.
    g_tempFolder = QFile::encodeName(tempFolder).toStdString();
    tACEInitDllStruc init{};
    tACEGlobalDataStruc& g = init.GlobalData;
    g.Obj = nullptr;
    g.MaxArchiveTestBytes = 131071;
    g.MaxFileBufSize = 80000;
    g.CommentBuf = g_commentBuffer;
    g.CommentBufSize = sizeof g_commentBuffer - 1;
    g.TempDir = g_tempFolder.data();
    g.InfoCallbackProc = AceInfoCallback;
    g.ErrorCallbackProc = AceErrorCallback;
    g.RequestCallbackProc = AceRequestCallback;
    g.StateCallbackProc = AceStateCallback;
    return g_library.init(&init);
}

int AceList(const QString& archiveName) {
    if (!g_library.list) return ACE_ERROR_PARAM;
    // The file record's unused text fields point at this local empty string, which only has to
    // last for the call.
    char empty[1] = "";
    tACEListStruc list{};
    list.Files = tACEFilesStruc{empty, empty, empty, 0, 0, {}};
    return g_library.list(QFile::encodeName(archiveName).constData(), &list);
}

int AceTest(const QString& archiveName, const QString& password) {
    if (!g_library.test) return ACE_ERROR_PARAM;
    char empty[1] = "";
    // The password is passed as UTF-8 and its buffer lives until the library returns.
    std::string pwd = password.toStdString();
    tACETestStruc test{};
    test.Files = tACEFilesStruc{empty, empty, empty, 0, 0, {}};
    test.DecryptPassword = pwd.data();
    return g_library.test(QFile::encodeName(archiveName).constData(), &test);
}

int AceExtract(const QString& archiveName, const QString& destDir, const QString& password, const QString& fileList,
               bool excludePath) {
    if (!g_library.extract) return ACE_ERROR_PARAM;
    char empty[1] = "";
    // Sized to their text, not fixed buffers: a long destination must never be cut short.
    std::string files = fileList.toStdString();
    std::string dest = QFile::encodeName(destDir).toStdString();
    std::string pwd = password.toStdString();
    tACEExtractStruc extract{};
    // An empty fileList makes this field an empty text, which extracts every entry.
    extract.Files = tACEFilesStruc{empty, files.data(), empty, 0, 0, {}};
    extract.DestinationDir = dest.data();
    extract.ExcludePath = excludePath ? 1 : 0;
    extract.DecryptPassword = pwd.data();
    return g_library.extract(QFile::encodeName(archiveName).constData(), &extract);
}

}  // namespace pellora
