// rar_extract_tool ARCHIVE FOLDER [PASSWORD]: extracts every entry of a RAR archive into FOLDER
// with Pellora's own RAR library, through the published interface as Pellora calls it. The
// RAR benchmark runs it as a whole program beside unar and bsdtar. Exit status 0 when every
// entry extracted; else the first error code.
#include <cstdio>
#include <cstring>

#include "backends/RARArc/UnrarInterface.h"

extern "C" {
RARHANDLE RAROpenArchiveEx(RAROpenArchiveDataEx* data);
int RARCloseArchive(RARHANDLE handle);
int RARReadHeaderEx(RARHANDLE handle, RARHeaderDataEx* header);
int RARProcessFile(RARHANDLE handle, int operation, char* destPath, char* destName);
void RARSetPassword(RARHANDLE handle, char* password);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: rar_extract_tool ARCHIVE FOLDER [PASSWORD]\n");
        return 2;
    }
    RAROpenArchiveDataEx open;
    std::memset(&open, 0, sizeof open);
    open.ArcName = argv[1];
    open.OpenMode = RAR_OM_EXTRACT;
    RARHANDLE h = RAROpenArchiveEx(&open);
    if (!h) {
        std::fprintf(stderr, "cannot open %s: %u\n", argv[1], open.OpenResult);
        return 1;
    }
    if (argc > 3) RARSetPassword(h, argv[3]);
    static RARHeaderDataEx header;
    int rc = 0;
    int first = 0;
    while ((rc = RARReadHeaderEx(h, &header)) == ERAR_SUCCESS) {
        const int done = RARProcessFile(h, RAR_EXTRACT, argv[2], nullptr);
        if (done != ERAR_SUCCESS && first == 0) {
            std::fprintf(stderr, "%s: error %d\n", header.FileName, done);
            first = done;
        }
    }
    RARCloseArchive(h);
    if (rc != ERAR_END_ARCHIVE && first == 0) first = rc;
    return first;
}
