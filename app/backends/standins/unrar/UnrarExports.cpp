// The published entry points of the RAR library, on top of the header reader (listing), Pellora's
// own decoders (data of formats 1.5 to 4, and of format 5 when encrypted or written by RAR 7) and
// libarchive (other data of format 5). What cannot be unpacked is answered with
// ERAR_UNKNOWN_FORMAT; a dictionary beyond 4 GiB with ERAR_LARGE_DICT.

#include <cstring>
#include <memory>
#include <string>

#include "RarDataReader.h"
#include "RarHeaderReader.h"
#include "RarOwnDataReader.h"
#include "RarVolumeName.h"
#include "backends/RARArc/UnrarInterface.h"

#define PLR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace plr_unrar;

struct ArchiveHandle {
    RarHeaderReader reader;
    std::unique_ptr<RarDataReader> data;
    std::unique_ptr<RarOwnDataReader> own;
    std::string password;
    bool ownForRar5 = false;
    unsigned mode = RAR_OM_LIST;
    CHANGEVOLPROC volumeProc = nullptr;
    PROCESSDATAPROC dataProc = nullptr;
    RarEntry current;
    bool haveCurrent = false;
    int ordinal = -1;
};

template <std::size_t N>
void CopyText(char (&to)[N], const std::string& from) {
    const std::size_t n = std::min(from.size(), N - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

template <std::size_t N>
void CopyWide(wchar_t (&to)[N], const std::wstring& from) {
    const std::size_t n = std::min(from.size(), N - 1);
    std::wmemcpy(to, from.data(), n);
    to[n] = L'\0';
}

// Writes the comment the way the interface defines: text, terminating zero, size with it.
void FillComment(const ArchiveInfo& info, char* buffer, unsigned bufferSize, unsigned& size, unsigned& state) {
    size = 0;
    state = info.commentState;
    if (state != 1) return;
    if (!buffer || bufferSize == 0) {
        state = ERAR_SMALL_BUF;
        return;
    }
    std::size_t n = info.comment.size();
    if (n + 1 > bufferSize) {
        n = bufferSize - 1;
        state = ERAR_SMALL_BUF;
    }
    std::memcpy(buffer, info.comment.data(), n);
    buffer[n] = '\0';
    size = static_cast<unsigned>(n + 1);
}

// Volumes libarchive gets: those walked so far, then the following ones present on disk.
std::vector<std::string> VolumeSet(const RarHeaderReader& reader) {
    std::vector<std::string> volumes = reader.Volumes();
    if (!(reader.Info().flags & ROADF_VOLUME) || volumes.empty()) return volumes;
    const bool newNaming = (reader.Info().flags & ROADF_NEWNUMBERING) != 0;
    for (std::string next = NextVolumeName(volumes.back(), newNaming); volumes.size() < 100000;
         next = NextVolumeName(next, newNaming)) {
        std::FILE* f = std::fopen(next.c_str(), "rb");
        if (!f) break;
        std::fclose(f);
        volumes.push_back(next);
    }
    return volumes;
}

void InstallVolumeHandler(ArchiveHandle* h) {
    h->reader.SetVolumeHandler([h](std::string& name, int mode) {
        if (!h->volumeProc) return mode == RAR_VOL_NOTIFY;
        char buffer[2048];
        CopyText(buffer, name);
        const int answer = h->volumeProc(buffer, mode);
        name = buffer;  // the owner may name another file when asked
        return answer != 0 && answer != -1;
    });
}

}  // namespace

PLR_EXPORT RARHANDLE RAROpenArchiveEx(RAROpenArchiveDataEx* data) {
    if (!data) return nullptr;
    data->OpenResult = 0;
    data->CmtSize = 0;
    data->CmtState = 0;
    data->Flags = 0;
    if (!data->ArcName || !*data->ArcName) {
        data->OpenResult = ERAR_EOPEN;
        return nullptr;
    }
    auto handle = std::make_unique<ArchiveHandle>();
    handle->mode = data->OpenMode;
    handle->reader.SetIncludeContinuations(data->OpenMode == RAR_OM_LIST_INCSPLIT);
    InstallVolumeHandler(handle.get());
    const int rc = handle->reader.Open(data->ArcName);
    if (rc != 0) {
        data->OpenResult = static_cast<unsigned>(rc);
        return nullptr;
    }
    const ArchiveInfo& info = handle->reader.Info();
    data->Flags = info.flags;
    FillComment(info, data->CmtBuf, data->CmtBufSize, data->CmtSize, data->CmtState);
    return handle.release();
}

PLR_EXPORT RARHANDLE RAROpenArchive(RAROpenArchiveData* data) {
    if (!data) return nullptr;
    RAROpenArchiveDataEx ex{};
    ex.ArcName = data->ArcName;
    ex.OpenMode = data->OpenMode;
    ex.CmtBuf = data->CmtBuf;
    ex.CmtBufSize = data->CmtBufSize;
    RARHANDLE h = RAROpenArchiveEx(&ex);
    data->OpenResult = ex.OpenResult;
    data->CmtSize = ex.CmtSize;
    data->CmtState = ex.CmtState;
    return h;
}

PLR_EXPORT int RARCloseArchive(RARHANDLE handle) {
    if (!handle) return ERAR_ECLOSE;
    delete static_cast<ArchiveHandle*>(handle);
    return 0;
}

PLR_EXPORT int RARReadHeaderEx(RARHANDLE handle, RARHeaderDataEx* header) {
    if (!handle || !header) return ERAR_UNKNOWN;
    auto* h = static_cast<ArchiveHandle*>(handle);
    RarEntry entry;
    const int rc = h->reader.Next(entry);
    h->haveCurrent = false;
    if (rc != 0) return rc;
    h->current = entry;
    h->haveCurrent = true;
    ++h->ordinal;

    CopyText(header->ArcName, entry.volume);
    CopyWide(header->ArcNameW, std::wstring(entry.volume.begin(), entry.volume.end()));
    CopyText(header->FileName, entry.name);
    CopyWide(header->FileNameW, entry.wideName);
    header->Flags = entry.flags;
    header->PackSize = static_cast<unsigned>(entry.packSize);
    header->PackSizeHigh = static_cast<unsigned>(entry.packSize >> 32);
    header->UnpSize = static_cast<unsigned>(entry.unpSize);
    header->UnpSizeHigh = static_cast<unsigned>(entry.unpSize >> 32);
    header->HostOS = entry.hostOS;
    header->FileCRC = entry.fileCRC;
    header->FileTime = entry.dosTime;
    header->UnpVer = entry.unpVer;
    header->Method = entry.method;
    header->FileAttr = entry.attr;
    header->CmtSize = 0;
    header->CmtState = 0;  // entry comments are not read
    header->DictSize = entry.dictSizeKiB;
    return 0;
}

PLR_EXPORT int RARReadHeader(RARHANDLE handle, RARHeaderData* header) {
    if (!header) return ERAR_UNKNOWN;
    auto ex = std::make_unique<RARHeaderDataEx>();
    std::memset(ex.get(), 0, sizeof(RARHeaderDataEx));
    const int rc = RARReadHeaderEx(handle, ex.get());
    if (rc != 0) return rc;
    CopyText(header->ArcName, ex->ArcName);
    CopyText(header->FileName, ex->FileName);
    header->Flags = ex->Flags;
    header->PackSize = ex->PackSize;
    header->UnpSize = ex->UnpSize;
    header->HostOS = ex->HostOS;
    header->FileCRC = ex->FileCRC;
    header->FileTime = ex->FileTime;
    header->UnpVer = ex->UnpVer;
    header->Method = ex->Method;
    header->FileAttr = ex->FileAttr;
    header->CmtSize = 0;
    header->CmtState = 0;
    return 0;
}

PLR_EXPORT int RARProcessFile(RARHANDLE handle, int operation, char* destPath, char* destName) {
    (void)destName;  // a name of its own for the output file is not offered
    if (!handle) return ERAR_UNKNOWN;
    auto* h = static_cast<ArchiveHandle*>(handle);
    if (!h->haveCurrent) return ERAR_UNKNOWN;
    h->haveCurrent = false;
    RarEntry& entry = h->current;
    const ArchiveInfo& info = h->reader.Info();
    // Format 5 stays with libarchive unless encrypted (libarchive cannot decrypt) or written
    // with a later compression version (RAR 7); a solid stream that began with the own decoder
    // stays with it.
    if (info.format == 5 && ((entry.flags & RHDF_ENCRYPTED) || (entry.rar5Compression & 0x3F) != 0))
        h->ownForRar5 = true;
    const bool ownDecoder = info.format == 4 || (info.format == 5 && h->ownForRar5);
    if (ownDecoder && !h->own) {
        h->own = std::make_unique<RarOwnDataReader>(h->reader);
        h->own->SetPassword(h->password);
    }
    if (operation == RAR_SKIP || h->mode != RAR_OM_EXTRACT) {
        // An entry of a solid archive is unpacked even when skipped: the ones after it build on it.
        if (ownDecoder && h->mode == RAR_OM_EXTRACT && (info.flags & ROADF_SOLID) && !(entry.flags & RHDF_DIRECTORY) &&
            entry.unpSize > 0)
            h->own->Process(entry, RAR_SKIP, "", nullptr);
        return 0;
    }
    if (operation != RAR_TEST && operation != RAR_EXTRACT) return ERAR_UNKNOWN;
    if (ownDecoder) return h->own->Process(entry, operation, destPath ? destPath : "", h->dataProc);

    if (entry.flags & RHDF_SPLITAFTER) {
        const int rc = h->reader.FollowSplit(entry.fileCRC);
        if (rc != 0) return rc;
    }
    if (!h->data) h->data = std::make_unique<RarDataReader>(VolumeSet(h->reader));
    return h->data->Process(h->ordinal + h->reader.LeadingContinuations(), entry, operation, destPath ? destPath : "",
                            h->dataProc);
}

PLR_EXPORT void RARSetChangeVolProc(RARHANDLE handle, CHANGEVOLPROC proc) {
    if (handle) static_cast<ArchiveHandle*>(handle)->volumeProc = proc;
}

PLR_EXPORT void RARSetProcessDataProc(RARHANDLE handle, PROCESSDATAPROC proc) {
    if (handle) static_cast<ArchiveHandle*>(handle)->dataProc = proc;
}

PLR_EXPORT void RARSetPassword(RARHANDLE handle, char* password) {
    // Kept only in the open handle, for the keys; never written anywhere.
    if (!handle) return;
    auto* h = static_cast<ArchiveHandle*>(handle);
    h->password = password ? password : "";
    h->reader.SetPassword(h->password);
    if (h->own) h->own->SetPassword(h->password);
}

PLR_EXPORT int RARGetDllVersion() { return 8; }
