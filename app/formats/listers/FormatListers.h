#pragma once
#include "host/ListerHost.h"

namespace pellora {

// One lister per kind (signature ListerFunction); each lists host.Session().ArchivePath.
void ListGzip(ListerHost& host);   // one entry: the stored name or the archive name
void ListBzip2(ListerHost& host);  // one entry: the archive name without its extension
void ListSfv(ListerHost& host);    // one entry per listed file, expected CRC in column 2
void ListMd5(ListerHost& host);    // the one file of the list, expected digest in column 2

}  // namespace pellora
