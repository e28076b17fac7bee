#pragma once
// TZuvArchive wraps one library of the common archiver interface (LHA, ARJ, TAR): it loads
// the library from the program's library folder, checks its version, resolves the entry
// points by name and offers one method per entry point. TZuvLha, TZuvArj and TZuvTar bind
// it to the three libraries.
#include <string>

#include "ZuvArcApi.h"
#include "ZuvArcErrors.h"

namespace pellora {

// Entry-point slots, in resolve order; the name of each is the prefix + its suffix.
enum TZuvSlot : int {
    zsCommand,
    zsGetVersion,
    zsGetRunning,
    zsCheckArchive,
    zsOpenArchive,
    zsCloseArchive,
    zsFindFirst,
    zsFindNext,
    zsGetFileName,
    zsGetMethod,
    zsGetOriginalSize,
    zsGetCompressedSize,
    zsGetRatio,
    zsGetDate,
    zsGetTime,
    zsGetCRC,
    zsGetAttribute,
    zsGetOSType,
    zsGetWriteTime,
    zsGetCreateTime,
    zsGetAccessTime,
    zsGetWriteTimeEx,
    zsGetCreateTimeEx,
    zsGetAccessTimeEx,
    zsGetFileCount,
    zsQueryFunctionList,
    zsConfigDialog,
    zsGetCursorMode,
    zsSetCursorMode,
    zsGetCursorInterval,
    zsSetCursorInterval,
    zsGetArcFileName,
    zsGetArcFileSize,
    zsGetArcOriginalSize,
    zsGetArcCompressedSize,
    zsGetArcRatio,
    zsGetArcDate,
    zsGetArcTime,
    zsGetArcOSType,
    zsIsSFXFile,
    zsGetArcWriteTimeEx,
    zsGetArcCreateTimeEx,
    zsGetArcAccessTimeEx,
    zsGetArcCreateTimeEx2,
    zsSetOwnerWindow,
    zsClearOwnerWindow,
    zsSetOwnerWindowEx,
    zsKillOwnerWindowEx,
    zsExtractMem,
    zsCompressMem,
    zsSetEnumMembersProc,
    zsClearEnumMembersProc,
    zsGetArcFileSizeEx,
    zsGetArcOriginalSizeEx,
    zsGetArcCompressedSizeEx,
    zsGetOriginalSizeEx,
    zsGetCompressedSizeEx,
    zsSetOwnerWindowEx64,
    zsKillOwnerWindowEx64,
    zsSetEnumMembersProc64,
    zsClearEnumMembersProc64,
    zsSlotCount
};

// The suffix of each slot (empty for the command entry, which is the bare prefix).
extern const char* const ZuvSlotSuffixes[zsSlotCount];

// The folder the program's libraries live in: <folder of the program>/../lib/pellora.
std::string ZuvDefaultLibraryDir();

class TZuvArchive {
public:
    // Only the three bound classes may be made; the base class itself refuses.
    TZuvArchive(bool ALoad, bool ARaise);
    virtual ~TZuvArchive();
    TZuvArchive(const TZuvArchive&) = delete;
    TZuvArchive& operator=(const TZuvArchive&) = delete;

    const std::string& Prefix() const { return fPrefix; }
    const std::string& DllName() const { return fDllName; }
    WORD MinVersion() const { return fMinVersion; }
    const std::string& LibraryDir() const { return fLibraryDir; }

    bool IsLoaded() const { return fHandle != nullptr; }
    virtual bool Load(bool ARaise);
    virtual bool Unload();
    virtual void CheckEntry(TZuvSlot slot) const;
    virtual bool IsVersionSupported();

    // One wrapper per entry point; each fails with EZuvArcNoLoaded / EZuvArcNoImplement.
    int Command(HWND hwnd, const char* cmdLine, char* output, DWORD size);
    WORD GetVersion();
    BOOL GetRunning();
    BOOL CheckArchive(const char* fileName, int mode);
    HARC OpenArchive(HWND hwnd, const char* fileName, DWORD mode);
    int CloseArchive(HARC harc);
    int FindFirst(HARC harc, const char* wildName, INDIVIDUALINFO* info);
    int FindNext(HARC harc, INDIVIDUALINFO* info);
    int GetFileName(HARC harc, char* buffer, int size);
    int GetMethod(HARC harc, char* buffer, int size);
    DWORD GetOriginalSize(HARC harc);
    DWORD GetCompressedSize(HARC harc);
    WORD GetRatio(HARC harc);
    WORD GetDate(HARC harc);
    WORD GetTime(HARC harc);
    DWORD GetCRC(HARC harc);
    int GetAttribute(HARC harc);
    unsigned GetOSType(HARC harc);
    DWORD GetWriteTime(HARC harc);
    DWORD GetCreateTime(HARC harc);
    DWORD GetAccessTime(HARC harc);
    BOOL GetWriteTimeEx(HARC harc, ZUV_FILETIME* time);
    BOOL GetCreateTimeEx(HARC harc, ZUV_FILETIME* time);
    BOOL GetAccessTimeEx(HARC harc, ZUV_FILETIME* time);
    int GetFileCount(const char* arcFile);
    BOOL QueryFunctionList(int function);
    BOOL ConfigDialog(HWND hwnd, char* options, int mode);
    BOOL GetCursorMode();
    BOOL SetCursorMode(BOOL mode);
    WORD GetCursorInterval();
    BOOL SetCursorInterval(WORD interval);
    int GetArcFileName(HARC harc, char* buffer, int size);
    DWORD GetArcFileSize(HARC harc);
    DWORD GetArcOriginalSize(HARC harc);
    DWORD GetArcCompressedSize(HARC harc);
    WORD GetArcRatio(HARC harc);
    WORD GetArcDate(HARC harc);
    WORD GetArcTime(HARC harc);
    unsigned GetArcOSType(HARC harc);
    int IsSFXFile(HARC harc);
    BOOL GetArcWriteTimeEx(HARC harc, ZUV_FILETIME* time);
    BOOL GetArcCreateTimeEx(HARC harc, ZUV_FILETIME* time);
    BOOL GetArcAccessTimeEx(HARC harc, ZUV_FILETIME* time);
    BOOL GetArcCreateTimeEx2(HARC harc, ZUV_FILETIME* create, ZUV_FILETIME* access);
    BOOL SetOwnerWindow(HWND hwnd);
    BOOL ClearOwnerWindow();
    BOOL SetOwnerWindowEx(HWND hwnd, ZUV_ARCHIVERPROC proc);
    BOOL KillOwnerWindowEx(HWND hwnd);
    int ExtractMem(HWND hwnd, const char* cmdLine, unsigned char* buffer, DWORD size, std::int64_t* time, WORD* attr,
                   DWORD* written);
    int CompressMem(HWND hwnd, const char* cmdLine, const unsigned char* buffer, DWORD size, const std::int64_t* time,
                    const WORD* attr, DWORD* written);
    BOOL SetEnumMembersProc(ZUV_ENUMMEMBPROC proc);
    BOOL ClearEnumMembersProc();
    BOOL GetArcFileSizeEx(HARC harc, std::uint64_t* size);
    BOOL GetArcOriginalSizeEx(HARC harc, std::uint64_t* size);
    BOOL GetArcCompressedSizeEx(HARC harc, std::uint64_t* size);
    BOOL GetOriginalSizeEx(HARC harc, std::uint64_t* size);
    BOOL GetCompressedSizeEx(HARC harc, std::uint64_t* size);
    BOOL SetOwnerWindowEx64(HWND hwnd, ZUV_ARCHIVERPROC proc, DWORD structSize);
    BOOL KillOwnerWindowEx64(HWND hwnd);
    BOOL SetEnumMembersProc64(ZUV_ENUMMEMBPROC proc, DWORD structSize);
    BOOL ClearEnumMembersProc64();

protected:
    TZuvArchive(const std::string& prefix, const std::string& dllName, WORD minVersion, const std::string& libraryDir);
    // Empties the handle and every slot; subclasses also empty their extra slots.
    virtual void ClearEntries();
    // Subclasses resolve their optional extra entry points here.
    virtual void LoadExtras() {}
    void* Resolve(const std::string& name) const;
    void Construct(bool ALoad, bool ARaise);

    void* fHandle = nullptr;
    void* fEntries[zsSlotCount] = {};

private:
    template <typename Fn>
    Fn Entry(TZuvSlot slot) const {
        CheckEntry(slot);
        return reinterpret_cast<Fn>(fEntries[slot]);
    }

    std::string fPrefix;
    std::string fDllName;
    WORD fMinVersion = 0;
    std::string fLibraryDir;
};

// libraryDir empty: the program's own library folder.
class TZuvLha : public TZuvArchive {
public:
    TZuvLha(bool ALoad, bool ARaise, const std::string& libraryDir = std::string());
    ~TZuvLha() override;

protected:
    void ClearEntries() override;
    void LoadExtras() override;

private:
    void* fGetSubVersion = nullptr;
    void* fSetLanguageJapanese = nullptr;
    void* fSetLanguageEnglish = nullptr;
};

class TZuvArj : public TZuvArchive {
public:
    TZuvArj(bool ALoad, bool ARaise, const std::string& libraryDir = std::string());
    ~TZuvArj() override;
    WORD GetSubVersion();

protected:
    void ClearEntries() override;
    void LoadExtras() override;

private:
    void* fGetSubVersion = nullptr;
};

class TZuvTar : public TZuvArchive {
public:
    TZuvTar(bool ALoad, bool ARaise, const std::string& libraryDir = std::string());
    ~TZuvTar() override;

protected:
    void ClearEntries() override;
    void LoadExtras() override;

private:
    void* fGetArchiveType = nullptr;
};

}  // namespace pellora
