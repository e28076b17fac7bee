#pragma once
// The common archiver library interface: the types and entry-point signatures that the
// LHA, ARJ and TAR libraries export under their prefix ("Unlha" + "OpenArchive" ...).
// Shared by the adapter that loads such a library and by Pellora's own libraries.
#include <cstddef>
#include <cstdint>

extern "C" {

typedef void* HWND;
typedef void* HARC;
typedef std::uint32_t DWORD;
typedef std::uint16_t WORD;
typedef std::int32_t BOOL;

struct ZUV_FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// The entry record that FindFirst and FindNext fill: 558 bytes, little-endian.
#pragma pack(push, 1)
struct INDIVIDUALINFO {
    DWORD dwOriginalSize;    // 0
    DWORD dwCompressedSize;  // 4
    DWORD dwCRC;             // 8
    DWORD uFlag;             // 12
    DWORD uOSType;           // 16
    WORD wRatio;             // 20, tenths of a percent
    WORD wDate;              // 22, DOS date
    WORD wTime;              // 24, DOS time
    char szFileName[513];    // 26
    char dummy1[3];          // 539
    char szAttribute[8];     // 542
    char szMode[8];          // 550, method text
};
#pragma pack(pop)
static_assert(sizeof(INDIVIDUALINFO) == 558, "entry record is 558 bytes");
static_assert(offsetof(INDIVIDUALINFO, szFileName) == 26);
static_assert(offsetof(INDIVIDUALINFO, szAttribute) == 542);
static_assert(offsetof(INDIVIDUALINFO, szMode) == 550);

// Error codes of the interface (results of the command entry and of the calls).
enum : int {
    ZUV_ERROR_DISK_SPACE = 0x8005,
    ZUV_ERROR_UNKNOWN_TYPE = 0x8008,
    ZUV_ERROR_METHOD = 0x8009,
    ZUV_ERROR_PASSWORD_FILE = 0x800A,
    ZUV_ERROR_FILE_CRC = 0x800C,
    ZUV_ERROR_FILE_OPEN = 0x800D,
    ZUV_ERROR_NOT_EXIST = 0x800F,
    ZUV_ERROR_MAKEDIRECTORY = 0x8012,
    ZUV_ERROR_CANNOT_WRITE = 0x8013,
    ZUV_ERROR_HEADER_CRC = 0x8016,
    ZUV_ERROR_HEADER_BROKEN = 0x8017,
    ZUV_ERROR_ARC_FILE_OPEN = 0x8018,
    ZUV_ERROR_NOT_ARC_FILE = 0x8019,
    ZUV_ERROR_CANNOT_READ = 0x801A,
    ZUV_ERROR_COMMAND_NAME = 0x801C,
    ZUV_ERROR_ALREADY_RUNNING = 0x801F,
    ZUV_ERROR_USER_CANCEL = 0x8020,
    ZUV_ERROR_HARC_ISNOT_OPENED = 0x8021,
    ZUV_ERROR_NOT_SEARCH_MODE = 0x8022,
    ZUV_ERROR_NOT_SUPPORT = 0x8023,
    ZUV_ERROR_TMP_OPEN = 0x8025,
    ZUV_ERROR_NOT_FIND_ARC_FILE = 0x8029,
    ZUV_ERROR_NOT_FILENAME = 0x802B,
    ZUV_ERROR_BROKEN_DATA = 0x8048,
};

typedef BOOL (*ZUV_ARCHIVERPROC)(HWND, unsigned, unsigned, void*);
// The state the progress procedure is called with before each entry.
constexpr unsigned kArchiverProcNextEntry = 0;
// The state it is called with between the data blocks of an entry being tested, so that a
// long entry can be stopped too.
constexpr unsigned kArchiverProcInProgress = 1;
typedef BOOL (*ZUV_ENUMMEMBPROC)(void*);

// Entry-point signatures, in the order the adapter resolves them.
typedef int (*ZuvCommandFn)(HWND, const char*, char*, DWORD);
typedef WORD (*ZuvGetVersionFn)();
typedef BOOL (*ZuvGetRunningFn)();
typedef BOOL (*ZuvCheckArchiveFn)(const char*, int);
typedef HARC (*ZuvOpenArchiveFn)(HWND, const char*, DWORD);
typedef int (*ZuvCloseArchiveFn)(HARC);
typedef int (*ZuvFindFirstFn)(HARC, const char*, INDIVIDUALINFO*);
typedef int (*ZuvFindNextFn)(HARC, INDIVIDUALINFO*);
typedef int (*ZuvGetTextFn)(HARC, char*, int);  // GetFileName, GetMethod, GetArcFileName
typedef DWORD (*ZuvGetDwordFn)(HARC);           // sizes, CRC, write time, arc sizes
typedef WORD (*ZuvGetWordFn)(HARC);             // ratio, date, time
typedef int (*ZuvGetIntFn)(HARC);               // attribute, IsSFXFile
typedef unsigned (*ZuvGetUintFn)(HARC);         // OS type
typedef BOOL (*ZuvGetFileTimeFn)(HARC, ZUV_FILETIME*);
typedef BOOL (*ZuvGetFileTime2Fn)(HARC, ZUV_FILETIME*, ZUV_FILETIME*);
typedef int (*ZuvGetFileCountFn)(const char*);
typedef BOOL (*ZuvQueryFunctionListFn)(int);
typedef BOOL (*ZuvConfigDialogFn)(HWND, char*, int);
typedef BOOL (*ZuvGetBoolFn)();
typedef BOOL (*ZuvSetBoolFn)(BOOL);
typedef WORD (*ZuvGetCursorIntervalFn)();
typedef BOOL (*ZuvSetCursorIntervalFn)(WORD);
typedef BOOL (*ZuvSetOwnerWindowFn)(HWND);
typedef BOOL (*ZuvSetOwnerWindowExFn)(HWND, ZUV_ARCHIVERPROC);
typedef BOOL (*ZuvKillOwnerWindowExFn)(HWND);
typedef int (*ZuvExtractMemFn)(HWND, const char*, unsigned char*, DWORD, std::int64_t*, WORD*, DWORD*);
typedef int (*ZuvCompressMemFn)(HWND, const char*, const unsigned char*, DWORD, const std::int64_t*, const WORD*,
                                DWORD*);
typedef BOOL (*ZuvSetEnumMembersProcFn)(ZUV_ENUMMEMBPROC);
typedef BOOL (*ZuvGetInt64Fn)(HARC, std::uint64_t*);
typedef BOOL (*ZuvSetOwnerWindowEx64Fn)(HWND, ZUV_ARCHIVERPROC, DWORD);
typedef BOOL (*ZuvSetEnumMembersProc64Fn)(ZUV_ENUMMEMBPROC, DWORD);
typedef WORD (*ZuvGetSubVersionFn)();

}  // extern "C"
