// The five FCI entry points.
#include <new>

#include "FciContext.h"

using plrcab::FciContext;

namespace {

// Runs one FCI call for the C entry points. A null context gives 0 without touching the error
// record, and a true result gives 1. An allocation failure becomes FCIERR_ALLOC_FAIL in the
// caller's record; other exceptions are not caught here.
template <typename F>
CAB_BOOL Guard(FciContext* context, PERF perf, F&& body) {
    if (!context) return 0;
    try {
        return body() ? 1 : 0;
    } catch (const std::bad_alloc&) {
        if (perf) *perf = ERF{FCIERR_ALLOC_FAIL, 0, 1};
        return 0;
    }
}

// The error record lives in the context's first bytes' owner; keep a pointer per context.
struct FciHandle {
    FciContext context;
    // The caller's error record, kept beside the context so Guard can report allocation failures
    // without going through the context.
    PERF perf;
};

FciHandle* HandleOf(HFCI hfci) { return static_cast<FciHandle*>(hfci); }

}  // namespace

extern "C" {

HFCI FCICreate(PERF perf, PFNFCIFILEPLACED pfnfcifp, PFNFCIALLOC pfna, PFNFCIFREE pfnf, PFNFCIOPEN pfnopen,
               PFNFCIREAD pfnread, PFNFCIWRITE pfnwrite, PFNFCICLOSE pfnclose, PFNFCISEEK pfnseek,
               PFNFCIDELETE pfndelete, PFNFCIGETTEMPFILE pfnfcigtf, PCCAB pccab, void* pv) {
    // The record is zeroed first, so success leaves it empty and each failure below overwrites it.
    if (perf) *perf = ERF{};
    // Every callback except the file-placed one is required, since the writer calls placed_ only
    // when it is set. A missing callback or a missing CCAB is reported as FCIERR_ALLOC_FAIL.
    if (!pfna || !pfnf || !pfnopen || !pfnread || !pfnwrite || !pfnclose || !pfnseek || !pfndelete || !pfnfcigtf ||
        !pccab) {
        if (perf) *perf = ERF{FCIERR_ALLOC_FAIL, 0, 1};
        return nullptr;
    }
    // The handle is built in place in memory from the caller's allocator, so on every path it must
    // be destroyed explicitly and handed back through pfnf.
    void* memory = pfna(sizeof(FciHandle));
    if (!memory) {
        if (perf) *perf = ERF{FCIERR_ALLOC_FAIL, 0, 1};
        return nullptr;
    }
    FciHandle* handle;
    try {
        handle = new (memory) FciHandle{FciContext(perf, pfnfcifp, pfna, pfnf, pfnopen, pfnread, pfnwrite, pfnclose,
                                                   pfnseek, pfndelete, pfnfcigtf, *pccab, pv),
                                        perf};
    } catch (const std::bad_alloc&) {
        pfnf(memory);
        if (perf) *perf = ERF{FCIERR_ALLOC_FAIL, 0, 1};
        return nullptr;
    }
    if (!handle->context.Start()) {
        // When Start fails, the built handle is destroyed before its memory is returned, and perf
        // is not written here.
        handle->~FciHandle();
        pfnf(memory);
        return nullptr;
    }
    return handle;
}

CAB_BOOL FCIAddFile(HFCI hfci, char* pszSourceFile, char* pszFileName, CAB_BOOL fExecute,
                    PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis, PFNFCIGETOPENINFO pfnfcigoi,
                    TCOMP typeCompress) {
    FciHandle* h = HandleOf(hfci);
    return Guard(h ? &h->context : nullptr, h ? h->perf : nullptr, [&] {
        return h->context.AddFile(pszSourceFile, pszFileName, fExecute != 0, pfnfcignc, pfnfcis, pfnfcigoi,
                                  typeCompress);
    });
}

CAB_BOOL FCIFlushCabinet(HFCI hfci, CAB_BOOL fGetNextCab, PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis) {
    FciHandle* h = HandleOf(hfci);
    return Guard(h ? &h->context : nullptr, h ? h->perf : nullptr,
                 [&] { return h->context.FlushCabinet(fGetNextCab != 0, pfnfcignc, pfnfcis); });
}

CAB_BOOL FCIFlushFolder(HFCI hfci, PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis) {
    FciHandle* h = HandleOf(hfci);
    return Guard(h ? &h->context : nullptr, h ? h->perf : nullptr,
                 [&] { return h->context.FlushFolder(pfnfcignc, pfnfcis); });
}

CAB_BOOL FCIDestroy(HFCI hfci) {
    FciHandle* h = HandleOf(hfci);
    if (!h) return 0;
    bool ok = h->context.Destroy();
    // The release function is fetched before the destructor runs, because the context holding it
    // is gone afterwards. The memory is released even when Destroy reports failure.
    PFNFCIFREE release = h->context.releaseFunction();
    h->~FciHandle();
    release(h);
    return ok ? 1 : 0;
}

}  // extern "C"
