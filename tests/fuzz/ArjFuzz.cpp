// ARJ archives: headers, methods 1 to 4 and garbled entries.
#include "ArjFormat.h"
#include "ZuvFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static zuv::ArjFormat format;
    // Static, so the format and library are built once per process; each input only rewrites the
    // file and runs both commands again.
    static zuv::Library lib{format, nullptr, 260};
    const std::string path = pelfuzz::InputFile(data, size, ".arj");
    pelfuzz::RunZuvLibrary(lib, path, {"t -v \"" + path + "\"", "t -gsecret -v \"" + path + "\""});
    return 0;
}
