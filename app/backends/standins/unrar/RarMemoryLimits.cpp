/*
 * Holds the process-wide decoder limits in one global, returned by reference and replaced whole.
 */
#include "RarMemoryLimits.h"

namespace plr_unrar {

namespace {
DecoderMemoryLimits g_limits;
}

const DecoderMemoryLimits& CurrentDecoderMemoryLimits() { return g_limits; }

void SetDecoderMemoryLimits(const DecoderMemoryLimits& limits) { g_limits = limits; }

}  // namespace plr_unrar
