#pragma once
// The split form of a ZIP archive that `zip -s` writes: volumes of at most a given size named
// name.z01, name.z02, ... and, last, name.zip; each entry's offsets count from the start of the
// volume that holds its header. Headers and the end record never straddle two volumes.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace pellora {

// Writes the split form of the complete archive `wholeZip` beside `zipPath` (which names the
// last volume). An archive that fits into one volume becomes `zipPath` as it is. The volumes
// are written under temporary names and take their names only when all are complete; false
// with `error` set otherwise (nothing of the set is left then). `written` receives the
// volume names in order. ZIP64 archives are refused.
bool WriteSplitZip(const QString& wholeZip, const QString& zipPath, std::int64_t volumeSize, QString* error = nullptr,
                   QStringList* written = nullptr);

}  // namespace pellora
