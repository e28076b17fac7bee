// LHA archives: headers of every level, every decoder, and the rewrite of a delete.
#include "LhaFormat.h"
#include "LhaModify.h"
#include "ZuvFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static zuv::LhaFormat format;
    static zuv::Library lib{format, &zuv::ModifyLhaArchive, 260};
    const std::string path = pelfuzz::InputFile(data, size, ".lzh");
    pelfuzz::RunZuvLibrary(lib, path, {"t \"" + path + "\"", "d \"" + path + "\" *.txt\r\n"});
    pelfuzz::ClearScratch();
    return 0;
}
