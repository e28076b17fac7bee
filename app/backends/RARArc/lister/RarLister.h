#pragma once
// The RAR lister: fills the entry list, the information lines and the totals of the open
// RAR archive through TRAR's list operation.
#include "RARArc.h"
#include "host/ListerHost.h"

namespace pellora {

// Lists host.Session().ArchivePath. TRAR's list events are pointed at the handlers below
// for the run and given back afterwards; an OnError the owner did not assign is answered
// with a message box.
void ListRar(ListerHost& host, TRAR& rar);

// Event handlers of the listing (one call per header, per comment, per archive header).
void RARListFile(ListerHost& host, const RARHeaderDataEx& header);
void RARComment(ListerHost& host, const TComment& comment);
void RARListarchive(ListerHost& host, const RAROpenArchiveDataEx& archive);

}  // namespace pellora
