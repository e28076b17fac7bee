/*
 * Declares the fixed starting subkey and S-box tables that AceBlowfish begins from.
 */
#pragma once
#include <cstdint>

namespace plr::ace {
extern const uint32_t kAceBlowfishP[18];
extern const uint32_t kAceBlowfishS[4][256];
}  // namespace plr::ace
