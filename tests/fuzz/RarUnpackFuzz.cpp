// Pellora's RAR decoders on raw packed data: the methods of formats 1.5, 2.0, 2.9 (LZ, PPMd,
// filters) and 5 (compression versions 0 and 1), each entry twice so that the solid path runs
// on the state the first one left, and the standard filters on raw blocks with raw parameters.
#include <algorithm>
#include <cstring>
#include <vector>

#include "RarFilters.h"
#include "RarFuzzLimits.h"
#include "RarUnpack.h"

namespace {

class MemorySource : public plr_unrar::ByteSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
        const std::size_t n = std::min(size, size_ - at_);
        std::memcpy(buffer, data_ + at_, n);
        at_ += n;
        return n;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

class CountingSink : public plr_unrar::ByteSink {
public:
    bool Write(const std::uint8_t*, std::size_t size) override {
        total += size;
        return true;
    }
    std::uint64_t total = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const unsigned selector = data[0];
    const std::uint64_t unpSize = (static_cast<std::uint64_t>(data[1]) << 12) + 1;
    data += 2;
    size -= 2;
    if (selector >= 0xF0) {
        // A standard filter over the input as its block, registers from the first bytes.
        static std::vector<std::uint8_t> mem(plr_unrar::kRar3FilterMemory + 4);
        std::uint32_t r[7] = {};
        for (int i = 0; i < 7 && static_cast<std::size_t>(i) < size; ++i) r[i] = data[i];
        const std::size_t n = std::min(size, plr_unrar::kRar3FilterMemory);
        std::memcpy(mem.data(), data, n);
        static const plr_unrar::Rar3FilterKind kinds[] = {
            plr_unrar::Rar3FilterKind::E8,    plr_unrar::Rar3FilterKind::E8E9, plr_unrar::Rar3FilterKind::Itanium,
            plr_unrar::Rar3FilterKind::Delta, plr_unrar::Rar3FilterKind::Rgb,  plr_unrar::Rar3FilterKind::Audio};
        std::size_t at = 0;
        plr_unrar::RunRar3Filter(kinds[selector % 6], mem.data(), static_cast<std::uint32_t>(n), r, selector, at);
        return 0;
    }
    // 50: format 5 with compression version 0; 70: version 1 (RAR 7), with a fractional dictionary.
    static const unsigned versions[] = {15, 20, 26, 29, 36, 50, 70};
    const unsigned version = versions[selector % 7];
    static plr_unrar::RarUnpacker unpacker;
    for (bool solid : {false, true}) {
        MemorySource source(data, size);
        CountingSink sink;
        if (version >= 50) {
            // Version 0, 1 MiB; version 1, 1 MiB and 5/32 of it.
            const std::uint64_t field = version == 70 ? 1 | (3u << 10) | (5u << 15) : (3u << 10);
            unpacker.Unpack5(source, unpSize, plr_unrar::ParseRar5CompressionInfo(field), solid, sink);
        } else {
            unpacker.Unpack(source, unpSize, version, solid, sink);
        }
        if (sink.total > unpSize) __builtin_trap();  // never more than the entry's size
    }
    return 0;
}
