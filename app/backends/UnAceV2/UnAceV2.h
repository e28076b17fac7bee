// Loader and call layer of the ACE library: loads it by file name at run time, resolves
// its five entry points and fills the records of its three operations.
#pragma once
#include <QString>

#include "unacev2.h"

namespace pellora {

// Pellora's own ACE library, looked for in the program's library folder.
inline constexpr const char* kUnAceLibraryName = "libplr_unace.so";

// <folder of the program>/../lib/pellora
QString DefaultAceLibraryFolder();

// Loads dir + "/" + kUnAceLibraryName (dir + the name when dir is empty or ends with "/").
// False, with nothing loaded, when the file or one of the entry points is missing.
bool LoadUnAceDll(const QString& dir);
void UnloadUnAceDll();
bool UnAceDllLoaded();

// Calls the library's initialisation with Pellora's record; returns its result.
int AceInitDll(const QString& tempFolder);

// The three operations; they return the library's result (255 = cancelled by the user).
int AceList(const QString& archiveName);
int AceTest(const QString& archiveName, const QString& password);
// fileList: entry names separated by CR (13); "" extracts every entry.
int AceExtract(const QString& archiveName, const QString& destDir, const QString& password, const QString& fileList,
               bool excludePath);

// The comment buffer handed to the library at initialisation.
const char* AceCommentBuffer();

}  // namespace pellora
