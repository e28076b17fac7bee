#include "RarCompressionInfo.h"

namespace plr_unrar {

Rar5CompressionInfo ParseRar5CompressionInfo(std::uint64_t field) {
    Rar5CompressionInfo info;
    info.version = static_cast<unsigned>(field & 0x3F);
    info.solid = (field & 0x40) != 0;
    info.method = static_cast<unsigned>((field >> 7) & 7);
    // Version 1 has five bits of exponent (up to 128 KiB << 31), version 0 four. Both take the
    // fraction: RAR 5 leaves it 0, and a window larger than the data needs never decodes wrong,
    // whereas one too small would.
    const unsigned exponent = static_cast<unsigned>((field >> 10) & (info.version == 1 ? 0x1F : 0x0F));
    const std::uint64_t base = 0x20000ull << exponent;
    info.dictionarySize = base + base / 32 * ((field >> 15) & 0x1F);
    // Flags above the fraction are not described for version 1: such data is not guessed at.
    info.unknownFlags = info.version == 1 && (field >> 20) != 0;
    return info;
}

std::uint32_t DictionaryKiBForRecord(std::uint64_t bytes) {
    const std::uint64_t kib = bytes / 1024;
    return kib > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(kib);
}

}  // namespace plr_unrar
