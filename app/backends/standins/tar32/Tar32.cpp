// Pellora's TAR library with the common archiver interface (prefix "Tar"); reading only,
// since Pellora writes TAR archives itself.
#include "TarFormat.h"
#include "ZuvLibrary.h"

namespace {
zuv::TarFormat gFormat;
zuv::Library gTar{gFormat, nullptr, 260};
}  // namespace

ZUV_EXPORTS(Tar, gTar)
