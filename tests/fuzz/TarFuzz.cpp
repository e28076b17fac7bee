// TAR archives as the TAR library reads them (headers through libarchive, entry data).
#include "TarFormat.h"
#include "ZuvFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static zuv::TarFormat format;
    static zuv::Library lib{format, nullptr, 260};
    const std::string path = pelfuzz::InputFile(data, size, ".tar");
    pelfuzz::RunZuvLibrary(lib, path, {"t \"" + path + "\""});
    return 0;
}
