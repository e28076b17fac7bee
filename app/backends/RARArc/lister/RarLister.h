#pragma once
// The RAR lister: fills the entry list, the information lines and the totals of the open
// RAR archive through TRAR's list operation.
#include <functional>

#include "RARArc.h"
#include "host/ListerHost.h"

namespace pellora {

// How a listing reaches the session's password. `ask` fills `password` (the session's, or
// the password window's answer when the session has none) and returns false when none was
// given; `forget` drops a password the archive refused, so it is never offered again.
struct RarListPassword {
    std::function<bool(QString& password)> ask;
    std::function<void()> forget;
};

// Lists host.Session().ArchivePath. TRAR's list events are pointed at the handlers below
// for the run and given back afterwards; an OnError or OnReqPassword the owner did not
// assign is answered here: an archive whose names are encrypted asks for its password
// before its headers are read, and a refusal is told in one message.
void ListRar(ListerHost& host, TRAR& rar, const RarListPassword& password = {});

// The one message of a listing that failed on encrypted names: no password, a wrong one, or
// a library that cannot decrypt them. Empty when `code` is not such a failure.
QString EncryptedHeadersMessage(int code, bool passwordGiven, bool ownLibrary);

// Event handlers of the listing (one call per header, per comment, per archive header).
void RARListFile(ListerHost& host, const RARHeaderDataEx& header);
void RARComment(ListerHost& host, const TComment& comment);
void RARListarchive(ListerHost& host, const RAROpenArchiveDataEx& archive);

}  // namespace pellora
