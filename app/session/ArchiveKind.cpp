/*
 * Looks up an archive kind's display name by number; zero and numbers from kArchiveKindCount up
 * give an empty string.
 */
#include "session/ArchiveKind.h"

namespace pellora {

QString ArchiveKindName(TArchiveKind kind) {
    static const char* const names[kArchiveKindCount] = {
        "", "Jar", "Ace", "Zip", "Rar", "Lha", "Rkive", "Arj", "Cab",
        "Gzip", "UUE", "SFV", "Tar", "Bzip2", "MD5", "HKI", "7-Zip"};
    return kind < kArchiveKindCount ? QString::fromLatin1(names[kind]) : QString();
}

}  // namespace pellora
