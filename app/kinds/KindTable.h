#pragma once
// The facts about each archive kind, one row per kind. Code that behaves differently per kind
// reads its column here instead of branching on the kind.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "kinds/ArchiveKind.h"

namespace pellora {

// The back-end that serves a kind; each family has one route per operation.
enum class KindFamily : std::uint8_t {
    None,
    ZipComponent,    // libzip behind TZipMaster
    RarLibrary,      // TRAR over unrar's published interface
    AceLibrary,      // UnAceV2 interface (ace32 when the console is asked for)
    CommonArchiver,  // TZuvArchive over the LHA, ARJ and TAR libraries
    Cabinet,         // TSTCabReader / TSTCabWriter
    OwnFormat,       // GZIP, BZIP2, UU, SFV and MD5 lists: the program's own code
    Console,         // a console archiver: jar32, rkive, unhki, 7za
};

// Commands a kind offers while an archive of it is open.
enum KindCommand : std::uint16_t {
    kcAdd = 1 << 0,  // also needs the archive unlocked
    kcDelete = 1 << 1,
    kcChangeMenu = 1 << 2,    // "&Change archive settings / SFX (.EXE)"
    kcChangeButton = 1 << 3,  // "   Change   "
    kcView = 1 << 4,
    kcExtract = 1 << 5,
    kcProperties = 1 << 6,
    kcTest = 1 << 7,
    kcSearch = 1 << 8,
};

// Whether files dropped on the window are taken while an archive of the kind is open.
enum class DropRule : std::uint8_t { Never, Always, UnlessLocked };

// What Esc reaches while an operation runs.
enum class CancelRoute : std::uint8_t {
    None,
    Console,         // SIGINT to the console program
    ConsoleThenAce,  // the console program if one runs, else the ACE library
    ConsoleThenRar,  // the console program if one runs, else the RAR library
    ZipWhenBusy,     // only while the ZIP component works
    Cabinet,
    ChecksumList,
    Operation,  // the running operation's own cancel (Pellora's own decoders and libraries)
};

// Where a console archiver is looked for first (then PATH).
enum class ProgramPlace : std::uint8_t { None, ArchiverFolder, ProgramFolder };

// How names are written into list files and command lines for the archiver.
enum class NameCodePage : std::uint8_t { Utf8, Oem850 };

// When the session password goes on the archiver's command line.
enum class PasswordRule : std::uint8_t {
    None,
    WhenProtected,  // the archive says it is protected: asked for when not known yet
    WhenGiven,      // whenever the session has one
};

// The extract window's controls that depend on the kind.
enum ExtractWindowControl : std::uint8_t {
    ewUpdateChoices = 1 << 0,  // "Update", recovery records and chapters
    ewDosBox = 1 << 1,         // the console tick
    ewDosBoxLabel = 1 << 2,    // the text beside it
    ewFolderChoice = 1 << 3,   // "Use folder names" can be changed
    ewFileChoice = 1 << 4,     // "All files" / "Selected files" can be changed
};

struct KindRow {
    TArchiveKind kind;
    const char* name;             // short display name ("Zip", "7-Zip")
    const char* extensions[4];    // upper-case, with the dot; the detection table
    const char* chosenExtension;  // given when chosen in the unknown-extension window
    KindFamily family;
    std::uint16_t commands;  // KindCommand bits
    DropRule drop;
    CancelRoute cancel;
    const char* program;  // console archiver base name, "" for none
    ProgramPlace programPlace;
    const char* passwordSwitch;    // prefix of the password argument, "" for none
    PasswordRule extractPassword;  // when extraction passes the password
    bool listWithPassword;         // the list command carries the session password
    int minimumPasswordLength;     // the password window refuses shorter ones
    NameCodePage names;
    std::uint8_t extractWindow;  // ExtractWindowControl bits
    const char* verbPrefix;      // before the console verb ("x", "e"): "-" for rkive
    // The console list command: its switches before the password and the archive, whether the
    // shown command quotes the archive, and the switch that skips the security envelope's test.
    const char* listArguments = "";
    bool listQuotesArchive = false;
    const char* listSkipEnvelope = "";
};

// The row of a kind; akNone and unknown values give the empty row.
const KindRow& KindInfo(TArchiveKind kind);

// Every row with a kind (akJar .. akSevenZip), in kind order.
const KindRow* KindRowsBegin();
const KindRow* KindRowsEnd();

// The kind whose extension list holds `upperExtension` ("ZIP" rows first), else `current`.
TArchiveKind KindOfExtension(const QString& upperExtension, TArchiveKind current);

inline bool KindOffers(TArchiveKind kind, KindCommand command) { return (KindInfo(kind).commands & command) != 0; }

// Whether drops are taken for an open archive of the kind.
bool KindAcceptsDrop(TArchiveKind kind, bool locked);

// The program file `baseName` in `folder`, else in an absolute folder of `pathValue` (a PATH
// value); empty when neither has it.
QString FindProgramFile(const QString& folder, const QString& baseName, const QString& pathValue);

// The console archiver of the kind in `archiverDir` / `programDir` as its row says, else on
// PATH; when neither has it, the path where it was expected (for the "not found" message),
// and `found` false.
QString LocateKindProgram(TArchiveKind kind, const QString& archiverDir, const QString& programDir,
                          bool* found = nullptr);

}  // namespace pellora
