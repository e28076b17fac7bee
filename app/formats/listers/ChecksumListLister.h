#pragma once
#include <functional>

#include "formats/checksums/ChecksumList.h"
#include "host/ListerHost.h"

namespace pellora {

// The common course of the SFV and MD5 listers; they differ in the reader and the width of
// the checksum column.
void ListChecksumList(ListerHost& host, int checksumColumnWidth,
                      const std::function<TChecksumList(const QString&)>& read);

}  // namespace pellora
