#pragma once
#include <cstdint>
#include <QString>

namespace pellora {

// Kind of the open archive; the numbers are compared by value everywhere.
enum TArchiveKind : std::uint8_t {
    akNone = 0,
    akJar = 1,
    akAce = 2,
    akZip = 3,
    akRar = 4,
    akLha = 5,
    akRkive = 6,
    akArj = 7,
    akCab = 8,
    akGzip = 9,
    akUue = 10,
    akSfv = 11,
    akTar = 12,
    akBzip2 = 13,
    akMd5 = 14,
    akHki = 15,
    akSevenZip = 16,
};

constexpr int kArchiveKindCount = 17;

// Short display name of a kind ("Zip", "7-Zip", ...); empty for akNone.
QString ArchiveKindName(TArchiveKind kind);

}  // namespace pellora
