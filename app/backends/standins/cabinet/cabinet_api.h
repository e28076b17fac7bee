/* The cabinet library's published compression (FCI) and decompression (FDI)
 * interface: records, notification codes, callback types and the nine entry
 * points. Shared by libplr_cabinet.so and every program that loads it. */
#ifndef PLR_CABINET_API_H
#define PLR_CABINET_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int CAB_BOOL;
typedef intptr_t CAB_INT_PTR;
typedef uint16_t TCOMP;

/* Error record of both interfaces. */
typedef struct {
    int erfOper;     /* FCIERR_* or FDIERROR_* */
    int erfType;     /* system error code (errno) when known */
    CAB_BOOL fError; /* set when an error is recorded */
} ERF, *PERF;

#define CB_MAX_CHUNK 32768u
#define CB_MAX_DISK 0x7fffffffL
#define CB_MAX_FILENAME 256
#define CB_MAX_CABINET_NAME 256
#define CB_MAX_CAB_PATH 256
#define CB_MAX_DISK_NAME 256

/* Compression values: type in the low nibble, LZX window bits in bits 8..12. */
#define tcompMASK_TYPE 0x000F
#define tcompTYPE_NONE 0x0000
#define tcompTYPE_MSZIP 0x0001
#define tcompTYPE_QUANTUM 0x0002
#define tcompTYPE_LZX 0x0003
#define tcompMASK_LZX_WINDOW 0x1F00
#define tcompLZX_WINDOW_LO 0x0F00
#define tcompLZX_WINDOW_HI 0x1500
#define tcompSHIFT_LZX_WINDOW 8

/* File flags handed to the open callbacks (the interface's own values). */
#define CAB_O_RDONLY 0x0000
#define CAB_O_WRONLY 0x0001
#define CAB_O_RDWR 0x0002
#define CAB_O_APPEND 0x0008
#define CAB_O_RANDOM 0x0010
#define CAB_O_SEQUENTIAL 0x0020
#define CAB_O_TEMPORARY 0x0040
#define CAB_O_CREAT 0x0100
#define CAB_O_TRUNC 0x0200
#define CAB_O_EXCL 0x0400
#define CAB_O_SHORT_LIVED 0x1000
#define CAB_O_BINARY 0x8000
#define CAB_S_IREAD 0x0100
#define CAB_S_IWRITE 0x0080

/* File attributes kept in a cabinet. */
#define CAB_A_RDONLY 0x01
#define CAB_A_HIDDEN 0x02
#define CAB_A_SYSTEM 0x04
#define CAB_A_ARCH 0x20
#define CAB_A_EXEC 0x40
#define CAB_A_NAME_IS_UTF 0x80

/* ---------------------------------------------------------------- FCI */

typedef enum {
    FCIERR_NONE = 0,
    FCIERR_OPEN_SRC = 1,
    FCIERR_READ_SRC = 2,
    FCIERR_ALLOC_FAIL = 3,
    FCIERR_TEMP_FILE = 4,
    FCIERR_BAD_COMPR_TYPE = 5,
    FCIERR_CAB_FILE = 6,
    FCIERR_USER_ABORT = 7,
    FCIERR_MCI_FAIL = 8,
    FCIERR_CAB_FORMAT_LIMIT = 9
} FCIERROR;

/* The cabinet record: where and how big the current cabinet of a set is. */
typedef struct {
    uint32_t cb;                /* media size: maximum bytes of one cabinet */
    uint32_t cbFolderThresh;    /* compressed size at which a new folder starts */
    unsigned cbReserveCFHeader; /* reserved bytes in the cabinet header */
    unsigned cbReserveCFFolder; /* reserved bytes per folder entry */
    unsigned cbReserveCFData;   /* reserved bytes per data block */
    int iCab;                   /* cabinet number, counted by the library */
    int iDisk;                  /* disk number, counted by the client */
    int fFailOnIncompressible;
    uint16_t setID;
    char szDisk[CB_MAX_DISK_NAME];
    char szCab[CB_MAX_CABINET_NAME];
    char szCabPath[CB_MAX_CAB_PATH];
} CCAB, *PCCAB;

typedef void* HFCI;

#define statusFile 0
#define statusFolder 1
#define statusCabinet 2

typedef void* (*PFNFCIALLOC)(uint32_t cb);
typedef void (*PFNFCIFREE)(void* memory);
typedef CAB_INT_PTR (*PFNFCIOPEN)(char* pszFile, int oflag, int pmode, int* err, void* pv);
typedef unsigned (*PFNFCIREAD)(CAB_INT_PTR hf, void* memory, unsigned cb, int* err, void* pv);
typedef unsigned (*PFNFCIWRITE)(CAB_INT_PTR hf, void* memory, unsigned cb, int* err, void* pv);
typedef int (*PFNFCICLOSE)(CAB_INT_PTR hf, int* err, void* pv);
typedef long (*PFNFCISEEK)(CAB_INT_PTR hf, long dist, int seektype, int* err, void* pv);
typedef int (*PFNFCIDELETE)(char* pszFile, int* err, void* pv);
typedef CAB_BOOL (*PFNFCIGETNEXTCABINET)(PCCAB pccab, uint32_t cbPrevCab, void* pv);
typedef int (*PFNFCIFILEPLACED)(PCCAB pccab, char* pszFile, long cbFile, CAB_BOOL fContinuation, void* pv);
typedef CAB_INT_PTR (*PFNFCIGETOPENINFO)(char* pszName, uint16_t* pdate, uint16_t* ptime, uint16_t* pattribs, int* err,
                                         void* pv);
typedef long (*PFNFCISTATUS)(unsigned typeStatus, uint32_t cb1, uint32_t cb2, void* pv);
typedef CAB_BOOL (*PFNFCIGETTEMPFILE)(char* pszTempName, int cbTempName, void* pv);

typedef HFCI (*PFN_FCICreate)(PERF perf, PFNFCIFILEPLACED pfnfcifp, PFNFCIALLOC pfna, PFNFCIFREE pfnf,
                              PFNFCIOPEN pfnopen, PFNFCIREAD pfnread, PFNFCIWRITE pfnwrite, PFNFCICLOSE pfnclose,
                              PFNFCISEEK pfnseek, PFNFCIDELETE pfndelete, PFNFCIGETTEMPFILE pfnfcigtf, PCCAB pccab,
                              void* pv);
typedef CAB_BOOL (*PFN_FCIAddFile)(HFCI hfci, char* pszSourceFile, char* pszFileName, CAB_BOOL fExecute,
                                   PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis, PFNFCIGETOPENINFO pfnfcigoi,
                                   TCOMP typeCompress);
typedef CAB_BOOL (*PFN_FCIFlushCabinet)(HFCI hfci, CAB_BOOL fGetNextCab, PFNFCIGETNEXTCABINET pfnfcignc,
                                        PFNFCISTATUS pfnfcis);
typedef CAB_BOOL (*PFN_FCIFlushFolder)(HFCI hfci, PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis);
typedef CAB_BOOL (*PFN_FCIDestroy)(HFCI hfci);

/* ---------------------------------------------------------------- FDI */

typedef enum {
    FDIERROR_NONE = 0,
    FDIERROR_CABINET_NOT_FOUND = 1,
    FDIERROR_NOT_A_CABINET = 2,
    FDIERROR_UNKNOWN_CABINET_VERSION = 3,
    FDIERROR_CORRUPT_CABINET = 4,
    FDIERROR_ALLOC_FAIL = 5,
    FDIERROR_BAD_COMPR_TYPE = 6,
    FDIERROR_MDI_FAIL = 7,
    FDIERROR_TARGET_FILE = 8,
    FDIERROR_RESERVE_MISMATCH = 9,
    FDIERROR_WRONG_CABINET = 10,
    FDIERROR_USER_ABORT = 11
} FDIERROR;

typedef void* HFDI;

typedef struct {
    long cbCabinet;
    uint16_t cFolders;
    uint16_t cFiles;
    uint16_t setID;
    uint16_t iCabinet;
    CAB_BOOL fReserve;
    CAB_BOOL hasprev;
    CAB_BOOL hasnext;
} FDICABINETINFO, *PFDICABINETINFO;

typedef enum {
    fdintCABINET_INFO = 0,    /* psz1 next cabinet, psz2 next disk, psz3 cabinet path */
    fdintPARTIAL_FILE = 1,    /* psz1 file, psz2 cabinet it starts in, psz3 its disk */
    fdintCOPY_FILE = 2,       /* psz1 file, cb size, date, time, attribs, iFolder: answer handle, 0 skip, -1 abort */
    fdintCLOSE_FILE_INFO = 3, /* psz1 file, hf, date, time, attribs, iFolder, cb run flag: answer TRUE */
    fdintNEXT_CABINET = 4,    /* psz1 cabinet, psz2 disk, psz3 path buffer (256), fdie */
    fdintENUMERATE = 5        /* cb position in the file list, iFolder files remaining */
} FDINOTIFICATIONTYPE;

typedef struct {
    long cb;
    char* psz1;
    char* psz2;
    char* psz3;
    void* pv;
    CAB_INT_PTR hf;
    uint16_t date;
    uint16_t time;
    uint16_t attribs;
    uint16_t setID;
    uint16_t iCabinet;
    uint16_t iFolder;
    FDIERROR fdie;
} FDINOTIFICATION, *PFDINOTIFICATION;

#define cpuUNKNOWN (-1)
#define cpu80286 0
#define cpu80386 1

typedef void* (*PFNALLOC)(uint32_t cb);
typedef void (*PFNFREE)(void* pv);
typedef CAB_INT_PTR (*PFNOPEN)(char* pszFile, int oflag, int pmode);
typedef unsigned (*PFNREAD)(CAB_INT_PTR hf, void* pv, unsigned cb);
typedef unsigned (*PFNWRITE)(CAB_INT_PTR hf, void* pv, unsigned cb);
typedef int (*PFNCLOSE)(CAB_INT_PTR hf);
typedef long (*PFNSEEK)(CAB_INT_PTR hf, long dist, int seektype);
typedef CAB_INT_PTR (*PFNFDINOTIFY)(FDINOTIFICATIONTYPE fdint, PFDINOTIFICATION pfdin);
typedef int (*PFNFDIDECRYPT)(void* pfdid);

typedef HFDI (*PFN_FDICreate)(PFNALLOC pfnalloc, PFNFREE pfnfree, PFNOPEN pfnopen, PFNREAD pfnread, PFNWRITE pfnwrite,
                              PFNCLOSE pfnclose, PFNSEEK pfnseek, int cpuType, PERF perf);
typedef CAB_BOOL (*PFN_FDIIsCabinet)(HFDI hfdi, CAB_INT_PTR hf, PFDICABINETINFO pfdici);
typedef CAB_BOOL (*PFN_FDICopy)(HFDI hfdi, char* pszCabinet, char* pszCabPath, int flags, PFNFDINOTIFY pfnfdin,
                                PFNFDIDECRYPT pfnfdid, void* pvUser);
typedef CAB_BOOL (*PFN_FDIDestroy)(HFDI hfdi);

#ifdef PLR_CABINET_BUILDING
#define PLR_CABINET_EXPORT __attribute__((visibility("default")))
HFCI PLR_CABINET_EXPORT FCICreate(PERF perf, PFNFCIFILEPLACED pfnfcifp, PFNFCIALLOC pfna, PFNFCIFREE pfnf,
                                  PFNFCIOPEN pfnopen, PFNFCIREAD pfnread, PFNFCIWRITE pfnwrite, PFNFCICLOSE pfnclose,
                                  PFNFCISEEK pfnseek, PFNFCIDELETE pfndelete, PFNFCIGETTEMPFILE pfnfcigtf, PCCAB pccab,
                                  void* pv);
CAB_BOOL PLR_CABINET_EXPORT FCIAddFile(HFCI hfci, char* pszSourceFile, char* pszFileName, CAB_BOOL fExecute,
                                       PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis,
                                       PFNFCIGETOPENINFO pfnfcigoi, TCOMP typeCompress);
CAB_BOOL PLR_CABINET_EXPORT FCIFlushCabinet(HFCI hfci, CAB_BOOL fGetNextCab, PFNFCIGETNEXTCABINET pfnfcignc,
                                            PFNFCISTATUS pfnfcis);
CAB_BOOL PLR_CABINET_EXPORT FCIFlushFolder(HFCI hfci, PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis);
CAB_BOOL PLR_CABINET_EXPORT FCIDestroy(HFCI hfci);
HFDI PLR_CABINET_EXPORT FDICreate(PFNALLOC pfnalloc, PFNFREE pfnfree, PFNOPEN pfnopen, PFNREAD pfnread,
                                  PFNWRITE pfnwrite, PFNCLOSE pfnclose, PFNSEEK pfnseek, int cpuType, PERF perf);
CAB_BOOL PLR_CABINET_EXPORT FDIIsCabinet(HFDI hfdi, CAB_INT_PTR hf, PFDICABINETINFO pfdici);
CAB_BOOL PLR_CABINET_EXPORT FDICopy(HFDI hfdi, char* pszCabinet, char* pszCabPath, int flags, PFNFDINOTIFY pfnfdin,
                                    PFNFDIDECRYPT pfnfdid, void* pvUser);
CAB_BOOL PLR_CABINET_EXPORT FDIDestroy(HFDI hfdi);
#endif

#ifdef __cplusplus
}
#endif

#endif
