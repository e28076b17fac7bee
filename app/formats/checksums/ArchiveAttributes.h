#pragma once
#include <QString>

namespace pellora {

// Resets a file's attributes to "archive only": on Linux that means it becomes writable for
// its owner again (read-only is the only one of those attributes the file system keeps).
void ResetToArchiveAttributes(const QString& fileName);

}  // namespace pellora
