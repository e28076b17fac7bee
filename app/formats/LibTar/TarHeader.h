#pragma once
#include <cstdint>
#include <QByteArray>
#include <QString>

namespace pellora {

enum TTarPermission : std::uint16_t {
    tpReadByOwner = 0400,
    tpWriteByOwner = 0200,
    tpExecuteByOwner = 0100,
    tpReadByGroup = 0040,
    tpWriteByGroup = 0020,
    tpExecuteByGroup = 0010,
    tpReadByOther = 0004,
    tpWriteByOther = 0002,
    tpExecuteByOther = 0001,
};
using TTarPermissions = std::uint16_t;  // a set of TTarPermission bits
constexpr TTarPermissions kAllTarPermissions = 0777;

enum TTarMode : std::uint16_t { tmSetUid = 04000, tmSetGid = 02000, tmSaveText = 01000 };
using TTarModes = std::uint16_t;  // a set of TTarMode bits

enum class TFileType {
    ftNormal,
    ftLink,
    ftSymbolicLink,
    ftCharacter,
    ftBlock,
    ftDirectory,
    ftFifo,
    ftContiguous,
    ftDumpDir,
    ftMultiVolume,
    ftVolumeHeader,
};

// The type flag character of a file type.
char TarTypeFlag(TFileType type);

// One entry header.
struct TTarDirRec {
    QString Name;
    std::int64_t Size = 0;
    std::int64_t DateTime = 0;  // seconds since 1970-01-01 00:00 UTC
    TTarPermissions Permissions = kAllTarPermissions;
    TFileType FileType = TFileType::ftNormal;
    QString LinkName;
    std::int32_t UID = 0;
    std::int32_t GID = 0;
    QString UserName;
    QString GroupName;
    bool ChecksumOK = false;
    TTarModes Mode = 0;
    QString Magic = QStringLiteral("ustar");
    std::int32_t MajorDevNo = 0;
    std::int32_t MinorDevNo = 0;
    std::int64_t FilePos = 0;
};

// The records written before an entry's data: one 512-byte header, preceded by an extended
// header (with its data records) when the name does not fit the 100-byte field or the size
// does not fit 11 octal digits.
QByteArray TarHeaderRecords(const TTarDirRec& rec);

// The single 512-byte ustar header (name cut to 100 bytes, size as 11 octal digits or in
// base-256 form when larger).
QByteArray TarHeaderRecord(const TTarDirRec& rec);

// An octal field: right-aligned digits, leading zeros as blanks, the last digit always kept.
QByteArray TarOctal(std::int64_t value, int digits);

}  // namespace pellora
