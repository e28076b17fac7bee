// The cabinet lister: rows, cabinet lines and totals of the session's cabinet
// (and the following cabinets of its set), read through the cabinet reader.
#pragma once
#include <QString>
#include <cstdint>
#include <vector>

#include "STCabReader.h"
#include "host/ListerHost.h"

namespace pellora {

void ListCab(ListerHost& host, TSTCabReader& cabreader);

// The reader's handlers in list mode.
void cabreaderCabinetInfo(ListerHost& host, const QString& aNextCabName, uint16_t aSetID, uint16_t aCabNo);
// `ratio` is the ratio of the file's folder (CabFolderRatios).
void cabreaderCopyFile(ListerHost& host, const QString& aSrcFileName, int32_t anUncompressedSize, uint16_t aDate,
                       uint16_t aTime, uint16_t anAttrs, QString& aDstFullFileName, const QString& ratio = QString());

// The main window's answer when the reader needs the next cabinet of a set (listing and
// extraction alike). When the cabinet is where the set says, nothing is asked. Otherwise
// "Next Volume file not found: <file>" / "Please change Disk" (OK, Cancel): Cancel stops the
// run; after OK the file is looked for once more, and when it is still missing the user may
// name it (the Open dialog; aCabPath then names that file). Nothing given stops the run.
// `unattended`: nobody could act on the question, so it is asked once and never repeated.
void cabreaderNextCabinet(UserInterface& ui, bool unattended, const QString& aCabName, QString& aCabPath,
                          bool& anAbort);

// The next cabinet named by the last cabinet listed (read by the search in archives);
// never cleared while the program runs.
QString& NextCabinetName();

// A DOS date and time in the list's one date form (as every kind shows it); "?" when invalid.
QString CabDateText(uint16_t date, uint16_t time);

// The ratio of each folder of one cabinet file, in folder order: its compressed data blocks
// against the bytes they unpack to, as "NN%" ("" for a folder without data). Empty when the
// file is not a readable cabinet; a damaged block list ends the count early.
std::vector<QString> CabFolderRatios(const QString& cabinetPath);

}  // namespace pellora
