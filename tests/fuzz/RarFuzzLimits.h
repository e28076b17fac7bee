#pragma once
// Smaller decoder ceilings than Pellora's own for the RAR fuzz targets: a PPM pool of 256 MiB or
// a window of gigabytes is a legitimate request, but under the sanitizers it trips the fuzzer's
// memory limit. Set at load, so that both the libFuzzer and the plain build run with them.
#include "RarMemoryLimits.h"

namespace {

[[maybe_unused]] const bool kLimitsLowered = [] {
    plr_unrar::DecoderMemoryLimits limits;
    limits.window = 64u << 20;
    limits.ppmdPool = 16u << 20;
    plr_unrar::SetDecoderMemoryLimits(limits);
    return true;
}();

}  // namespace
