/*
 * Lists an SFV file through the shared checksum lister, checksum column width 75.
 */
#include "formats/checksums/SfvList.h"
#include "formats/listers/ChecksumListLister.h"
#include "formats/listers/FormatListers.h"

namespace pellora {

void ListSfv(ListerHost& host) { ListChecksumList(host, 75, ReadSfvList); }

}  // namespace pellora
