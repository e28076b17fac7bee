#pragma once
// Memory ceilings of the decoders: the largest dictionary window and the largest PPM model pool.
// Pellora itself keeps the format's own limits (a window of 4 GiB, a pool of 256 MiB). The fuzz
// targets lower them once at start, so that the fuzzer's memory limit is left to catch leaks and
// runaway allocations instead of tripping on a legitimate large request.

#include <cstdint>

namespace plr_unrar {

struct DecoderMemoryLimits {
    std::uint64_t window = 4ull << 30;    // refused beyond this
    std::uint32_t ppmdPool = 256u << 20;  // a larger request gets a pool of this size
};

const DecoderMemoryLimits& CurrentDecoderMemoryLimits();
// For the fuzz targets only; call before the first archive is read.
void SetDecoderMemoryLimits(const DecoderMemoryLimits& limits);

}  // namespace plr_unrar
