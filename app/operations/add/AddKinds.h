#pragma once
// The facts of adding that differ by kind: the New archive dialog's filters, the add window's
// method slider and the volume sizes each archiver is given.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "kinds/ArchiveKind.h"

namespace pellora {

// What the New archive dialog checks before a kind is created.
enum class NewArchiveCheck : std::uint8_t {
    None,
    Program,       // the console archiver must be there
    MustNotExist,  // cabinets are written once
    OneFile,       // GZIP, BZIP2, UUE: one file, no folder
    Library,       // the library is loaded when it is not
};

struct AddKindRow {
    TArchiveKind kind;
    int filter;              // 1-based index in the New archive dialog
    const char* filterName;  // the dialog's filter text
    const char* extension;   // forced onto the chosen name
    NewArchiveCheck check;
    int sliderMax;
    int sliderStart;
    bool sliderEnabled;
    bool wtdEnabled;  // the verb list can be changed
    bool ownWriter;   // written by Pellora's own code (temporary file, then rename)
};

// The row of a kind; nullptr for a kind Pellora cannot create.
const AddKindRow* AddKindInfo(TArchiveKind kind);
// The row of a 1-based filter index; nullptr outside 1..13.
const AddKindRow* AddKindOfFilter(int filter);
// The 13 filters as the file dialog writes them ("Name (*.ext)"), in order.
QStringList NewArchiveFilters();

// `path` with its extension replaced by `extension` (which starts with a dot); a name
// without extension gets it.
QString ForceExtension(const QString& path, const QString& extension);

// The volume switch of a console kind for a volume item (`typedMegabytes` for vbTyped); empty
// for none. The text keeps the blanks the archiver's command line reads.
QString VolumeSwitchText(TArchiveKind kind, int volumeItem, std::int64_t typedMegabytes);
// The byte count the ZIP component or the cabinet writer is given.
std::int64_t VolumeBytes(TArchiveKind kind, int volumeItem, std::int64_t typedMegabytes);

}  // namespace pellora
