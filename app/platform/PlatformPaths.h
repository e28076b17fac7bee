#pragma once
#include <QString>

namespace pellora {

// Folder of the running program, with a trailing "/".
QString ProgramDir();

// The system's temporary folder, with a trailing "/".
QString SystemTempDir();

// Pellora's private per-user folder for work files, the default temporary folder and
// "shell.lst": mode 0700, owned by the user, checked before use. Trailing "/".
// Empty when no safe folder can be had.
QString PrivateTempDir();

// Makes sure `folder` is a real folder (not a link) owned by the user with no access for
// others, creating it with mode 0700 when missing. False when that cannot be ensured.
bool EnsurePrivateFolder(const QString& folder);

// The list file the shell extension writes before it starts Pellora.
QString ShellListFile();

// Absolute, normalised form of a path (Linux has no short names to expand).
QString LongForm(const QString& path);

// Folder part of a path without the trailing "/" (except for the root "/").
QString FolderPart(const QString& path);

// The program's own HTML help page.
QString HelpFile();

}  // namespace pellora
