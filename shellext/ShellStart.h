#pragma once
#include <QString>
#include <QStringList>

namespace pellora::shell {

// Writes the shell list file (one path per line, each ended by CR LF) in Pellora's private
// temporary folder. The lines go to a new file of a unique name in that folder first, which
// then replaces "shell.lst" in one step, so no one can slip another file in its place.
// A path holding a line break cannot be one line of the list and is left out.
// False when the folder or the file could not be had.
bool WriteShellList(const QStringList& paths);

// Starts `program` with the argument vector `arguments` (never through a shell), in
// `workingFolder`, detached: the caller does not wait and the program outlives it.
// False when the program could not be found or the process not created.
bool StartDetached(const QString& program, const QStringList& arguments, const QString& workingFolder);

}  // namespace pellora::shell
