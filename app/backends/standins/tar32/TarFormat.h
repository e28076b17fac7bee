#pragma once
// Reading TAR archives (ustar, GNU, pax, long names, large files) through libarchive.
#include "ZuvFormat.h"

namespace zuv {

class TarFormat : public Format {
public:
    bool Check(const std::string& path) override;
    int Scan(const std::string& path, const Options& options, const EntryVisitor& visit, std::string& message) override;
};

}  // namespace zuv
