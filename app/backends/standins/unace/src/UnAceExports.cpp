// The five entry points of the published interface.
#include <mutex>
#include <string>
#include <vector>

#include "AceError.h"
#include "AceOperation.h"
#include "AceVolume.h"
#include "NameText.h"
#include "unacev2.h"

// C linkage and default visibility keep the exported names unmangled.
#define PLR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Set by ACEInitDll and handed to each operation; until then g_ready stays false and calls through
// RunOperation return ACE_ERROR_PARAM.
tACEGlobalDataStruc g_global{};
bool g_ready = false;
std::mutex g_mutex;  // the callbacks share process-wide state: one operation at a time

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// Names are split at CR or LF with empty lines dropped, so two names separated by CR LF CR LF give
// two entries; a null list gives none.
std::vector<std::string> SplitFileList(const char* list) {
    std::vector<std::string> names;
    std::string current;
    for (const char* p = list ? list : ""; *p; ++p) {
        if (*p == '\r' || *p == '\n') {
            if (!current.empty()) names.push_back(current);
            current.clear();
        } else {
            current.push_back(*p);
        }
    }
    if (!current.empty()) names.push_back(current);
    return names;
}

// The lock is held for the whole run, so concurrent calls wait for each other and for ACEInitDll.
int RunOperation(plr::ace::OperationRequest request) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_ready) return ACE_ERROR_PARAM;
    plr::ace::AceOperation operation(g_global, std::move(request));
    return operation.Run();
}

}  // namespace

// A later call replaces the init data, and the lock keeps that from happening during an operation.
PLR_EXPORT int ACEInitDll(pACEInitDllStruc DllData) {
    if (!DllData) return ACE_ERROR_PARAM;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_global = DllData->GlobalData;
    g_ready = true;
    return ACE_ERROR_NOERROR;
}

PLR_EXPORT int ACEReadArchiveData(const char* ArchiveName, pACEReadArchiveDataStruc ArchiveData) {
    if (!ArchiveName || !ArchiveData || !ArchiveData->ArchiveData) return ACE_ERROR_PARAM;
    static std::string name, av;  // must outlive the call, as the record points at them
    // Only BrokenArchive is mapped, to ACE_ERROR_OTHER; an Open that returns false gives
    // ACE_ERROR_OPEN.
    try {
        plr::ace::AceVolume volume;
        if (!volume.Open(ArchiveName, g_global.MaxArchiveTestBytes)) return ACE_ERROR_OPEN;
        name = ArchiveName;
        av = plr::ace::ToUtf8(volume.Main().av);
        pACEArchiveDataStruc d = ArchiveData->ArchiveData;
        d->ArchiveName = name.data();
        d->Flags = volume.Main().flags;
        d->Host = uint32_t(volume.Main().host);
        d->TimeCreated = volume.Main().time;
        d->VersionCreated = uint32_t(volume.Main().versionCreated);
        d->VersionExtract = uint32_t(volume.Main().versionExtract);
        d->AV = av.data();
        return ACE_ERROR_NOERROR;
    } catch (const plr::ace::BrokenArchive&) {
        return ACE_ERROR_OTHER;
    }
}

PLR_EXPORT int ACEList(const char* ArchiveName, pACEListStruc List) {
    // List is only checked for null; just the archive name goes to the operation.
    if (!ArchiveName || !List) return ACE_ERROR_PARAM;
    plr::ace::OperationRequest r;
    r.operation = ACE_CALLBACK_OPERATION_LIST;
    r.archive = ArchiveName;
    return RunOperation(std::move(r));
}

PLR_EXPORT int ACETest(const char* ArchiveName, pACETestStruc Test) {
    if (!ArchiveName || !Test) return ACE_ERROR_PARAM;
    plr::ace::OperationRequest r;
    r.operation = ACE_CALLBACK_OPERATION_TEST;
    r.archive = ArchiveName;
    // The file list is split into names, and a null password becomes empty.
    r.names = SplitFileList(Test->Files.FileList);
    r.password = Text(Test->DecryptPassword);
    return RunOperation(std::move(r));
}

PLR_EXPORT int ACEExtract(const char* ArchiveName, pACEExtractStruc Extract) {
    // A destination is required for extraction only.
    if (!ArchiveName || !Extract || !Extract->DestinationDir) return ACE_ERROR_PARAM;
    plr::ace::OperationRequest r;
    r.operation = ACE_CALLBACK_OPERATION_EXTRACT;
    r.archive = ArchiveName;
    r.names = SplitFileList(Extract->Files.FileList);
    r.destination = Extract->DestinationDir;
    // Any nonzero ExcludePath turns excludePath on.
    r.excludePath = Extract->ExcludePath != 0;
    r.password = Text(Extract->DecryptPassword);
    return RunOperation(std::move(r));
}
