/*
 * Lists an MD5 file through the shared checksum lister, checksum column width 240.
 */
#include "formats/checksums/Md5List.h"
#include "formats/listers/ChecksumListLister.h"
#include "formats/listers/FormatListers.h"

namespace pellora {

void ListMd5(ListerHost& host) { ListChecksumList(host, 240, ReadMd5List); }

}  // namespace pellora
