// A library with the RAR makers' interface whose archives have encrypted names, for the
// listing tests: it reads no header before it has been given a password, lists one entry
// for the right password and refuses a wrong one with the code the archive file names.
// The archive file is one line: "password=<text> wrong=<code>".
#include <cstdio>
#include <cstring>
#include <string>

#include "UnrarInterface.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Handle {
    std::string expected;
    int wrongCode = ERAR_BAD_PASSWORD;
    bool passwordSet = false;
    std::string password;
    int headersRead = 0;
};

}  // namespace

FAKE_EXPORT RARHANDLE RAROpenArchiveEx(RAROpenArchiveDataEx* data) {
    data->CmtSize = 0;
    data->CmtState = 0;
    std::FILE* f = std::fopen(data->ArcName, "rb");
    if (!f) {
        data->OpenResult = ERAR_EOPEN;
        return nullptr;
    }
    char line[256] = {};
    const std::size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = '\0';
    auto* h = new Handle;
    char password[128] = {};
    if (std::sscanf(line, "password=%127s wrong=%d", password, &h->wrongCode) < 1) {
        delete h;
        data->OpenResult = ERAR_BAD_ARCHIVE;
        return nullptr;
    }
    h->expected = password;
    data->OpenResult = 0;
    data->Flags = ROADF_ENCHEADERS;
    return h;
}

FAKE_EXPORT RARHANDLE RAROpenArchive(RAROpenArchiveData*) { return nullptr; }

FAKE_EXPORT int RARCloseArchive(RARHANDLE handle) {
    delete static_cast<Handle*>(handle);
    return 0;
}

FAKE_EXPORT int RARReadHeaderEx(RARHANDLE handle, RARHeaderDataEx* header) {
    auto* h = static_cast<Handle*>(handle);
    if (!h->passwordSet) return ERAR_MISSING_PASSWORD;
    if (h->password != h->expected) return h->wrongCode;
    if (h->headersRead++ > 0) return ERAR_END_ARCHIVE;
    std::strcpy(header->FileName, "docs/secret.txt");
    header->Flags = RHDF_ENCRYPTED;
    header->UnpSize = 5;
    header->PackSize = 32;
    header->HostOS = RAR_HOST_WIN32;
    header->FileAttr = 0x20;
    header->FileTime = (41u << 25) | (3u << 21) | (4u << 16) | (5u << 11) | (6u << 5) | 4u;
    return 0;
}

FAKE_EXPORT int RARReadHeader(RARHANDLE, RARHeaderData*) { return ERAR_UNKNOWN; }
FAKE_EXPORT int RARProcessFile(RARHANDLE, int, char*, char*) { return 0; }
FAKE_EXPORT void RARSetChangeVolProc(RARHANDLE, CHANGEVOLPROC) {}
FAKE_EXPORT void RARSetProcessDataProc(RARHANDLE, PROCESSDATAPROC) {}

FAKE_EXPORT void RARSetPassword(RARHANDLE handle, char* password) {
    auto* h = static_cast<Handle*>(handle);
    h->passwordSet = true;
    h->password = password ? password : "";
}
