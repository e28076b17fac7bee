#pragma once
// The body of every exported function of Pellora's common-archiver libraries; each library
// binds it to its prefix and its format with ZUV_EXPORTS.
#include <string>

#include "ZuvArcApi.h"
#include "ZuvCommand.h"
#include "ZuvFormat.h"

namespace zuv {

// Archive-changing verbs (a, m, f, u, d); returns an error code and appends to `output`.
using ModifyFunction = int (*)(const Command& command, std::string& output);

struct Library {
    Format& format;
    ModifyFunction modify;  // null: the library only reads
    WORD version;
};

int LibCommand(Library& lib, const char* cmdLine, char* output, DWORD size);
BOOL LibGetRunning();
BOOL LibCheckArchive(Library& lib, const char* fileName);
HARC LibOpenArchive(Library& lib, const char* fileName);
int LibCloseArchive(HARC harc);
int LibFindFirst(HARC harc, const char* wildName, INDIVIDUALINFO* info);
int LibFindNext(HARC harc, INDIVIDUALINFO* info);
int LibGetFileName(HARC harc, char* buffer, int size);
int LibGetMethod(HARC harc, char* buffer, int size);
int LibGetArcFileName(HARC harc, char* buffer, int size);
// Field of the entry found last (or of the archive): -1 when the handle is not open.
long long LibEntryField(HARC harc, char field);
int LibGetFileCount(Library& lib, const char* fileName);
// The caller's progress procedure: asked before each entry of an extraction or test; FALSE
// cancels the run.
BOOL LibSetOwnerWindowEx(HWND window, ZUV_ARCHIVERPROC proc);
BOOL LibKillOwnerWindowEx(HWND window);
// The same as a 64-bit value for the "...Ex" calls; false when there is none.
BOOL LibEntryField64(HARC harc, char field, std::uint64_t* value);

// Runs one parsed command of the reading verbs x, e, t; appends its report to `output`.
int RunReadCommand(Library& lib, const Command& command, std::string& output);

// Fills the entry record from an entry.
void FillRecord(const Entry& entry, INDIVIDUALINFO* info);

}  // namespace zuv

#define ZUV_EXPORT extern "C" __attribute__((visibility("default")))

// Exports the entry points Pellora calls; every other name of the interface is absent.
#define ZUV_EXPORTS(P, LIB)                                                                                       \
    ZUV_EXPORT int P(HWND, const char* c, char* o, DWORD s) { return zuv::LibCommand(LIB, c, o, s); }             \
    ZUV_EXPORT WORD P##GetVersion() { return (LIB).version; }                                                     \
    ZUV_EXPORT BOOL P##GetRunning() { return zuv::LibGetRunning(); }                                              \
    ZUV_EXPORT BOOL P##CheckArchive(const char* f, int) { return zuv::LibCheckArchive(LIB, f); }                  \
    ZUV_EXPORT HARC P##OpenArchive(HWND, const char* f, DWORD) { return zuv::LibOpenArchive(LIB, f); }            \
    ZUV_EXPORT int P##CloseArchive(HARC h) { return zuv::LibCloseArchive(h); }                                    \
    ZUV_EXPORT int P##FindFirst(HARC h, const char* w, INDIVIDUALINFO* i) { return zuv::LibFindFirst(h, w, i); }  \
    ZUV_EXPORT int P##FindNext(HARC h, INDIVIDUALINFO* i) { return zuv::LibFindNext(h, i); }                      \
    ZUV_EXPORT int P##GetFileName(HARC h, char* b, int s) { return zuv::LibGetFileName(h, b, s); }                \
    ZUV_EXPORT int P##GetMethod(HARC h, char* b, int s) { return zuv::LibGetMethod(h, b, s); }                    \
    ZUV_EXPORT int P##GetArcFileName(HARC h, char* b, int s) { return zuv::LibGetArcFileName(h, b, s); }          \
    ZUV_EXPORT DWORD P##GetOriginalSize(HARC h) { return static_cast<DWORD>(zuv::LibEntryField(h, 's')); }        \
    ZUV_EXPORT DWORD P##GetCompressedSize(HARC h) { return static_cast<DWORD>(zuv::LibEntryField(h, 'p')); }      \
    ZUV_EXPORT WORD P##GetRatio(HARC h) { return static_cast<WORD>(zuv::LibEntryField(h, 'r')); }                 \
    ZUV_EXPORT WORD P##GetDate(HARC h) { return static_cast<WORD>(zuv::LibEntryField(h, 'd')); }                  \
    ZUV_EXPORT WORD P##GetTime(HARC h) { return static_cast<WORD>(zuv::LibEntryField(h, 't')); }                  \
    ZUV_EXPORT DWORD P##GetCRC(HARC h) { return static_cast<DWORD>(zuv::LibEntryField(h, 'c')); }                 \
    ZUV_EXPORT unsigned P##GetOSType(HARC h) { return static_cast<unsigned>(zuv::LibEntryField(h, 'o')); }        \
    ZUV_EXPORT DWORD P##GetWriteTime(HARC h) { return static_cast<DWORD>(zuv::LibEntryField(h, 'w')); }           \
    ZUV_EXPORT DWORD P##GetArcFileSize(HARC h) { return static_cast<DWORD>(zuv::LibEntryField(h, 'F')); }         \
    ZUV_EXPORT DWORD P##GetArcOriginalSize(HARC h) { return static_cast<DWORD>(zuv::LibEntryField(h, 'S')); }     \
    ZUV_EXPORT DWORD P##GetArcCompressedSize(HARC h) { return static_cast<DWORD>(zuv::LibEntryField(h, 'P')); }   \
    ZUV_EXPORT WORD P##GetArcRatio(HARC h) { return static_cast<WORD>(zuv::LibEntryField(h, 'R')); }              \
    ZUV_EXPORT int P##GetFileCount(const char* f) { return zuv::LibGetFileCount(LIB, f); }                        \
    ZUV_EXPORT BOOL P##SetOwnerWindowEx(HWND w, ZUV_ARCHIVERPROC p) { return zuv::LibSetOwnerWindowEx(w, p); }    \
    ZUV_EXPORT BOOL P##KillOwnerWindowEx(HWND w) { return zuv::LibKillOwnerWindowEx(w); }                         \
    ZUV_EXPORT BOOL P##GetOriginalSizeEx(HARC h, std::uint64_t* v) { return zuv::LibEntryField64(h, 's', v); }    \
    ZUV_EXPORT BOOL P##GetCompressedSizeEx(HARC h, std::uint64_t* v) { return zuv::LibEntryField64(h, 'p', v); }  \
    ZUV_EXPORT BOOL P##GetArcFileSizeEx(HARC h, std::uint64_t* v) { return zuv::LibEntryField64(h, 'F', v); }     \
    ZUV_EXPORT BOOL P##GetArcOriginalSizeEx(HARC h, std::uint64_t* v) { return zuv::LibEntryField64(h, 'S', v); } \
    ZUV_EXPORT BOOL P##GetArcCompressedSizeEx(HARC h, std::uint64_t* v) { return zuv::LibEntryField64(h, 'P', v); }
