#pragma once
// Reading LHA archives: every header level, methods -lh0- to -lh7- (not -lh2-/-lh3-),
// -lzs-, -lz4-, -lz5- and -lhd- folders.
#include "ZuvFormat.h"

namespace zuv {

class LhaFormat : public Format {
public:
    bool Check(const std::string& path) override;
    int Scan(const std::string& path, const Options& options, const EntryVisitor& visit, std::string& message) override;
};

// Decodes `packed` bytes of `method` data at the file's position into exactly `size` bytes.
int DecodeLhaData(std::FILE* file, const std::string& method, std::uint64_t packed, std::uint64_t size,
                  const DataSink& sink, std::string& message);

}  // namespace zuv
