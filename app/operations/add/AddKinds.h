#pragma once
// The facts of adding that differ by kind, one row per kind Pellora can create: the New archive
// dialog's filters, the add window's controls and defaults, the checks of its confirmation, the
// command line each archiver is given and the volume sizes. Code of adding reads a column here
// instead of branching on the kind.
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

struct AddWindowSetup;
struct AddOptions;
struct AddPlan;

// What a command-line builder is given (step "Switches" of the confirmation).
struct AddCommandInput {
    const AddWindowSetup& setup;
    const AddOptions& options;
    QString listFile;     // the add list in the private temporary folder
    QString commentFile;  // the comment file beside it
    QString volume;       // the volume switch (VolumeSwitchText), may be empty
    int volumeItem;
    std::int64_t typedMegabytes;
    bool password;  // a password is given and goes on the command line
};
// Fills the command line (console kinds), the LHA switches or the volume bytes of `plan`.
using AddCommandBuilder = void (*)(const AddCommandInput& in, AddPlan& plan);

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
    AddCommandBuilder command = nullptr;
    bool solidByDefault = false;
    bool dosBoxByDefault = false;
    bool namesKeepFullPath = false;             // the tree folder stays in front of selected names
    bool recursiveNamesInTree = false;          // "*.*" of a recursive add carries the tree folder
    bool refusesEmptyPassword = false;          // an empty password switch would wait on the terminal
    bool archivePasswordCarried = false;        // the open archive's password and flags fill the window
    bool cabinetId = false;                     // the Cabinet ID field is offered and checked
    bool volumes = false;                       // volume sizes can be chosen for a new archive
    bool wildcards = true;                      // wildcards and the volume controls are offered
    bool autodetectVolume = true;               // "Autodetect" is a volume size of its own
    const char* typedVolume = "";               // volume switch for a typed size; %1 is the number
    int typedVolumeUnit = 1;                    // the typed megabytes are multiplied by it
    const char* volumeSwitches[8] = {};         // console switch per volume item, Autodetect first
    const std::int64_t* volumeBytes = nullptr;  // bytes per volume item for our own writers
    bool typedPasswordKept = false;             // a typed password becomes the session's password
    bool treeAtArchive = false;                 // the window's tree starts at the open archive's folder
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
