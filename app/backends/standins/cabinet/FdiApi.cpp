// The four FDI entry points.
#include <new>
#include <string>

#include "CabHeader.h"
#include "FdiContext.h"
#include "FdiCopyRun.h"

namespace plrcab {

// Sets the client's ERF when one was given and leaves the context itself unchanged.
void FdiContext::Fail(FDIERROR code, int systemCode) const {
    if (!perf) return;
    perf->erfOper = code;
    perf->erfType = systemCode;
    perf->fError = 1;
}

// FDIIsCabinet and FDICopy call this first, so the ERF describes only the outcome of that call.
void FdiContext::ClearError() const {
    if (!perf) return;
    perf->erfOper = FDIERROR_NONE;
    perf->erfType = 0;
    perf->fError = 0;
}

}  // namespace plrcab

using plrcab::FdiContext;

extern "C" {

HFDI FDICreate(PFNALLOC pfnalloc, PFNFREE pfnfree, PFNOPEN pfnopen, PFNREAD pfnread, PFNWRITE pfnwrite,
               PFNCLOSE pfnclose, PFNSEEK pfnseek, int /*cpuType*/, PERF perf) {
    // The ERF is cleared first, then set to ALLOC_FAIL if any callback is missing or the
    // allocation fails.
    if (perf) *perf = ERF{};
    if (!pfnalloc || !pfnfree || !pfnopen || !pfnread || !pfnwrite || !pfnclose || !pfnseek) {
        if (perf) *perf = ERF{FDIERROR_ALLOC_FAIL, 0, 1};
        return nullptr;
    }
    // The context is placed in memory from the client's allocator, so FDIDestroy runs the
    // destructor by hand and frees the memory through the client's callback.
    void* memory = pfnalloc(sizeof(FdiContext));
    if (!memory) {
        if (perf) *perf = ERF{FDIERROR_ALLOC_FAIL, 0, 1};
        return nullptr;
    }
    FdiContext* context = new (memory) FdiContext;
    context->alloc = pfnalloc;
    context->free = pfnfree;
    context->open = pfnopen;
    context->read = pfnread;
    context->write = pfnwrite;
    context->close = pfnclose;
    context->seek = pfnseek;
    context->perf = perf;
    return context;
}

CAB_BOOL FDIIsCabinet(HFDI hfdi, CAB_INT_PTR hf, PFDICABINETINFO pfdici) {
    FdiContext* context = static_cast<FdiContext*>(hfdi);
    if (!context || !pfdici) return 0;
    context->ClearError();
    // Seeking to the end gives the file size; if that seek fails, the size stored in the header is
    // reported instead.
    long size = context->seek(hf, 0, 2);
    // Adapts the client's seek and read to ReadCabHeader; any failure reads as 0 bytes.
    plrcab::ReadAtFunction readAt = [&](uint64_t offset, void* buffer, size_t length) -> size_t {
        if (context->seek(hf, long(offset), 0) == -1) return 0;
        unsigned got = context->read(hf, buffer, unsigned(length));
        return got == unsigned(-1) ? 0 : got;
    };
    plrcab::CabHeader header;
    if (plrcab::ReadCabHeader(readAt, header, true) != FDIERROR_NONE) return 0;
    // Folder and file counts come from the fixed header.
    uint8_t fixed[36];
    if (readAt(0, fixed, sizeof fixed) != sizeof fixed) return 0;
    pfdici->cbCabinet = size < 0 ? long(header.cabinetSize) : size;
    // The counts are little-endian 16-bit values at bytes 26 to 29.
    pfdici->cFolders = uint16_t(fixed[26] | (fixed[27] << 8));
    pfdici->cFiles = uint16_t(fixed[28] | (fixed[29] << 8));
    pfdici->setID = header.setID;
    pfdici->iCabinet = header.cabinetIndex;
    pfdici->fReserve = (header.flags & 0x0004) != 0;
    pfdici->hasprev = header.HasPrev();
    pfdici->hasnext = header.HasNext();
    return 1;
}

CAB_BOOL FDICopy(HFDI hfdi, char* pszCabinet, char* pszCabPath, int /*flags*/, PFNFDINOTIFY pfnfdin,
                 PFNFDIDECRYPT /*pfnfdid*/, void* pvUser) {
    FdiContext* context = static_cast<FdiContext*>(hfdi);
    if (!context) return 0;
    context->ClearError();
    if (!pszCabinet || !pfnfdin) {
        context->Fail(FDIERROR_CABINET_NOT_FOUND);
        return 0;
    }
    // A '/' is added when the path lacks one; with no path, the cabinet name is used as given.
    std::string folder = pszCabPath ? pszCabPath : "";
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // The run's destructor closes its cabinets when the block exits, and an out-of-memory
    // exception becomes FDIERROR_ALLOC_FAIL.
    try {
        plrcab::FdiCopyRun run(*context, pfnfdin, pvUser);
        return run.Run(folder, pszCabinet) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        context->Fail(FDIERROR_ALLOC_FAIL);
        return 0;
    }
}

CAB_BOOL FDIDestroy(HFDI hfdi) {
    FdiContext* context = static_cast<FdiContext*>(hfdi);
    if (!context) return 0;
    // The free callback is read before the destructor runs, because the context must not be
    // touched afterwards.
    PFNFREE release = context->free;
    context->~FdiContext();
    release(context);
    return 1;
}

}  // extern "C"
