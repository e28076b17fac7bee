#pragma once
#include <cstdint>
#include <QByteArray>

typedef struct zip zip_t;

namespace pellora {

// True when the WinZip AES authentication code of entry `index` matches its data for the password.
// AE-2 entries carry no CRC (the code is their only check), but libzip 1.7 compares their data
// with a CRC of 0 and reports a CRC error for every such entry of 20 bytes or more; the extractor
// asks this instead before it believes such an error.
bool AesAuthenticationMatches(zip_t* archive, std::uint64_t index, const QByteArray& password);

}  // namespace pellora
