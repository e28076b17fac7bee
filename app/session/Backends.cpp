#include "session/Backends.h"

#include "CabIntf.h"
#include "UnAceV2.h"

namespace pellora {

Backends::Backends(const QString& libraryFolder)
    : LibraryFolder(libraryFolder.isEmpty() ? DefaultAceLibraryFolder() : libraryFolder),
      rar(libraryFolder),
      lha(false, true, libraryFolder.toStdString()),
      arj(false, true, libraryFolder.toStdString()),
      tar(false, true, libraryFolder.toStdString()) {
    // The cabinet library is loaded once per process, from the folder named before first use.
    if (!libraryFolder.isEmpty()) SetCabinetLibraryFolder(libraryFolder);
}

}  // namespace pellora
