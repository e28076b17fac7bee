/*
 * Holds one row of add facts per kind that can be created, in the New archive dialog's filter
 * order, and answers lookups on it by kind or by 1-based filter index. AddKindOfFilter indexes the
 * array directly, so it depends on each row's filter value being its position plus one, as all
 * thirteen rows are. The two volume helpers read a kind's row: VolumeSwitchText turns a volume
 * item into console switch text, and VolumeBytes turns it into the byte count for Pellora's own
 * writers. The filter list and ForceExtension need nothing beyond the table.
 */
#include "AddKinds.h"

#include "AddCommandLines.h"
#include "AddTypes.h"

#include <QFileInfo>
#include <iterator>

namespace pellora {
namespace {

using K = NewArchiveCheck;

// Bytes per volume item for the writers of our own, Autodetect first, 700 MB last.
const std::int64_t kZipBytes[8] = {0, 1457000, 3000000, 10000000, 100000000, 250000000, 670000000, 730000000};
// Cabinets have no Autodetect: it becomes 1,44 MB.
const std::int64_t kCabBytes[8] = {1446000, 1446000, 3145700, 10485700, 100000000, 250000000, 670000000, 700000000};

// In the New archive dialog's filter order.
const AddKindRow kRows[] = {
    {.kind = akJar,
     .filter = 1,
     .filterName = "Jar archive (*.j)",
     .extension = ".j",
     .check = K::Program,
     .sliderMax = 4,
     .sliderStart = 4,
     .sliderEnabled = true,
     .wtdEnabled = true,
     .ownWriter = false,
     .command = JarAddCommand,
     .archivePasswordCarried = true,
     .volumes = true,
     .typedVolume = " -v%1k ",
     .typedVolumeUnit = 1024,
     .volumeSwitches = {" -va ", " -v1440 ", " -v3000k ", " -v10000k ", " -v100000k ", " -v250000k ", " -v670000k ",
                        " -v730000k "},
     .typedPasswordKept = true},
    {.kind = akAce,
     .filter = 2,
     .filterName = "Ace archive (*.ace)",
     .extension = ".ace",
     .check = K::Program,
     .sliderMax = 6,
     .sliderStart = 6,
     .sliderEnabled = true,
     .wtdEnabled = true,
     .ownWriter = false,
     .command = AceAddCommand,
     .solidByDefault = true,
     .refusesEmptyPassword = true,
     .archivePasswordCarried = true,
     .volumes = true,
     .typedVolume = " -v%1 ",
     .typedVolumeUnit = 1024,
     .volumeSwitches = {" -v ", " -v1440 ", " -v3000 ", " -v10000 ", " -v100000 ", " -v250000 ", " -v670000 ",
                        " -v730000 "},
     .typedPasswordKept = true},
    {.kind = akZip,
     .filter = 3,
     .filterName = "Zip archive (*.zip)",
     .extension = ".zip",
     .check = K::None,
     .sliderMax = 10,
     .sliderStart = 10,
     .sliderEnabled = true,
     .wtdEnabled = true,
     .ownWriter = true,
     .command = VolumeBytesOnly,
     .refusesEmptyPassword = true,
     .volumes = true,
     .volumeBytes = kZipBytes},
    {.kind = akRkive,
     .filter = 4,
     .filterName = "Rkive archive (*.rkv)",
     .extension = ".rkv",
     .check = K::Program,
     .sliderMax = 3,
     .sliderStart = 3,
     .sliderEnabled = true,
     .wtdEnabled = true,
     .ownWriter = false,
     .command = RkiveAddCommand,
     .dosBoxByDefault = true,
     .namesKeepFullPath = true,
     .volumes = true,
     .typedVolume = " -V%1K ",
     .typedVolumeUnit = 1024,
     .volumeSwitches = {" -V ", " -V1440k ", " -V2930k ", " -V97656k ", " -V976562K ", " -V244140K ", " -V654296k ",
                        " -V747520k "}},
    {.kind = akCab,
     .filter = 5,
     .filterName = "Cabinet (*.cab)",
     .extension = ".cab",
     .check = K::MustNotExist,
     .sliderMax = 9,
     .sliderStart = 9,
     .sliderEnabled = true,
     .wtdEnabled = false,
     .ownWriter = true,
     .command = VolumeBytesOnly,
     .namesKeepFullPath = true,
     .recursiveNamesInTree = true,
     .cabinetId = true,
     .volumes = true,
     .autodetectVolume = false,
     .volumeBytes = kCabBytes},
    {.kind = akGzip,
     .filter = 6,
     .filterName = "Gzip file (*.gz)",
     .extension = ".gz",
     .check = K::OneFile,
     .sliderMax = 9,
     .sliderStart = 9,
     .sliderEnabled = true,
     .wtdEnabled = false,
     .ownWriter = true,
     .wildcards = false},
    {.kind = akBzip2,
     .filter = 7,
     .filterName = "Bzip2 file (*.bz2)",
     .extension = ".bz2",
     .check = K::OneFile,
     .sliderMax = 9,
     .sliderStart = 9,
     .sliderEnabled = false,
     .wtdEnabled = false,
     .ownWriter = true,
     .wildcards = false},
    {.kind = akLha,
     .filter = 8,
     .filterName = "Lha archive (*.lzh)",
     .extension = ".lzh",
     .check = K::Library,
     .sliderMax = 2,
     .sliderStart = 2,
     .sliderEnabled = true,
     .wtdEnabled = true,
     .ownWriter = true,
     .command = LhaAddSwitches},
    {.kind = akUue,
     .filter = 9,
     .filterName = "UU-encoded file (*.uue)",
     .extension = ".uue",
     .check = K::OneFile,
     .sliderMax = 9,
     .sliderStart = 9,
     .sliderEnabled = false,
     .wtdEnabled = false,
     .ownWriter = true,
     .wildcards = false},
    {.kind = akSfv,
     .filter = 10,
     .filterName = "SFV checksum list (*.sfv)",
     .extension = ".sfv",
     .check = K::None,
     .sliderMax = 9,
     .sliderStart = 9,
     .sliderEnabled = false,
     .wtdEnabled = false,
     .ownWriter = true,
     .wildcards = false,
     .treeAtArchive = true},
    {.kind = akTar,
     .filter = 11,
     .filterName = "Tar archive (*.tar)",
     .extension = ".tar",
     .check = K::Library,
     .sliderMax = 9,
     .sliderStart = 9,
     .sliderEnabled = false,
     .wtdEnabled = false,
     .ownWriter = true,
     .namesKeepFullPath = true,
     .recursiveNamesInTree = true,
     .wildcards = false,
     .treeAtArchive = true},
    {.kind = akRar,
     .filter = 12,
     .filterName = "Rar archive (*.rar)",
     .extension = ".rar",
     .check = K::Program,
     .sliderMax = 6,
     .sliderStart = 6,
     .sliderEnabled = true,
     .wtdEnabled = true,
     .ownWriter = false,
     .command = RarAddCommand,
     .solidByDefault = true,
     .refusesEmptyPassword = true,
     .volumes = true,
     .autodetectVolume = false,
     .typedVolume = " -v%1k ",
     .typedVolumeUnit = 1024,
     .volumeSwitches = {" -v1440 ", " -v1440 ", " -v3000k ", " -v10000k ", " -v100000k ", " -v250000k ", " -v670000k ",
                        " -v730000k "},
     .typedPasswordKept = true},
    {.kind = akSevenZip,
     .filter = 13,
     .filterName = "7-Zip archive (*.7z)",
     .extension = ".7z",
     .check = K::Program,
     .sliderMax = 5,
     .sliderStart = 3,
     .sliderEnabled = true,
     .wtdEnabled = true,
     .ownWriter = false,
     .command = SevenZipAddCommand,
     .solidByDefault = true,
     .refusesEmptyPassword = true,
     .volumes = true,
     .typedVolume = " -v%1m ",
     .typedVolumeUnit = 1,
     .volumeSwitches = {"", " -v1440k ", " -v3m ", " -v10m ", " -v100m ", " -v250m ", " -v670m ", " -v730m "}},
};

}  // namespace

// Scans the rows in order and returns the first row with the kind. A kind without a row, such as
// akNone, gives nullptr, which the callers in these files check before they read a column.
const AddKindRow* AddKindInfo(TArchiveKind kind) {
    for (const AddKindRow& row : kRows)
        if (row.kind == kind) return &row;
    return nullptr;
}

// Only 1..13 are accepted: filter 3 gives kRows[2], the Zip row, and 0 or 14 give nullptr. The
// lookup goes by position, not by the row's filter field.
const AddKindRow* AddKindOfFilter(int filter) {
    if (filter < 1 || filter > int(std::size(kRows))) return nullptr;
    return &kRows[filter - 1];
}

// The list keeps kRows order, so the dialog's zero-based index plus one is the filter that
// AddKindOfFilter takes.
QStringList NewArchiveFilters() {
    QStringList out;
    for (const AddKindRow& row : kRows) out << QString::fromLatin1(row.filterName);
    return out;
}

// Only a dot after the last '/' counts as an extension, and only '/' is read as a separator.
// "/a/b.tar" with ".zip" gives "/a/b.zip", while "/a.d/b" gives "/a.d/b.zip". With neither slash
// nor dot both indexes are -1 and the whole path is kept. A bare dot file such as "/a/.x" becomes
// "/a/.zip".
QString ForceExtension(const QString& path, const QString& extension) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > slash ? path.left(dot) : path;
    return base + extension;
}

// Three cases: vbNone gives empty text, vbTyped fills the row's typedVolume pattern, and items
// 0..7 take the row's preset switch.
QString VolumeSwitchText(TArchiveKind kind, int volumeItem, std::int64_t n) {
    if (volumeItem == vbNone) return {};
    if (volumeItem == vbTyped) {
        const AddKindRow* row = AddKindInfo(kind);
        if (!row || !*row->typedVolume) return {};
        // %1 is replaced by typedVolumeUnit times the typed number. For JAR with 5 typed
        // megabytes, " -v%1k " becomes " -v5120k " (1024 × 5); 7-Zip's unit of 1 gives " -v5m ".
        // Kinds whose typedVolume is empty, such as Zip or Cabinet, were already sent back empty
        // on the line above.
        return QString::fromLatin1(row->typedVolume).arg(row->typedVolumeUnit * n);
    }
    const AddKindRow* row = AddKindInfo(kind);
    // Rows that set no volume switches have eight null entries and give empty text, as does any
    // item outside 0..7. 7-Zip's Autodetect entry is an empty string, so that item also yields
    // empty text.
    if (!row || volumeItem < 0 || volumeItem >= 8 || !row->volumeSwitches[volumeItem]) return {};
    return QString::fromLatin1(row->volumeSwitches[volumeItem]);
}

std::int64_t VolumeBytes(TArchiveKind kind, int volumeItem, std::int64_t n) {
    if (volumeItem == vbNone) return 0;
    // Typed sizes are converted the same way for every kind, without looking at the row: 5 typed
    // megabytes give 5 × 1048576 = 5242880 bytes.
    if (volumeItem == vbTyped) return 1048576 * n;
    if (volumeItem < 0 || volumeItem >= 8) return 0;
    const AddKindRow* row = AddKindInfo(kind);
    // Presets come from the row's volumeBytes table. Kinds without a table, and kinds without a
    // row, give 0. Zip's Autodetect entry is 0 as well.
    return row && row->volumeBytes ? row->volumeBytes[volumeItem] : 0;
}

}  // namespace pellora
