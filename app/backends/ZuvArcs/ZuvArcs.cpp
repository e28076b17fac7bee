/*
 * Loads one archiver library with dlopen, resolves its exports by prefix into a table of slots,
 * and forwards each typed wrapper call to the slot's function. Load resolves GetVersion first and
 * unloads the library when it is below the minimum version. Only then does it fill the other slots
 * and call LoadExtras for exports outside the common set. The LHA, ARJ and TAR classes supply the
 * prefix, library file name and minimum version, and they call Construct from their constructor
 * bodies. Unload closes the handle and clears every slot.
 */
#include "ZuvArcs.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace pellora {

// Indexed by TZuvSlot, so the order must match the slot enum. The empty first suffix makes the
// Command slot resolve to the bare prefix: "Unlha" gives "Unlha", and "Unlha" + "OpenArchive"
// gives "UnlhaOpenArchive".
const char* const ZuvSlotSuffixes[zsSlotCount] = {
    "",
    "GetVersion",
    "GetRunning",
    "CheckArchive",
    "OpenArchive",
    "CloseArchive",
    "FindFirst",
    "FindNext",
    "GetFileName",
    "GetMethod",
    "GetOriginalSize",
    "GetCompressedSize",
    "GetRatio",
    "GetDate",
    "GetTime",
    "GetCRC",
    "GetAttribute",
    "GetOSType",
    "GetWriteTime",
    "GetCreateTime",
    "GetAccessTime",
    "GetWriteTimeEx",
    "GetCreateTimeEx",
    "GetAccessTimeEx",
    "GetFileCount",
    "QueryFunctionList",
    "ConfigDialog",
    "GetCursorMode",
    "SetCursorMode",
    "GetCursorInterval",
    "SetCursorInterval",
    "GetArcFileName",
    "GetArcFileSize",
    "GetArcOriginalSize",
    "GetArcCompressedSize",
    "GetArcRatio",
    "GetArcDate",
    "GetArcTime",
    "GetArcOSType",
    "IsSFXFile",
    "GetArcWriteTimeEx",
    "GetArcCreateTimeEx",
    "GetArcAccessTimeEx",
    "GetArcCreateTimeEx2",
    "SetOwnerWindow",
    "ClearOwnerWindow",
    "SetOwnerWindowEx",
    "KillOwnerWindowEx",
    "ExtractMem",
    "CompressMem",
    "SetEnumMembersProc",
    "ClearEnumMembersProc",
    "GetArcFileSizeEx",
    "GetArcOriginalSizeEx",
    "GetArcCompressedSizeEx",
    "GetOriginalSizeEx",
    "GetCompressedSizeEx",
    "SetOwnerWindowEx64",
    "KillOwnerWindowEx64",
    "SetEnumMembersProc64",
    "ClearEnumMembersProc64",
};

// readlink does not add a terminator, so only the n bytes it returns are used. For example,
// "/opt/p/bin/pellora" gives "/opt/p/bin/../lib/pellora".
std::string ZuvDefaultLibraryDir() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    // When the link cannot be read, a relative path is returned instead.
    if (n <= 0) return "lib/pellora";
    std::string program(buffer, static_cast<size_t>(n));
    std::string folder = program.substr(0, program.find_last_of('/'));
    return folder + "/../lib/pellora";
}

// This constructor always throws EZuvArcAbstractClass.
TZuvArchive::TZuvArchive(bool, bool) { throw EZuvArcAbstractClass(); }

// An empty libraryDir selects the folder next to the program's bin folder.
TZuvArchive::TZuvArchive(const std::string& prefix, const std::string& dllName, WORD minVersion,
                         const std::string& libraryDir)
    : fPrefix(prefix),
      fDllName(dllName),
      fMinVersion(minVersion),
      fLibraryDir(libraryDir.empty() ? ZuvDefaultLibraryDir() : libraryDir) {}

// Slots are cleared before any load, so a failed or skipped load leaves every entry null.
void TZuvArchive::Construct(bool ALoad, bool ARaise) {
    ClearEntries();
    if (ALoad) Load(ARaise);
}

// Unload clears the handle, so a destructor that runs after a derived one has unloaded does not
// close the library twice.
TZuvArchive::~TZuvArchive() {
    if (IsLoaded()) Unload();
}

// Clears the handle and all slot pointers together.
void TZuvArchive::ClearEntries() {
    fHandle = nullptr;
    for (void*& entry : fEntries) entry = nullptr;
}

// Gives null when no library is open or the symbol is absent.
void* TZuvArchive::Resolve(const std::string& name) const { return fHandle ? dlsym(fHandle, name.c_str()) : nullptr; }

// When the library is already loaded, it either throws or returns true, depending on ARaise.
// Without ARaise, failures return false.
bool TZuvArchive::Load(bool ARaise) {
    if (IsLoaded()) {
        if (ARaise) throw EZuvArcAlreadyLoaded(fDllName);
        return true;
    }
    // Only the program's own library folder is searched, never the working folder.
    const std::string path = fLibraryDir + "/" + fDllName;
    // RTLD_NOW makes unresolved dependencies fail here rather than at first call. RTLD_LOCAL keeps
    // this library's symbols away from libraries loaded later, so libraries with the same export
    // names do not mix.
    fHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!fHandle) {
        if (ARaise) throw EZuvArcNotLoad(fDllName);
        return false;
    }
    // Only GetVersion is resolved at first, so the version check can run before the other exports
    // are looked up.
    fEntries[zsGetVersion] = Resolve(fPrefix + ZuvSlotSuffixes[zsGetVersion]);
    if (!IsVersionSupported()) {
        // An unsupported library is closed again and its slots cleared.
        Unload();
        if (ARaise) throw EZuvArcNoSuppVer(fDllName);
        return false;
    }
    // Exports that are absent leave their slot null. The failure then shows only when that slot is
    // used.
    for (int slot = 0; slot < zsSlotCount; ++slot)
        if (slot != zsGetVersion) fEntries[slot] = Resolve(fPrefix + ZuvSlotSuffixes[slot]);
    LoadExtras();
    return true;
}

// Returns true whether or not a library was open. The result of dlclose is not checked.
bool TZuvArchive::Unload() {
    if (fHandle) dlclose(fHandle);
    ClearEntries();
    return true;
}

// Throws EZuvArcNoLoaded when no library is open. Throws EZuvArcNoImplement when the slot is out
// of range or its export was not found.
void TZuvArchive::CheckEntry(TZuvSlot slot) const {
    if (!IsLoaded()) throw EZuvArcNoLoaded(fDllName);
    if (slot < 0 || slot >= zsSlotCount || !fEntries[slot]) throw EZuvArcNoImplement(fDllName);
}

// Any adapter error raised by GetVersion counts as not supported rather than escaping from Load.
bool TZuvArchive::IsVersionSupported() {
    try {
        return GetVersion() >= fMinVersion;
    } catch (const EZuvArchiveError&) {
        return false;
    }
}

// Calls what Entry<Fn> returns for the slot with the wrapper's arguments, typed by the signature
// from ZuvArcApi.h.
#define ZUV_WRAP(slot, Fn, ...) return Entry<Fn>(slot)(__VA_ARGS__)

// The Command slot uses the bare prefix as its symbol name.
int TZuvArchive::Command(HWND h, const char* c, char* o, DWORD s) { ZUV_WRAP(zsCommand, ZuvCommandFn, h, c, o, s); }
WORD TZuvArchive::GetVersion() { ZUV_WRAP(zsGetVersion, ZuvGetVersionFn); }
BOOL TZuvArchive::GetRunning() { ZUV_WRAP(zsGetRunning, ZuvGetRunningFn); }
BOOL TZuvArchive::CheckArchive(const char* f, int m) { ZUV_WRAP(zsCheckArchive, ZuvCheckArchiveFn, f, m); }
HARC TZuvArchive::OpenArchive(HWND h, const char* f, DWORD m) { ZUV_WRAP(zsOpenArchive, ZuvOpenArchiveFn, h, f, m); }
int TZuvArchive::CloseArchive(HARC a) { ZUV_WRAP(zsCloseArchive, ZuvCloseArchiveFn, a); }
int TZuvArchive::FindFirst(HARC a, const char* w, INDIVIDUALINFO* i) { ZUV_WRAP(zsFindFirst, ZuvFindFirstFn, a, w, i); }
int TZuvArchive::FindNext(HARC a, INDIVIDUALINFO* i) { ZUV_WRAP(zsFindNext, ZuvFindNextFn, a, i); }
int TZuvArchive::GetFileName(HARC a, char* b, int s) { ZUV_WRAP(zsGetFileName, ZuvGetTextFn, a, b, s); }
int TZuvArchive::GetMethod(HARC a, char* b, int s) { ZUV_WRAP(zsGetMethod, ZuvGetTextFn, a, b, s); }
DWORD TZuvArchive::GetOriginalSize(HARC a) { ZUV_WRAP(zsGetOriginalSize, ZuvGetDwordFn, a); }
DWORD TZuvArchive::GetCompressedSize(HARC a) { ZUV_WRAP(zsGetCompressedSize, ZuvGetDwordFn, a); }
WORD TZuvArchive::GetRatio(HARC a) { ZUV_WRAP(zsGetRatio, ZuvGetWordFn, a); }
WORD TZuvArchive::GetDate(HARC a) { ZUV_WRAP(zsGetDate, ZuvGetWordFn, a); }
WORD TZuvArchive::GetTime(HARC a) { ZUV_WRAP(zsGetTime, ZuvGetWordFn, a); }
DWORD TZuvArchive::GetCRC(HARC a) { ZUV_WRAP(zsGetCRC, ZuvGetDwordFn, a); }
int TZuvArchive::GetAttribute(HARC a) { ZUV_WRAP(zsGetAttribute, ZuvGetIntFn, a); }
unsigned TZuvArchive::GetOSType(HARC a) { ZUV_WRAP(zsGetOSType, ZuvGetUintFn, a); }
DWORD TZuvArchive::GetWriteTime(HARC a) { ZUV_WRAP(zsGetWriteTime, ZuvGetDwordFn, a); }
DWORD TZuvArchive::GetCreateTime(HARC a) { ZUV_WRAP(zsGetCreateTime, ZuvGetDwordFn, a); }
DWORD TZuvArchive::GetAccessTime(HARC a) { ZUV_WRAP(zsGetAccessTime, ZuvGetDwordFn, a); }
BOOL TZuvArchive::GetWriteTimeEx(HARC a, ZUV_FILETIME* t) { ZUV_WRAP(zsGetWriteTimeEx, ZuvGetFileTimeFn, a, t); }
BOOL TZuvArchive::GetCreateTimeEx(HARC a, ZUV_FILETIME* t) { ZUV_WRAP(zsGetCreateTimeEx, ZuvGetFileTimeFn, a, t); }
BOOL TZuvArchive::GetAccessTimeEx(HARC a, ZUV_FILETIME* t) { ZUV_WRAP(zsGetAccessTimeEx, ZuvGetFileTimeFn, a, t); }
int TZuvArchive::GetFileCount(const char* f) { ZUV_WRAP(zsGetFileCount, ZuvGetFileCountFn, f); }
BOOL TZuvArchive::QueryFunctionList(int f) { ZUV_WRAP(zsQueryFunctionList, ZuvQueryFunctionListFn, f); }
BOOL TZuvArchive::ConfigDialog(HWND h, char* o, int m) { ZUV_WRAP(zsConfigDialog, ZuvConfigDialogFn, h, o, m); }
BOOL TZuvArchive::GetCursorMode() { ZUV_WRAP(zsGetCursorMode, ZuvGetBoolFn); }
BOOL TZuvArchive::SetCursorMode(BOOL m) { ZUV_WRAP(zsSetCursorMode, ZuvSetBoolFn, m); }
WORD TZuvArchive::GetCursorInterval() { ZUV_WRAP(zsGetCursorInterval, ZuvGetCursorIntervalFn); }
BOOL TZuvArchive::SetCursorInterval(WORD i) { ZUV_WRAP(zsSetCursorInterval, ZuvSetCursorIntervalFn, i); }
int TZuvArchive::GetArcFileName(HARC a, char* b, int s) { ZUV_WRAP(zsGetArcFileName, ZuvGetTextFn, a, b, s); }
DWORD TZuvArchive::GetArcFileSize(HARC a) { ZUV_WRAP(zsGetArcFileSize, ZuvGetDwordFn, a); }
DWORD TZuvArchive::GetArcOriginalSize(HARC a) { ZUV_WRAP(zsGetArcOriginalSize, ZuvGetDwordFn, a); }
DWORD TZuvArchive::GetArcCompressedSize(HARC a) { ZUV_WRAP(zsGetArcCompressedSize, ZuvGetDwordFn, a); }
WORD TZuvArchive::GetArcRatio(HARC a) { ZUV_WRAP(zsGetArcRatio, ZuvGetWordFn, a); }
WORD TZuvArchive::GetArcDate(HARC a) { ZUV_WRAP(zsGetArcDate, ZuvGetWordFn, a); }
WORD TZuvArchive::GetArcTime(HARC a) { ZUV_WRAP(zsGetArcTime, ZuvGetWordFn, a); }
unsigned TZuvArchive::GetArcOSType(HARC a) { ZUV_WRAP(zsGetArcOSType, ZuvGetUintFn, a); }
int TZuvArchive::IsSFXFile(HARC a) { ZUV_WRAP(zsIsSFXFile, ZuvGetIntFn, a); }
BOOL TZuvArchive::GetArcWriteTimeEx(HARC a, ZUV_FILETIME* t) { ZUV_WRAP(zsGetArcWriteTimeEx, ZuvGetFileTimeFn, a, t); }
BOOL TZuvArchive::GetArcCreateTimeEx(HARC a, ZUV_FILETIME* t) {
    ZUV_WRAP(zsGetArcCreateTimeEx, ZuvGetFileTimeFn, a, t);
}
BOOL TZuvArchive::GetArcAccessTimeEx(HARC a, ZUV_FILETIME* t) {
    ZUV_WRAP(zsGetArcAccessTimeEx, ZuvGetFileTimeFn, a, t);
}
BOOL TZuvArchive::GetArcCreateTimeEx2(HARC a, ZUV_FILETIME* c, ZUV_FILETIME* t) {
    ZUV_WRAP(zsGetArcCreateTimeEx2, ZuvGetFileTime2Fn, a, c, t);
}
BOOL TZuvArchive::SetOwnerWindow(HWND h) { ZUV_WRAP(zsSetOwnerWindow, ZuvSetOwnerWindowFn, h); }
// Takes no arguments and returns BOOL, so it reuses the no-argument BOOL signature.
BOOL TZuvArchive::ClearOwnerWindow() { ZUV_WRAP(zsClearOwnerWindow, ZuvGetBoolFn); }
BOOL TZuvArchive::SetOwnerWindowEx(HWND h, ZUV_ARCHIVERPROC p) {
    ZUV_WRAP(zsSetOwnerWindowEx, ZuvSetOwnerWindowExFn, h, p);
}
BOOL TZuvArchive::KillOwnerWindowEx(HWND h) { ZUV_WRAP(zsKillOwnerWindowEx, ZuvKillOwnerWindowExFn, h); }
int TZuvArchive::ExtractMem(HWND h, const char* c, unsigned char* b, DWORD s, std::int64_t* t, WORD* a, DWORD* w) {
    ZUV_WRAP(zsExtractMem, ZuvExtractMemFn, h, c, b, s, t, a, w);
}
int TZuvArchive::CompressMem(HWND h, const char* c, const unsigned char* b, DWORD s, const std::int64_t* t,
                             const WORD* a, DWORD* w) {
    ZUV_WRAP(zsCompressMem, ZuvCompressMemFn, h, c, b, s, t, a, w);
}
BOOL TZuvArchive::SetEnumMembersProc(ZUV_ENUMMEMBPROC p) { ZUV_WRAP(zsSetEnumMembersProc, ZuvSetEnumMembersProcFn, p); }
BOOL TZuvArchive::ClearEnumMembersProc() { ZUV_WRAP(zsClearEnumMembersProc, ZuvGetBoolFn); }
BOOL TZuvArchive::GetArcFileSizeEx(HARC a, std::uint64_t* s) { ZUV_WRAP(zsGetArcFileSizeEx, ZuvGetInt64Fn, a, s); }
BOOL TZuvArchive::GetArcOriginalSizeEx(HARC a, std::uint64_t* s) {
    ZUV_WRAP(zsGetArcOriginalSizeEx, ZuvGetInt64Fn, a, s);
}
BOOL TZuvArchive::GetArcCompressedSizeEx(HARC a, std::uint64_t* s) {
    ZUV_WRAP(zsGetArcCompressedSizeEx, ZuvGetInt64Fn, a, s);
}
BOOL TZuvArchive::GetOriginalSizeEx(HARC a, std::uint64_t* s) { ZUV_WRAP(zsGetOriginalSizeEx, ZuvGetInt64Fn, a, s); }
BOOL TZuvArchive::GetCompressedSizeEx(HARC a, std::uint64_t* s) {
    ZUV_WRAP(zsGetCompressedSizeEx, ZuvGetInt64Fn, a, s);
}
BOOL TZuvArchive::SetOwnerWindowEx64(HWND h, ZUV_ARCHIVERPROC p, DWORD s) {
    ZUV_WRAP(zsSetOwnerWindowEx64, ZuvSetOwnerWindowEx64Fn, h, p, s);
}
// Shares its signature with KillOwnerWindowEx.
BOOL TZuvArchive::KillOwnerWindowEx64(HWND h) { ZUV_WRAP(zsKillOwnerWindowEx64, ZuvKillOwnerWindowExFn, h); }
BOOL TZuvArchive::SetEnumMembersProc64(ZUV_ENUMMEMBPROC p, DWORD s) {
    ZUV_WRAP(zsSetEnumMembersProc64, ZuvSetEnumMembersProc64Fn, p, s);
}
BOOL TZuvArchive::ClearEnumMembersProc64() { ZUV_WRAP(zsClearEnumMembersProc64, ZuvGetBoolFn); }

// --- the three libraries ---------------------------------------------------------------

TZuvLha::TZuvLha(bool ALoad, bool ARaise, const std::string& libraryDir)
    : TZuvArchive("Unlha", "libplr_unlha32.so", 145, libraryDir) {
    // Runs in the derived constructor body, after the base has stored the prefix, library name and
    // minimum version.
    Construct(ALoad, ARaise);
}

// Unloads here so the library closes while this object's extra entries are still in place.
TZuvLha::~TZuvLha() {
    if (IsLoaded()) Unload();
}

// The extra entries are cleared together with the common slots, so none outlives an unload.
void TZuvLha::ClearEntries() {
    TZuvArchive::ClearEntries();
    fGetSubVersion = fSetLanguageJapanese = fSetLanguageEnglish = nullptr;
}

// These names carry no prefix. Any that are missing stay null.
void TZuvLha::LoadExtras() {
    fGetSubVersion = Resolve("UnlhaGetSubVersion");
    fSetLanguageJapanese = Resolve("SetLanguageJapanese");
    fSetLanguageEnglish = Resolve("SetLanguageEnglish");
}

TZuvArj::TZuvArj(bool ALoad, bool ARaise, const std::string& libraryDir)
    : TZuvArchive("Unarj", "libplr_unarj32j.so", 41, libraryDir) {
    Construct(ALoad, ARaise);
}

TZuvArj::~TZuvArj() {
    if (IsLoaded()) Unload();
}

void TZuvArj::ClearEntries() {
    TZuvArchive::ClearEntries();
    fGetSubVersion = nullptr;
}

void TZuvArj::LoadExtras() { fGetSubVersion = Resolve("UnarjGetSubVersion"); }

// The extra entry is outside the slot table, so it repeats the loaded and present checks itself.
WORD TZuvArj::GetSubVersion() {
    if (!IsLoaded()) throw EZuvArcNoLoaded(DllName());
    if (!fGetSubVersion) throw EZuvArcNoImplement(DllName());
    return reinterpret_cast<ZuvGetSubVersionFn>(fGetSubVersion)();
}

TZuvTar::TZuvTar(bool ALoad, bool ARaise, const std::string& libraryDir)
    : TZuvArchive("Tar", "libplr_tar32.so", 53, libraryDir) {
    Construct(ALoad, ARaise);
}

TZuvTar::~TZuvTar() {
    if (IsLoaded()) Unload();
}

void TZuvTar::ClearEntries() {
    TZuvArchive::ClearEntries();
    fGetArchiveType = nullptr;
}

// Resolved only after the version check has passed, as the other extras are.
void TZuvTar::LoadExtras() { fGetArchiveType = Resolve("TarGetArchiveType"); }

}  // namespace pellora
