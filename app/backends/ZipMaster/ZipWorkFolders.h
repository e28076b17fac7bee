#pragma once
// The hidden folders an add writes in beside the archive (".plr-add-" and six letters or
// digits). A finished add removes its own; one that was killed leaves it behind, so the next
// add beside it clears what is plainly abandoned.
#include <QString>
#include <cstdint>

namespace pellora {

// The template for QTemporaryDir: the archive's folder + "/.plr-add-XXXXXX".
QString WorkFolderTemplate(const QString& archive);

// True for a name a work folder has.
bool IsWorkFolderName(const QString& name);

// In `folder`, removes the work folders that belong to this user and in which nothing has
// changed for `idleSeconds` (neither the folder nor a file in it). Links are never followed;
// only regular files inside are removed, and a folder holding anything else stays. Returns
// how many folders went.
int RemoveStaleWorkFolders(const QString& folder, std::int64_t idleSeconds = 10 * 60);

}  // namespace pellora
