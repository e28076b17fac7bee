// Names, comments and the AV text are stored in the DOS code page; callers get UTF-8.
#pragma once
#include <string>

namespace plr::ace {

// Valid UTF-8 stays as it is; anything else is read as code page 850.
std::string ToUtf8(const std::string& stored);

}  // namespace plr::ace
