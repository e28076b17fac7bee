/*
 * Holds the static per-kind table and the lookups over it. KindInfo indexes rows by kind,
 * KindOfExtension scans their extension lists, KindAcceptsDrop applies a row's drop rule, and
 * LocateKindProgram resolves a row's program name to a path through FindProgramFile. Rows must
 * stay in enum order because KindInfo reads row kind − 1, which its assert checks. akNone and
 * out-of-range values get one shared empty row instead.
 */
#include "kinds/KindTable.h"

#include <QFileInfo>
#include <iterator>

namespace pellora {
namespace {

using F = KindFamily;
using D = DropRule;
using C = CancelRoute;
using P = ProgramPlace;
using W = PasswordRule;
using N = NameCodePage;

// These are shared capability masks that the rows below combine with per-kind extras.
constexpr std::uint16_t kRead = kcView | kcExtract | kcProperties;
constexpr std::uint16_t kWrite = kcAdd | kcDelete | kcChangeMenu;
// This mask holds every control bit except ewUpdateChoices, which rows add on their own.
constexpr std::uint8_t kAllControls = ewDosBox | ewDosBoxLabel | ewFolderChoice | ewFileChoice;

// One row per kind, in kind order. Columns as in KindRow. Test is offered for every kind that
// holds data and has a way to check it; unhki has no test verb, so HKI archives offer none.
const KindRow kRows[] = {
    {akJar,      "Jar",
     {".J"},     ".J",
     F::Console, kWrite | kcChangeButton | kRead | kcTest,
     D::Always,  C::Console,
     "jar32",    P::ArchiverFolder,
     "-g",       W::WhenProtected,
     true,       8,
     N::Oem850,  ewUpdateChoices | ewDosBox | ewFolderChoice | ewFileChoice,
     "",         "l -jb1-",
     true,       "-he"},
    {akAce,
     "Ace",
     {".ACE"},
     ".ACE",
     F::AceLibrary,
     kWrite | kcChangeButton | kRead | kcTest | kcSearch,
     D::UnlessLocked,
     C::ConsoleThenAce,
     "ace32",
     P::ArchiverFolder,
     "-p",
     W::WhenProtected,
     false,
     0,
     N::Utf8,
     kAllControls,
     ""},
    {akZip,
     "Zip",
     {".ZIP", ".JAR", ".WAR", ".PK3"},
     ".ZIP",
     F::ZipComponent,
     kWrite | kcChangeButton | kRead | kcTest,
     D::Always,
     C::ZipWhenBusy,
     "",
     P::None,
     "",
     W::None,
     false,
     0,
     N::Utf8,
     ewFolderChoice | ewFileChoice,
     ""},
    {akRar,
     "Rar",
     {".RAR"},
     ".RAR",
     F::RarLibrary,
     kWrite | kcChangeButton | kRead | kcTest,
     D::Never,
     C::ConsoleThenRar,
     "rar",
     P::ArchiverFolder,
     "-p",
     W::None,
     false,
     0,
     N::Oem850,
     ewFileChoice,
     ""},
    {akLha,
     "Lha",
     {".LZH", ".LHA"},
     ".LZH",
     F::CommonArchiver,
     kWrite | kRead | kcTest,
     D::Always,
     C::Operation,
     "",
     P::None,
     "",
     W::None,
     false,
     0,
     N::Utf8,
     kAllControls,
     ""},
    {akRkive,        "Rkive",      {".RKV"},   ".RKV",  F::Console,
     kRead | kcTest, D::Never,     C::Console, "rkive", P::ArchiverFolder,
     "-P",           W::WhenGiven, true,       0,       N::Oem850,
     kAllControls,   "-",          "-v -y",    false,   ""},
    {akArj,
     "Arj",
     {".ARJ"},
     "",
     F::CommonArchiver,
     kRead | kcTest,
     D::Never,
     C::Operation,
     "",
     P::None,
     "",
     W::None,
     false,
     0,
     N::Utf8,
     kAllControls,
     ""},
    {akCab,
     "Cab",
     {".CAB"},
     ".CAB",
     F::Cabinet,
     kcChangeButton | kRead | kcTest,
     D::Never,
     C::Cabinet,
     "",
     P::None,
     "",
     W::None,
     false,
     0,
     N::Utf8,
     ewFolderChoice | ewFileChoice,
     ""},
    {akGzip,
     "Gzip",
     {".GZ", ".TGZ"},
     ".GZ",
     F::OwnFormat,
     kRead | kcTest,
     D::Never,
     C::Operation,
     "",
     P::None,
     "",
     W::None,
     false,
     0,
     N::Utf8,
     0,
     ""},
    {akUue,
     "UUE",
     {".UUE"},
     "",
     F::OwnFormat,
     kcExtract | kcProperties | kcTest,
     D::Never,
     C::Operation,
     "",
     P::None,
     "",
     W::None,
     false,
     0,
     N::Utf8,
     0,
     ""},
    {akSfv,
     "SFV",
     {".SFV"},
     "",
     F::OwnFormat,
     kcTest,
     D::Never,
     C::ChecksumList,
     "",
     P::None,
     "",
     W::None,
     false,
     0,
     N::Utf8,
     ewUpdateChoices | kAllControls,
     ""},
    {akTar,
     "Tar",
     {".TAR"},
     "",
     F::CommonArchiver,
     kRead | kcTest,
     D::Never,
     C::Operation,
     "",
     P::None,
     "",
     W::None,
     false,
     0,
     N::Utf8,
     ewFileChoice,
     ""},
    {akBzip2,
     "Bzip2",
     {".BZ2", ".TBZ", ".TBZ2"},
     "",
     F::OwnFormat,
     kRead | kcTest,
     D::Never,
     C::Operation,
     "",
     P::None,
     "",
     W::None,
     false,
     0,
     N::Utf8,
     ewUpdateChoices | kAllControls,
     ""},
    {akMd5,
     "MD5",
     {".MD5"},
     "",
     F::OwnFormat,
     kRead | kcTest,
     D::Never,
     C::None,
     "",
     P::None,
     "",
     W::None,
     false,
     0,
     N::Utf8,
     ewUpdateChoices | kAllControls,
     ""},
    {akHki, "HKI",   {".HKI"}, "", F::Console, kRead,        D::Never, C::Console, "unhki", P::ArchiverFolder,
     "",    W::None, false,    0,  N::Utf8,    kAllControls, "",       "l",        true,    ""},
    {akSevenZip,
     "7-Zip",
     {".7Z", ".001"},
     "",
     F::Console,
     kWrite | kRead | kcTest,
     D::Always,
     C::Console,
     "7za",
     P::ProgramFolder,
     "-p",
     W::WhenProtected,
     false,
     0,
     N::Utf8,
     ewDosBox | ewFileChoice,
     "",
     "l",
     true,
     ""},
};
// There are sixteen rows for seventeen enum values because akNone has no row; a kind added without
// a row stops the build.
static_assert(std::size(kRows) == kArchiveKindCount - 1, "one row per kind");

// This row is returned for akNone and out-of-range kinds. Its drop rule is Always, so
// KindAcceptsDrop(akNone, …) gives true, and its empty program name makes LocateKindProgram report
// not found.
const KindRow kNoKind{akNone,  "", {},      "",    F::None, 0,       D::Always, C::None, "",
                      P::None, "", W::None, false, 0,       N::Utf8, 0,         ""};

// An empty folder stays empty, so the result is the bare name; "/opt" becomes "/opt/", and "/opt/"
// stays as it is.
QString WithSlash(const QString& folder) { return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/'; }

bool IsProgramFile(const QString& path) {
    const QFileInfo info(path);
    // QFileInfo follows symlinks here, so a link to an executable file counts, while a folder
    // never does.
    return info.isFile() && info.isExecutable();
}

}  // namespace

const KindRow& KindInfo(TArchiveKind kind) {
    // Kind 17 and above fall back to the empty row instead of indexing past the table.
    if (kind == akNone || kind >= kArchiveKindCount) return kNoKind;
    // For example, akZip (3) reads kRows[2].
    const KindRow& row = kRows[kind - 1];
    Q_ASSERT(row.kind == kind);
    return row;
}

const KindRow* KindRowsBegin() { return std::begin(kRows); }
const KindRow* KindRowsEnd() { return std::end(kRows); }

// Expects the uppercase extension with its dot, as in ".ZIP"; an unmatched extension keeps
// `current`.
TArchiveKind KindOfExtension(const QString& upperExtension, TArchiveKind current) {
    // The first match in table order wins; ".JAR" gives akZip, because the Jar row lists only
    // ".J".
    for (const KindRow& row : kRows)
        for (const char* e : row.extensions)
            if (e && upperExtension == QLatin1String(e)) return row.kind;
    return current;
}

bool KindAcceptsDrop(TArchiveKind kind, bool locked) {
    // By the table, Jar, Zip, Lha and 7-Zip always accept, Ace accepts only when unlocked, and
    // every other kind never accepts.
    switch (KindInfo(kind).drop) {
        case DropRule::Always:
            return true;
        case DropRule::UnlessLocked:
            return !locked;
        case DropRule::Never:
            return false;
    }
    // This line is reached only for a value outside the three enumerators.
    return false;
}

QString FindProgramFile(const QString& folder, const QString& baseName, const QString& pathValue) {
    // An empty base name never matches a file, so kinds with no program in their row stop here.
    if (baseName.isEmpty()) return {};
    // The given folder is tried before PATH.
    if (!folder.isEmpty() && IsProgramFile(WithSlash(folder) + baseName)) return WithSlash(folder) + baseName;
    // PATH entries are tried in order, and empty or relative entries are skipped. With folder
    // "/opt/arc", base "rar" and PATH "/usr/bin:bin", it tries /opt/arc/rar, then /usr/bin/rar,
    // and skips "bin".
    for (const QString& dir : pathValue.split(u':')) {
        // A relative PATH folder would make the program depend on the current folder.
        if (!dir.startsWith(u'/')) continue;
        const QString candidate = WithSlash(dir) + baseName;
        if (IsProgramFile(candidate)) return candidate;
    }
    // A program found nowhere gives an empty text.
    return {};
}

QString LocateKindProgram(TArchiveKind kind, const QString& archiverDir, const QString& programDir, bool* found) {
    const KindRow& row = KindInfo(kind);
    // Only the 7-Zip row uses the program folder; every other row, with or without a program,
    // looks in the archiver folder.
    const QString folder = row.programPlace == ProgramPlace::ProgramFolder ? programDir : archiverDir;
    const QString base = QString::fromLatin1(row.program);
    // PATH is read from the environment on each call and decoded with the local 8-bit encoding.
    const QString path = FindProgramFile(folder, base, QString::fromLocal8Bit(qgetenv("PATH")));
    // `found` may be null.
    if (found) *found = !path.isEmpty();
    // When nothing is found, the expected path is still returned. akRar with archiver folder
    // "/opt/a" gives "/opt/a/rar" and found false, and a kind with no program gives just the
    // folder with a trailing slash.
    return path.isEmpty() ? WithSlash(folder) + base : path;
}

}  // namespace pellora
