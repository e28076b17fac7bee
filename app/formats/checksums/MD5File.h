#pragma once
#include <array>
#include <cstdint>
#include <QString>
#include <stdexcept>

namespace pellora {

using TMD5Digest = std::array<std::uint8_t, 16>;

// Raised when the file cannot be opened or read.
class EMD5Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// MD5 digest of a file, read in 4 KiB blocks.
TMD5Digest MD5File(const QString& fileName);

// The digest as 32 upper-case hexadecimal digits, bytes in order.
QString MD5Text(const TMD5Digest& digest);

}  // namespace pellora
