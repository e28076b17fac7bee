// Pellora's LHA library with the common archiver interface (prefix "Unlha").
#include "LhaFormat.h"
#include "LhaModify.h"
#include "ZuvLibrary.h"

namespace {
zuv::LhaFormat gFormat;
zuv::Library gLha{gFormat, &zuv::ModifyLhaArchive, 260};
}  // namespace

ZUV_EXPORTS(Unlha, gLha)
