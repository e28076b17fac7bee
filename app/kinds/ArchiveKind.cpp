/*
 * Looks up a kind's display name in its kind table row.
 */
#include "kinds/ArchiveKind.h"

#include "kinds/KindTable.h"

namespace pellora {

QString ArchiveKindName(TArchiveKind kind) { return QString::fromLatin1(KindInfo(kind).name); }

}  // namespace pellora
