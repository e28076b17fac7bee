#pragma once
// Unpacks, tests and writes entry data through libarchive, entry by entry in archive order.

#include <string>
#include <vector>

#include "RarHeaderReader.h"
#include "backends/RARArc/UnrarInterface.h"
#include "platform/safewrite/Target.h"

struct archive;
struct archive_entry;

namespace plr_unrar {

// The interface's error code for libarchive's last error ("CRC" -> data damaged,
// unsupported features -> unknown format, truncation -> read error, else `fallback`).
unsigned ErrorCodeOf(struct archive* a, unsigned fallback);

class RarDataReader {
public:
    explicit RarDataReader(std::vector<std::string> volumes) : volumes_(std::move(volumes)) {}
    RarDataReader(const RarDataReader&) = delete;
    RarDataReader& operator=(const RarDataReader&) = delete;
    ~RarDataReader();

    // Tests (RAR_TEST) or extracts (RAR_EXTRACT) entry number `ordinal` (0-based, in the order
    // the header reader returned them) into `destPath`. Returns 0 or an ERAR code.
    int Process(int ordinal, const RarEntry& entry, int operation, const std::string& destPath,
                PROCESSDATAPROC dataProc);

private:
    int Reopen();
    void Close();
    int MoveTo(int ordinal);
    int Extract(const RarEntry& entry, const std::string& destPath, PROCESSDATAPROC dataProc);
    int CopyData(const RarEntry& entry, pellora::safewrite::OutputFile* out, PROCESSDATAPROC dataProc);

    std::vector<std::string> volumes_;
    struct archive* a_ = nullptr;
    struct archive_entry* current_ = nullptr;
    int at_ = -1;
    pellora::safewrite::Target target_;  // the folder extracted to, kept from entry to entry
    std::string targetPath_;
};

}  // namespace plr_unrar
