// The cabinet lister: rows, cabinet lines and totals of the session's cabinet
// (and the following cabinets of its set), read through the cabinet reader.
#pragma once
#include <QString>
#include <cstdint>

#include "STCabReader.h"
#include "host/ListerHost.h"

namespace pellora {

void ListCab(ListerHost& host, TSTCabReader& cabreader);

// The reader's handlers in list mode.
void cabreaderCabinetInfo(ListerHost& host, const QString& aNextCabName, uint16_t aSetID, uint16_t aCabNo);
void cabreaderCopyFile(ListerHost& host, const QString& aSrcFileName, int32_t anUncompressedSize, uint16_t aDate,
                       uint16_t aTime, uint16_t anAttrs, QString& aDstFullFileName);

// The next cabinet named by the last cabinet listed (read by the search in archives);
// never cleared while the program runs.
QString& NextCabinetName();

// "dd.mm.yyyy   hh:mm" from a DOS date and time.
QString CabDateText(uint16_t date, uint16_t time);

}  // namespace pellora
