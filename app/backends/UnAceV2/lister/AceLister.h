// The ACE lister of the main window: lists the session's archive through the ACE library.
#pragma once
#include <QString>

#include "host/ListerHost.h"

namespace pellora {

// Lists Session().ArchivePath; the library is looked for in libraryFolder.
void ListAce(ListerHost& host, const QString& libraryFolder, const QString& tempFolder);
// Same with the program's library folder (signature of ListerFunction).
void ListAce(ListerHost& host);

}  // namespace pellora
