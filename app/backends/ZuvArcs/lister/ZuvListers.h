#pragma once
// The listers of LHA, ARJ and TAR archives (through the common archiver libraries) and of
// UU-encoded files. Each fills the entry list of the host from Session().ArchivePath.
#include "ZuvArcs.h"
#include "host/ListerHost.h"

namespace pellora {

// A library that cannot be loaded raises its adapter error (EZuvArchiveError); the caller's
// general error handling shows it.
void ListLha(ListerHost& host, TZuvArchive& lha);
void ListArj(ListerHost& host, TZuvArchive& arj);
void ListTar(ListerHost& host, TZuvArchive& tar);

// A compressed TAR (".tar.gz", ".tgz", ".tar.bz2", ".tbz", ".tbz2") that the TAR library
// reads is listed as the TAR it holds: the session's kind becomes TAR, so its entries are
// listed and extracted one by one as in a plain TAR. Returns false, having done nothing, for
// any other file (a plain ".gz" or ".bz2" stays one compressed file).
bool ListCompressedTar(ListerHost& host, TZuvArchive& tar);

// The UU-encoded file: one entry, the name its header gives.
void ListUue(ListerHost& host);

}  // namespace pellora
