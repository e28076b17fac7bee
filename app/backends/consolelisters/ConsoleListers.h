#pragma once
// The listers of the archive kinds read through console archivers: JAR (jar32), Rkive (rkive),
// HKI (unhki) and 7-Zip (7za). Each runs its program's list command hidden, captures its output
// and fills the entry list, flags, comment, chapters and totals.
#include <QString>
#include <functional>

#include "host/ListerHost.h"
#include "settings/ProgramSettings.h"

namespace pellora {

class SharedConsole;

// What a console lister needs beyond ListerHost.
struct ConsoleListerContext {
    ProgramSettings Program;             // ArchiverDir, JarInternationalEdition, SkipEnvelopeTest
    QString SevenZipDir;                 // folder of 7za: the program's own folder (empty: PATH only)
    QString SessionPassword;             // the password window's text; only JAR and Rkive lists use it
    bool* OperationConfirmed = nullptr;  // the main window's flag; cleared by the listing
    std::function<void()> CloseArchive;  // the main window's Close
    // Enables what an empty archive allows: "Add" (menu and button), the Close button and
    // "View last &Output". Called after SetCommandsEnabled(false).
    std::function<void()> EnableEmptyArchiveCommands;
    // The main window's runner `runjar` and its output handler. When null the listing makes its
    // own for the run, reports through ListerHost and copies the output into its last-output log.
    SharedConsole* Console = nullptr;
    // With the listing's own capture: shows the last-output window after a failed run.
    std::function<void()> ShowLastOutputWindow;
};

using ConsoleListerFunction = void (*)(ListerHost& host, const ConsoleListerContext& context);

void ListJar(ListerHost& host, const ConsoleListerContext& context);
void ListRkive(ListerHost& host, const ConsoleListerContext& context);
void ListHki(ListerHost& host, const ConsoleListerContext& context);
void ListSevenZip(ListerHost& host, const ConsoleListerContext& context);

// The lister of a console kind (akJar, akRkive, akHki, akSevenZip), else null.
ConsoleListerFunction ConsoleListerFor(TArchiveKind kind);

// Open's lister shape: the context comes from the provider set by the main window.
void SetConsoleListerContextProvider(std::function<ConsoleListerContext(ListerHost&)> provider);
void ListConsoleArchive(ListerHost& host);

}  // namespace pellora
