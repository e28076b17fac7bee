// RAR archives through Pellora's RAR library: the block headers of formats 1.5 to 5, the
// comment, and the entries tested one by one, as TRAR calls it.
#include <cstring>

#include "FuzzInput.h"
#include "RarFuzzLimits.h"
#include "backends/RARArc/UnrarInterface.h"

extern "C" {
// The unrar entry points are declared with C linkage, so these calls bind to the library's
// unmangled symbols.
RARHANDLE RAROpenArchiveEx(RAROpenArchiveDataEx* data);
int RARCloseArchive(RARHANDLE handle);
int RARReadHeaderEx(RARHANDLE handle, RARHeaderDataEx* header);
int RARProcessFile(RARHANDLE handle, int operation, char* destPath, char* destName);
void RARSetChangeVolProc(RARHANDLE handle, CHANGEVOLPROC proc);
}

namespace {

// Returns 0 when the library asks for the next volume (RAR_VOL_ASK) and 1 for any other mode, so a
// split input is never continued from other files.
int NoFurtherVolume(char*, int mode) { return mode == RAR_VOL_ASK ? 0 : 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path = pelfuzz::InputFile(data, size, ".rar");
    // Static, so the 64 KiB comment buffer is not on the stack. Both passes and every run share
    // it.
    static char comment[65536];
    // Two passes over the same file. The first lists the file with split entries included and
    // skips their data. The second opens it for extraction and tests each entry.
    for (unsigned mode : {RAR_OM_LIST_INCSPLIT, RAR_OM_EXTRACT}) {
        RAROpenArchiveDataEx open;
        std::memset(&open, 0, sizeof open);
        open.ArcName = path.data();
        open.OpenMode = mode;
        open.CmtBuf = comment;
        open.CmtBufSize = sizeof comment;
        RARHANDLE h = RAROpenArchiveEx(&open);
        // If the library will not open the input in one mode, only that pass ends. The other mode
        // still runs.
        if (!h) continue;
        RARSetChangeVolProc(h, &NoFurtherVolume);
        static RARHeaderDataEx header;
        // The cap of 10000 headers ends a pass whose headers never run out.
        for (int entries = 0; entries < 10000 && RARReadHeaderEx(h, &header) == ERAR_SUCCESS; ++entries) {
            // A failed test ends the extraction pass. A failed skip while listing is ignored, and
            // the next header read decides whether to go on.
            if (RARProcessFile(h, mode == RAR_OM_EXTRACT ? RAR_TEST : RAR_SKIP, nullptr, nullptr) != ERAR_SUCCESS &&
                mode == RAR_OM_EXTRACT)
                break;
        }
        RARCloseArchive(h);
    }
    return 0;
}
