#pragma once
// What the add window collects and what confirming it produces: the window, the headless start
// modes and the execution all speak these types.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "kinds/ArchiveKind.h"

namespace pellora {

// `wtd` items.
enum AddVerb : int { wtdAdd = 0, wtdAddChapter = 1, wtdMove = 2, wtdFreshen = 3, wtdUpdate = 4 };

// `volumebox` items; vbTyped is the last item ("Enter in MB") or a typed number.
enum VolumeItem : int {
    vbNone = -1,
    vbAutodetect = 0,
    vb144 = 1,
    vb3 = 2,
    vb10 = 3,
    vb100 = 4,
    vb250 = 5,
    vb650 = 6,
    vb700 = 7,
    vbTyped = 8,
};

enum TarType : int { ttTar = 0, ttTarGz = 1, ttTarBz2 = 2 };
enum GzipOption : int { goFiltered = 0, goHuffmanOnly = 1, goStandard = 2 };
enum RkiveOption : int { roFastest = 0, roBinary = 1, roText = 2 };

// The state of every control of the add window that the confirmation reads.
struct AddOptions {
    int wtd = wtdAdd;
    int method = 1;  // `methode` slider position
    bool multi = false;
    int volumeItem = vbNone;
    QString volumeText;  // the list's text (typed megabytes)
    bool wildcards = false;
    QStringList wildcardLines;
    bool recursive = false;
    bool fullpath = false;
    bool nopath = false;
    bool dosbox = false;
    int rkiveOption = roBinary;
    bool multimedia = false;
    QString cabId = QStringLiteral("0");
    int gzipOption = goStandard;
    int tarType = ttTar;
    bool passwordCheck = false;
    QString password;
    bool lockOption = false;
    int lockSelection = -1;  // Lock archive, Lock chapters, Auto lockable chapters
    bool recovery = false;
    bool crypt2 = false;
    bool hideContents = false;
    bool solid = false;
    bool makeSfx = false;
    bool jrSfx = false;
    bool security = false;
    bool testAfter = false;
    bool onlyNewFiles = false;
    bool withDelete = false;
    bool timestamp = false;
    bool chapterMode = false;
    int chapterModeSel = -1;  // Method 0, Method 1, Compress all again
    bool archiveBits = false;
    int archiveBitSel = -1;  // Reset, Set
    bool archiveComment = false;
    QString comment;            // the memo's text, lines joined by "\n"
    QString treeFolder;         // folder of the tree, without trailing "/" (except "/")
    QStringList selectedFiles;  // selected bare file names, in list order
};

// What the window is set up from.
struct AddWindowSetup {
    TArchiveKind kind = akNone;
    QString archivePath;
    bool newArchive = false;
    bool startMode = false;     // a start mode that adds prepared the names
    bool addRecursive = false;  // `AddRecursive`
    bool autoAdd = false;       // confirm the window by itself
    QString sourceFolder;       // folder shown first
    QStringList preparedNames;  // `filelistbox` from the start mode
    QStringList commentLines;   // the open archive's comment
    bool passwordProtected = false;
    QString sessionPassword;
    bool autoLocked = false;
    bool encryptedEntries = false;
    bool hiddenEntries = false;
    bool jarInternationalEdition = true;
    bool alwaysDosBox = false;
    // For the command lines.
    QString tempFolder;         // with trailing "/"
    QString program;            // the console archiver of the kind (full path)
    QString operationSwitches;  // `OperationSwitches` on entry (text)
    QStringList operationArgs;  // the same as separate arguments
};

// What confirming the window gives the execution.
struct AddPlan {
    QStringList names;    // `filelistbox`
    QString archivePath;  // may gain ".exe" (7-Zip self-extractor)
    QString treeFolder;
    // Console kinds: the shown command line (spaced as the archiver reads it) and the argument
    // vector that runs (program first).
    QString commandText;
    QStringList args;
    // LHA: the switches in front of the archive (`CommandLine`).
    QString lhaSwitches;
    // ZIP and cabinet: the volume size in bytes (0 none / component decides).
    std::int64_t volumeBytes = 0;
    bool commentGiven = false;
    QString comment;
    bool progressPercent = false;  // RAR reports percentages
};

}  // namespace pellora
