// The published decompression interface of the ACE library (UnAceV2): records,
// callback structures, message codes, reply values and the five entry points.
// Pellora's own libplr_unace.so implements it; the UnAceV2 adapter loads it by name.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Structure types of a callback record.
#define ACE_CALLBACK_TYPE_GLOBAL 0
#define ACE_CALLBACK_TYPE_ARCHIVE 1
#define ACE_CALLBACK_TYPE_ARCHIVEDFILE 2
#define ACE_CALLBACK_TYPE_REALFILE 3
#define ACE_CALLBACK_TYPE_SPACE 4
#define ACE_CALLBACK_TYPE_SFXFILE 5
#define ACE_CALLBACK_TYPE_COPY 6
#define ACE_CALLBACK_TYPE_PROGRESS 7
#define ACE_CALLBACK_TYPE_CRCCHECK 8

// Operations reported in a callback record.
#define ACE_CALLBACK_OPERATION_LIST 0
#define ACE_CALLBACK_OPERATION_TEST 1
#define ACE_CALLBACK_OPERATION_ANALYZE 2
#define ACE_CALLBACK_OPERATION_EXTRACT 3

// Reply values of every callback.
#define ACE_CALLBACK_RETURN_OK 0
#define ACE_CALLBACK_RETURN_NO 1
#define ACE_CALLBACK_RETURN_CANCEL 2

// Error codes (error callback).
#define ACE_CALLBACK_ERROR_MEMORY 512
#define ACE_CALLBACK_ERROR_UNCSPACE 518
#define ACE_CALLBACK_ERROR_AV 546
#define ACE_CALLBACK_ERROR_OPENARCHIVEREAD 550
#define ACE_CALLBACK_ERROR_READARCHIVE 552
#define ACE_CALLBACK_ERROR_ARCHIVEBROKEN 556
#define ACE_CALLBACK_ERROR_NOFILES 558
#define ACE_CALLBACK_ERROR_ISNOTANARCHIVE 559
#define ACE_CALLBACK_ERROR_HIGHERVERSION 561
#define ACE_CALLBACK_ERROR_EXTRACTNAME 576
#define ACE_CALLBACK_ERROR_WRITE 580
#define ACE_CALLBACK_ERROR_OPENWRITE 582
#define ACE_CALLBACK_ERROR_METHOD 586
#define ACE_CALLBACK_ERROR_EXTRACTSPACE 587
#define ACE_CALLBACK_ERROR_CREATION 588

// Request codes (request callback).
#define ACE_CALLBACK_REQUEST_CHANGEVOLUME 801
#define ACE_CALLBACK_REQUEST_OVERWRITE 832
#define ACE_CALLBACK_REQUEST_PASSWORD 835
#define ACE_CALLBACK_REQUEST_OVERWRITESYSFILE 836

// State codes (state callback).
#define ACE_CALLBACK_STATE_STARTARCHIVE 1024
#define ACE_CALLBACK_STATE_STARTFILE 1040
#define ACE_CALLBACK_STATE_ENDNOCRCCHECK 1041
#define ACE_CALLBACK_STATE_PROGRESS 1056
#define ACE_CALLBACK_STATE_ENDCRCCHECK 1072

// Result codes of the operations.
#define ACE_ERROR_NOERROR 0
#define ACE_ERROR_MEM 1
#define ACE_ERROR_FILES 2
#define ACE_ERROR_FOUND 3
#define ACE_ERROR_FULL 4
#define ACE_ERROR_OPEN 5
#define ACE_ERROR_READ 6
#define ACE_ERROR_WRITE 7
#define ACE_ERROR_CLINE 8
#define ACE_ERROR_CRC 9
#define ACE_ERROR_OTHER 10
#define ACE_ERROR_EXISTS 11
#define ACE_ERROR_PARAM 128
#define ACE_ERROR_USER 255

// Archive flags (main header) and archived-file flags.
#define ACE_ARCHIVE_FLAG_COMMENT 0x0002
// The archive and file flag sets share some bit values (0x0002 for a comment, 0x8000 for solid)
// but are tested against different Flags fields.
#define ACE_ARCHIVE_FLAG_SFX 0x0200
#define ACE_ARCHIVE_FLAG_MULTIVOLUME 0x0800
#define ACE_ARCHIVE_FLAG_AV 0x1000
#define ACE_ARCHIVE_FLAG_RECOVERYREC 0x2000
#define ACE_ARCHIVE_FLAG_LOCKED 0x4000
#define ACE_ARCHIVE_FLAG_SOLID 0x8000
#define ACE_FILE_FLAG_COMMENT 0x0002
#define ACE_FILE_FLAG_CONTINUEDPREV 0x1000
#define ACE_FILE_FLAG_CONTINUEDNEXT 0x2000
#define ACE_FILE_FLAG_PASSWORD 0x4000
#define ACE_FILE_FLAG_SOLID 0x8000

// Declared ahead because every callback record points to the global data, while the global data
// holds callback procedures that take those records; the full definition follows the union.
typedef struct sACEGlobalDataStruc tACEGlobalDataStruc, *pACEGlobalDataStruc;

// Describes one archive volume and is reached through the ArchiveData pointers of the callback
// records and of tACEReadArchiveDataStruc.
typedef struct sACEArchiveDataStruc {
    char* ArchiveName;  // current volume
    // Each ACE_ARCHIVE_FLAG_* value is a single bit, so test with &; for example, Flags &
    // ACE_ARCHIVE_FLAG_SOLID is nonzero for a solid archive.
    uint32_t Flags;     // ACE_ARCHIVE_FLAG_*
    uint32_t Host;
    uint32_t TimeCreated;  // DOS date and time
    uint32_t VersionCreated;
    uint32_t VersionExtract;
    char* AV;  // AV signature text, "" when none
    // The reserved words give every structure a fixed size, so both sides of the C interface must
    // be built from this same layout.
    uint32_t Reserved[64];
} tACEArchiveDataStruc, *pACEArchiveDataStruc;

typedef struct sACEFileDataStruc {
    char* SourceFileName;       // stored name
    char* DestinationFileName;  // path on disk (extract), else ""
    uint32_t Flags;             // ACE_FILE_FLAG_*
    uint32_t CRC32;
    uint32_t Method;
    uint32_t Dictionary;
    // Sizes are 64-bit, so entries larger than 4 GiB fit.
    uint64_t CompressedSize;
    uint64_t Size;
    // The DOS date packs year−1980 in bits 9–15, the month in bits 5–8 and the day in bits 0–4.
    // The time packs hours in bits 11–15, minutes in bits 5–10 and seconds/2 in bits 0–4, so
    // 12:30:10 is 0x63C5.
    uint32_t Time;  // DOS date (high 16 bits) and time (low 16 bits)
    uint32_t Attributes;
    uint32_t Reserved[64];
} tACEFileDataStruc, *pACEFileDataStruc;

typedef struct sACEProgressDataStruc {
    uint64_t TotalProcessedSize;
    uint64_t TotalSize;
    uint64_t FileProcessedSize;
    uint64_t FileSize;
    uint32_t Reserved[16];
} tACEProgressDataStruc, *pACEProgressDataStruc;

// Every callback record begins with the same four fields, so StructureType and Code can be read
// through any union member before the right member is chosen.
typedef struct sACECallbackGlobalStruc {
    uint32_t StructureType;
    uint32_t Code;
    uint32_t Operation;
    pACEGlobalDataStruc GlobalData;
} tACECallbackGlobalStruc, *pACECallbackGlobalStruc;

typedef struct sACECallbackArchiveStruc {
    uint32_t StructureType;
    uint32_t Code;
    uint32_t Operation;
    pACEGlobalDataStruc GlobalData;
    pACEArchiveDataStruc ArchiveData;
} tACECallbackArchiveStruc, *pACECallbackArchiveStruc;

typedef struct sACECallbackArchivedFileStruc {
    uint32_t StructureType;
    uint32_t Code;
    uint32_t Operation;
    pACEGlobalDataStruc GlobalData;
    pACEArchiveDataStruc ArchiveData;
    pACEFileDataStruc FileData;
} tACECallbackArchivedFileStruc, *pACECallbackArchivedFileStruc;

typedef struct sACECallbackRealFileStruc {
    uint32_t StructureType;
    uint32_t Code;
    uint32_t Operation;
    pACEGlobalDataStruc GlobalData;
    pACEArchiveDataStruc ArchiveData;
    char* FileName;
} tACECallbackRealFileStruc, *pACECallbackRealFileStruc;

typedef struct sACECallbackSpaceStruc {
    uint32_t StructureType;
    uint32_t Code;
    uint32_t Operation;
    pACEGlobalDataStruc GlobalData;
    pACEArchiveDataStruc ArchiveData;
    char* Directory;
    uint64_t ArchivedSize;
} tACECallbackSpaceStruc, *pACECallbackSpaceStruc;

typedef struct sACECallbackSFXFileStruc {
    uint32_t StructureType;
    uint32_t Code;
    uint32_t Operation;
    pACEGlobalDataStruc GlobalData;
    pACEArchiveDataStruc ArchiveData;
    char* SFXFileName;
} tACECallbackSFXFileStruc, *pACECallbackSFXFileStruc;

typedef struct sACECallbackProgressStruc {
    uint32_t StructureType;
    uint32_t Code;
    uint32_t Operation;
    pACEGlobalDataStruc GlobalData;
    pACEArchiveDataStruc ArchiveData;
    pACEFileDataStruc FileData;
    pACEProgressDataStruc ProgressData;
} tACECallbackProgressStruc, *pACECallbackProgressStruc;

typedef struct sACECallbackCRCCheckStruc {
    uint32_t StructureType;
    uint32_t Code;
    uint32_t Operation;
    pACEGlobalDataStruc GlobalData;
    pACEArchiveDataStruc ArchiveData;
    pACEFileDataStruc FileData;
    int32_t CRCOk;
} tACECallbackCRCCheckStruc, *pACECallbackCRCCheckStruc;

// One record per callback; StructureType tells which member is meant.
typedef union uACECallbackStruc {
    tACECallbackGlobalStruc Global;
    tACECallbackArchiveStruc Archive;
    tACECallbackArchivedFileStruc ArchivedFile;
    tACECallbackRealFileStruc RealFile;
    tACECallbackSpaceStruc Space;
    tACECallbackSFXFileStruc SFXFile;
    tACECallbackProgressStruc Progress;
    tACECallbackCRCCheckStruc CRCCheck;
} tACECallbackStruc, *pACECallbackStruc;

// The record pointer is the only argument, so a caller's own state has to travel through
// GlobalData->Obj.
typedef int (*tACECallbackProc)(pACECallbackStruc Record);

// Completed here because tACECallbackProc must exist first; it is embedded by value in
// tACEInitDllStruc.
struct sACEGlobalDataStruc {
    void* Obj;                     // caller object
    uint32_t MaxArchiveTestBytes;  // bytes searched for the archive header
    uint32_t MaxFileBufSize;
    // For example, a 4096-byte CommentBuf is announced as 4095.
    uint32_t CommentBufSize;  // usable bytes of CommentBuf (one less than its size)
    char* CommentBuf;         // receives the archive comment, zero-terminated
    char* TempDir;
    // The codes of the error, request and state callbacks fall in the ranges 512–588, 801–836 and
    // 1024–1072 defined above.
    tACECallbackProc InfoCallbackProc;
    tACECallbackProc ErrorCallbackProc;
    tACECallbackProc RequestCallbackProc;
    tACECallbackProc StateCallbackProc;
    char* DecryptPassword;  // set by the caller when the password request is answered
    uint32_t Reserved[64];
};

// The global data is embedded by value, so the callbacks, the comment buffer and Obj are all set
// through this one structure.
typedef struct sACEInitDllStruc {
    tACEGlobalDataStruc GlobalData;
    uint32_t Reserved[64];
} tACEInitDllStruc, *pACEInitDllStruc;

// The file selection shared by the list, test and extract operations.
typedef struct sACEFilesStruc {
    char* SourceDir;
    // For example, "a.txt\rb.txt" names two entries.
    char* FileList;  // names separated by CR (13); "" = every entry
    char* ExcludeList;
    int32_t FullMatch;
    int32_t RecurseSubDirs;
    uint32_t Reserved[16];
} tACEFilesStruc, *pACEFilesStruc;

// Holds only a pointer to an archive record, not the record itself.
typedef struct sACEReadArchiveDataStruc {
    pACEArchiveDataStruc ArchiveData;
    uint32_t Reserved[64];
} tACEReadArchiveDataStruc, *pACEReadArchiveDataStruc;

typedef struct sACEListStruc {
    tACEFilesStruc Files;
    uint32_t Reserved[64];
} tACEListStruc, *pACEListStruc;

typedef struct sACETestStruc {
    tACEFilesStruc Files;
    // A password per operation, separate from the one in the global data.
    char* DecryptPassword;
    uint32_t Reserved[64];
} tACETestStruc, *pACETestStruc;

typedef struct sACEExtractStruc {
    tACEFilesStruc Files;
    char* DestinationDir;
    int32_t ExcludePath;
    char* DecryptPassword;
    uint32_t Reserved[64];
} tACEExtractStruc, *pACEExtractStruc;

// These mirror the five declarations below, so an address looked up by name can be cast to the
// matching type and called.
typedef int (*tACEInitDllProc)(pACEInitDllStruc);
typedef int (*tACEReadArchiveDataProc)(const char*, pACEReadArchiveDataStruc);
typedef int (*tACEListProc)(const char*, pACEListStruc);
typedef int (*tACETestProc)(const char*, pACETestStruc);
typedef int (*tACEExtractProc)(const char*, pACEExtractStruc);

// Each entry point returns an ACE_ERROR_* result, and ACE_ERROR_NOERROR (0) means success.
int ACEInitDll(pACEInitDllStruc DllData);
int ACEReadArchiveData(const char* ArchiveName, pACEReadArchiveDataStruc ArchiveData);
int ACEList(const char* ArchiveName, pACEListStruc List);
int ACETest(const char* ArchiveName, pACETestStruc Test);
int ACEExtract(const char* ArchiveName, pACEExtractStruc Extract);

#ifdef __cplusplus
}
#endif
