#pragma once
#include <string>

#include "ZuvCommand.h"

namespace zuv {

// Adds (a, m, f, u) or deletes (d) entries; the archive is rewritten through a temporary
// file that replaces it only when everything succeeded.
int ModifyLhaArchive(const Command& command, std::string& output);

}  // namespace zuv
