#pragma once
#include <cstdint>
#include <QString>
#include "kinds/ArchiveKind.h"

namespace pellora {

// The archive flags set by the listers and cleared by Close.
struct ArchiveFlags {
    bool PasswordProtected = false;
    bool Locked = false;
    bool AutoLocked = false;
    bool HasRecoveryRecords = false;
    bool Secured = false;
    bool HiddenEntries = false;
    bool EncryptedEntries = false;
    bool MultiVolume = false;
    bool Solid = false;
    bool EncryptedHeaders = false;
};

// The one archive session of the main window.
struct ArchiveSession {
    QString ArchivePath;                // empty = none open
    TArchiveKind ArchiveKind = akNone;  // survives Close on purpose
    ArchiveFlags Flags;
    std::uint16_t ChapterCount = 1;
    QString ChapterText;
    std::uint16_t InstallCandidates = 0;
    std::int32_t EntrySequence = 0;
    std::int64_t TotalSize = 0;
    std::int64_t TotalPacked = 0;
    bool KeepArchivePath = false;
};

// "Archive flags" body: two blanks and a label per set flag, in the fixed order.
QString ArchiveFlagsText(const ArchiveFlags& flags);

// Ratio of the totals: round(packed / size * 100) when both are positive, else "0".
QString TotalRatioText(const ArchiveSession& session);

// Attribute letters "A", "R", "H", "S" from a DOS attribute byte.
QString AttributeLetters(std::uint8_t attributes);

// A packed DOS date-time (date high, time low) as "short date, two blanks, short time"
// in the user's locale; empty when the value is not a valid date.
QString DosDateTimeText(std::uint32_t dosDateTime);

}  // namespace pellora
