#pragma once
// The listers of LHA, ARJ and TAR archives (through the common archiver libraries) and of
// UU-encoded files. Each fills the entry list of the host from Session().ArchivePath.
#include "ZuvArcs.h"
#include "session/ListerHost.h"

namespace pellora {

// The program's one object per library, made on first use (loaded when a lister needs it).
TZuvLha& ZuvLhaLibrary();
TZuvArj& ZuvArjLibrary();
TZuvTar& ZuvTarLibrary();

// A library that cannot be loaded raises its adapter error (EZuvArchiveError); the caller's
// general error handling shows it.
void ListLha(ListerHost& host, TZuvArchive& lha);
void ListArj(ListerHost& host, TZuvArchive& arj);
void ListTar(ListerHost& host, TZuvArchive& tar);

// The same with the program's library objects (ListerFunction shape, for Open).
void ListLha(ListerHost& host);
void ListArj(ListerHost& host);
void ListTar(ListerHost& host);
void ListUue(ListerHost& host);

}  // namespace pellora
