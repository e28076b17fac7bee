#pragma once
// The archiver back-ends of one main window: made once by the window's controller and passed
// down to listers and operations, so that each window (and each test) has its own.
#include <QString>

#include "RARArc.h"
#include "STCabReader.h"
#include "ZipLister.h"
#include "ZipMaster.h"
#include "ZuvArcs.h"

namespace pellora {

struct Backends {
    // `libraryFolder`: where the archiver libraries are loaded from; empty = beside the program.
    explicit Backends(const QString& libraryFolder = QString());

    QString LibraryFolder;  // as given, else the program's library folder
    TZipMaster zip;
    ZipListHooks zipHooks;
    TRAR rar;
    TSTCabReader cab;
    TZuvLha lha;
    TZuvArj arj;
    TZuvTar tar;
};

}  // namespace pellora
