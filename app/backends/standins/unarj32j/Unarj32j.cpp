// Pellora's ARJ library with the common archiver interface (prefix "Unarj"); reading only.
#include "ArjFormat.h"
#include "ZuvLibrary.h"

namespace {
zuv::ArjFormat gFormat;
zuv::Library gArj{gFormat, nullptr, 260};
}  // namespace

ZUV_EXPORTS(Unarj, gArj)
ZUV_EXPORT WORD UnarjGetSubVersion() { return 0; }
