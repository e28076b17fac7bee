#pragma once
#include <cstdint>
#include <QString>

namespace zipbench {

// Writes a stored ZIP with `folders` x `perFolder` small files (ZIP64 records when needed),
// straight to disk: a million entries take seconds, not minutes.
bool WriteManyEntryZip(const QString& path, int folders, int perFolder);

}  // namespace zipbench
