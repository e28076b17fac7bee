#pragma once
// Rebuilds a ZIP archive whose central directory or end record is damaged or missing: every
// plausible local entry of the source is copied to a new archive, which gets a fresh central
// directory and end record. The source is never loaded whole: headers and the data to check
// are read from the file a piece at a time, damaged stretches are searched through a mapping.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellora {

// A source that cannot be read or a destination that cannot be written.
class ZipRepairError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ZipRepairReport {
    std::uint64_t entries = 0;             // entries written to the new archive
    std::vector<std::string> crcFailures;  // entries whose data do not give their CRC-32
    std::uint64_t unchecked = 0;           // entries that could not be checked (encrypted, other methods)
};

// Called now and then with the source bytes dealt with so far; returning false stops the
// repair (the destination is then not written, and ZipRepairError says so).
using ZipRepairProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Where the entries are checked against their CRC-32: beside the copying, on a second thread
// (the default), or after it on the calling thread. Both give the same archive and report.
enum class ZipRepairChecking { Overlapped, SameThread };

// True when DstFile was written. It is written under a temporary name beside it and renamed
// into place at the end, so a failure leaves whatever had that name untouched.
// Throws ZipRepairError when the source cannot be read or the destination cannot be written.
// `progress` is only ever called on the calling thread.
bool RepairZip(const std::string& SrcFile, const std::string& DstFile, ZipRepairReport* report = nullptr,
               const ZipRepairProgress& progress = {}, ZipRepairChecking checking = ZipRepairChecking::Overlapped);

}  // namespace pellora
