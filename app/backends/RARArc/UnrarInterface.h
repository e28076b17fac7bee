#pragma once
// The RAR makers' published library interface (records, constants, entry points) as the
// Linux library exports it. Written from the published description; both TRAR and
// Pellora's own library (libplr_unrar.so) use this one header so the layouts cannot drift.
// On Linux the calling convention is the platform's normal C one and wchar_t is 4 bytes.

#include <cwchar>

extern "C" {

typedef void* RARHANDLE;
typedef long RARLPARAM;

// Error codes.
enum {
    ERAR_SUCCESS = 0,
    ERAR_END_ARCHIVE = 10,
    ERAR_NO_MEMORY = 11,
    ERAR_BAD_DATA = 12,
    ERAR_BAD_ARCHIVE = 13,
    ERAR_UNKNOWN_FORMAT = 14,
    ERAR_EOPEN = 15,
    ERAR_ECREATE = 16,
    ERAR_ECLOSE = 17,
    ERAR_EREAD = 18,
    ERAR_EWRITE = 19,
    ERAR_SMALL_BUF = 20,
    ERAR_UNKNOWN = 21,
    ERAR_MISSING_PASSWORD = 22,
    ERAR_EREFERENCE = 23,
    ERAR_BAD_PASSWORD = 24,
    ERAR_LARGE_DICT = 25,  // the entry's dictionary is larger than the library unpacks
};

// Open modes.
enum { RAR_OM_LIST = 0, RAR_OM_EXTRACT = 1, RAR_OM_LIST_INCSPLIT = 2 };

// Operations of RARProcessFile.
enum { RAR_SKIP = 0, RAR_TEST = 1, RAR_EXTRACT = 2 };

// Modes of the volume callback.
enum { RAR_VOL_ASK = 0, RAR_VOL_NOTIFY = 1 };

// Host systems in the header record.
enum { RAR_HOST_MSDOS = 0, RAR_HOST_OS2 = 1, RAR_HOST_WIN32 = 2, RAR_HOST_UNIX = 3 };

// Archive flags of the open record.
enum {
    ROADF_VOLUME = 0x0001,
    ROADF_COMMENT = 0x0002,
    ROADF_LOCK = 0x0004,
    ROADF_SOLID = 0x0008,
    ROADF_NEWNUMBERING = 0x0010,
    ROADF_SIGNED = 0x0020,
    ROADF_RECOVERY = 0x0040,
    ROADF_ENCHEADERS = 0x0080,
    ROADF_FIRSTVOLUME = 0x0100,
};

// Entry flags of the header record.
enum {
    RHDF_SPLITBEFORE = 0x01,
    RHDF_SPLITAFTER = 0x02,
    RHDF_ENCRYPTED = 0x04,
    RHDF_SOLID = 0x10,
    RHDF_DIRECTORY = 0x20,
};

typedef int (*UNRARCALLBACK)(unsigned int msg, RARLPARAM UserData, RARLPARAM P1, RARLPARAM P2);
typedef int (*CHANGEVOLPROC)(char* ArcName, int Mode);
typedef int (*PROCESSDATAPROC)(unsigned char* Addr, int Size);

struct RARHeaderData {
    char ArcName[260];
    char FileName[260];
    unsigned int Flags;
    unsigned int PackSize;
    unsigned int UnpSize;
    unsigned int HostOS;
    unsigned int FileCRC;
    unsigned int FileTime;
    unsigned int UnpVer;
    unsigned int Method;
    unsigned int FileAttr;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
};

struct RARHeaderDataEx {
    char ArcName[1024];
    wchar_t ArcNameW[1024];
    char FileName[1024];
    wchar_t FileNameW[1024];
    unsigned int Flags;
    unsigned int PackSize;
    unsigned int PackSizeHigh;
    unsigned int UnpSize;
    unsigned int UnpSizeHigh;
    unsigned int HostOS;
    unsigned int FileCRC;
    unsigned int FileTime;
    unsigned int UnpVer;
    unsigned int Method;
    unsigned int FileAttr;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
    unsigned int DictSize;
    unsigned int HashType;
    char Hash[32];
    unsigned int RedirType;
    wchar_t* RedirName;
    unsigned int RedirNameSize;
    unsigned int DirTarget;
    unsigned int MtimeLow;
    unsigned int MtimeHigh;
    unsigned int CtimeLow;
    unsigned int CtimeHigh;
    unsigned int AtimeLow;
    unsigned int AtimeHigh;
    unsigned int Reserved[988];
};

struct RAROpenArchiveData {
    char* ArcName;
    unsigned int OpenMode;
    unsigned int OpenResult;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
};

struct RAROpenArchiveDataEx {
    char* ArcName;
    wchar_t* ArcNameW;
    unsigned int OpenMode;
    unsigned int OpenResult;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
    unsigned int Flags;
    UNRARCALLBACK Callback;
    RARLPARAM UserData;
    unsigned int OpFlags;
    wchar_t* CmtBufW;
    unsigned int Reserved[25];
};

// Entry-point types, as resolved by name at run time.
typedef RARHANDLE (*RAROpenArchiveFn)(RAROpenArchiveData*);
typedef RARHANDLE (*RAROpenArchiveExFn)(RAROpenArchiveDataEx*);
typedef int (*RARCloseArchiveFn)(RARHANDLE);
typedef int (*RARReadHeaderFn)(RARHANDLE, RARHeaderData*);
typedef int (*RARReadHeaderExFn)(RARHANDLE, RARHeaderDataEx*);
typedef int (*RARProcessFileFn)(RARHANDLE, int, char*, char*);
typedef void (*RARSetChangeVolProcFn)(RARHANDLE, CHANGEVOLPROC);
typedef void (*RARSetProcessDataProcFn)(RARHANDLE, PROCESSDATAPROC);
typedef void (*RARSetPasswordFn)(RARHANDLE, char*);

}  // extern "C"
