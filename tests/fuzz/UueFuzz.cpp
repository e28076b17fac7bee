// UU-encoded files: the stored name and the decoding.
#include <cstdio>

#include "FuzzInput.h"
#include "UUCode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = pelfuzz::InputFile(data, size, ".uue");
    // The stored name is read on its own and its result is unused. The full decode then writes
    // into the scratch folder.
    pellora::GetUUFileName(path);
    const std::string out = pelfuzz::ScratchFolder() + "/decoded";
    pellora::UUDecode(path, out, [](const std::string&) {});
    // The decoded file is removed so it does not stay behind for the next input.
    std::remove(out.c_str());
    return 0;
}
