#pragma once
// Reading ARJ archives: methods 0 to 4, CRC checks, multi-volume sets (.arj, .a01, ...)
// and garbled entries decoded with the password of the command ("-g").
#include "ZuvFormat.h"

namespace zuv {

class ArjFormat : public Format {
public:
    bool Check(const std::string& path) override;
    int Scan(const std::string& path, const Options& options, const EntryVisitor& visit, std::string& message) override;
};

// The name of volume `index` (1 = ".a01") of the set whose first volume is `first`.
std::string ArjVolumeName(const std::string& first, int index);

}  // namespace zuv
