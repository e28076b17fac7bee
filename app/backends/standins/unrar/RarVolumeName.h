#pragma once
#include <string>

namespace plr_unrar {

// Name of the volume after `path`.
// New naming: the last group of digits in the file name counts up, keeping its width
// ("a.part09.rar" -> "a.part10.rar"). Old naming: ".rar" -> ".r00" -> ".r01" ... ".r99" -> ".s00".
std::string NextVolumeName(const std::string& path, bool newNaming);

}  // namespace plr_unrar
