#include "RarCompressionInfo.h"

namespace plr_unrar {

Rar5CompressionInfo ParseRar5CompressionInfo(std::uint64_t field) {
    Rar5CompressionInfo info;
    info.version = static_cast<unsigned>(field & 0x3F);
    info.solid = (field & 0x40) != 0;
    info.method = static_cast<unsigned>((field >> 7) & 7);
    if (info.version == 1) {
        // Five bits of exponent and five of fraction: up to 128 KiB << 31, plus 31/32 of it.
        const std::uint64_t base = 0x20000ull << ((field >> 10) & 0x1F);
        info.dictionarySize = base + base / 32 * ((field >> 15) & 0x1F);
    } else {
        info.dictionarySize = 0x20000ull << ((field >> 10) & 0x0F);
    }
    return info;
}

std::uint32_t DictionaryKiBForRecord(std::uint64_t bytes) {
    const std::uint64_t kib = bytes / 1024;
    return kib > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(kib);
}

}  // namespace plr_unrar
