#include "AddKinds.h"

#include "AddTypes.h"

#include <QFileInfo>
#include <iterator>

namespace pellora {
namespace {

using K = NewArchiveCheck;

// In the New archive dialog's filter order.
const AddKindRow kRows[] = {
    {akJar, 1, "Jar archive (*.j)", ".j", K::Program, 4, 4, true, true, false},
    {akAce, 2, "Ace archive (*.ace)", ".ace", K::Program, 6, 6, true, true, false},
    {akZip, 3, "Zip archive (*.zip)", ".zip", K::None, 10, 10, true, true, true},
    {akRkive, 4, "Rkive archive (*.rkv)", ".rkv", K::Program, 3, 3, true, true, false},
    {akCab, 5, "Cabinet (*.cab)", ".cab", K::MustNotExist, 9, 9, true, false, true},
    {akGzip, 6, "Gzip file (*.gz)", ".gz", K::OneFile, 9, 9, true, false, true},
    {akBzip2, 7, "Bzip2 file (*.bz2)", ".bz2", K::OneFile, 9, 9, false, false, true},
    {akLha, 8, "Lha archive (*.lzh)", ".lzh", K::Library, 2, 2, true, true, true},
    {akUue, 9, "UU-encoded file (*.uue)", ".uue", K::OneFile, 9, 9, false, false, true},
    {akSfv, 10, "SFV checksum list (*.sfv)", ".sfv", K::None, 9, 9, false, false, true},
    {akTar, 11, "Tar archive (*.tar)", ".tar", K::Library, 9, 9, false, false, true},
    {akRar, 12, "Rar archive (*.rar)", ".rar", K::Program, 6, 6, true, true, false},
    {akSevenZip, 13, "7-Zip archive (*.7z)", ".7z", K::Program, 5, 3, true, true, false},
};

// Volume sizes per item, Autodetect first, 700 MB last.
struct VolumeColumn {
    TArchiveKind kind;
    const char* items[8];
};
const VolumeColumn kVolumeSwitches[] = {
    {akJar,
     {" -va ", " -v1440 ", " -v3000k ", " -v10000k ", " -v100000k ", " -v250000k ", " -v670000k ", " -v730000k "}},
    {akAce, {" -v ", " -v1440 ", " -v3000 ", " -v10000 ", " -v100000 ", " -v250000 ", " -v670000 ", " -v730000 "}},
    {akRar,
     {" -v1440 ", " -v1440 ", " -v3000k ", " -v10000k ", " -v100000k ", " -v250000k ", " -v670000k ", " -v730000k "}},
    {akRkive,
     {" -V ", " -V1440k ", " -V2930k ", " -V97656k ", " -V976562K ", " -V244140K ", " -V654296k ", " -V747520k "}},
    {akSevenZip, {"", " -v1440k ", " -v3m ", " -v10m ", " -v100m ", " -v250m ", " -v670m ", " -v730m "}},
};
const std::int64_t kZipBytes[8] = {0, 1457000, 3000000, 10000000, 100000000, 250000000, 670000000, 730000000};
// Cabinets have no Autodetect: it becomes 1,44 MB.
const std::int64_t kCabBytes[8] = {1446000, 1446000, 3145700, 10485700, 100000000, 250000000, 670000000, 700000000};

}  // namespace

const AddKindRow* AddKindInfo(TArchiveKind kind) {
    for (const AddKindRow& row : kRows)
        if (row.kind == kind) return &row;
    return nullptr;
}

const AddKindRow* AddKindOfFilter(int filter) {
    if (filter < 1 || filter > int(std::size(kRows))) return nullptr;
    return &kRows[filter - 1];
}

QStringList NewArchiveFilters() {
    QStringList out;
    for (const AddKindRow& row : kRows) out << QString::fromLatin1(row.filterName);
    return out;
}

QString ForceExtension(const QString& path, const QString& extension) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > slash ? path.left(dot) : path;
    return base + extension;
}

QString VolumeSwitchText(TArchiveKind kind, int volumeItem, std::int64_t n) {
    if (volumeItem == vbNone) return {};
    if (volumeItem == vbTyped) {
        switch (kind) {
            case akJar:
                return QStringLiteral(" -v%1k ").arg(1024 * n);
            case akAce:
                return QStringLiteral(" -v%1 ").arg(1024 * n);
            case akRar:
                return QStringLiteral(" -v%1k ").arg(1024 * n);
            case akRkive:
                return QStringLiteral(" -V%1K ").arg(1024 * n);
            case akSevenZip:
                return QStringLiteral(" -v%1m ").arg(n);
            default:
                return {};
        }
    }
    for (const VolumeColumn& column : kVolumeSwitches)
        if (column.kind == kind && volumeItem >= 0 && volumeItem < 8)
            return QString::fromLatin1(column.items[volumeItem]);
    return {};
}

std::int64_t VolumeBytes(TArchiveKind kind, int volumeItem, std::int64_t n) {
    if (volumeItem == vbNone) return 0;
    if (volumeItem == vbTyped) return 1048576 * n;
    if (volumeItem < 0 || volumeItem >= 8) return 0;
    return kind == akCab ? kCabBytes[volumeItem] : kZipBytes[volumeItem];
}

}  // namespace pellora
