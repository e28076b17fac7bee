#include "session/ListerRegistry.h"

#include "RarLister.h"
#include "AceCallbacks.h"
#include "AceLister.h"
#include "CabLister.h"
#include "ConsoleListers.h"
#include "ZipLister.h"
#include "ZuvListers.h"
#include "formats/listers/FormatListers.h"
#include "platform/PlatformPaths.h"
#include "session/MainConsole.h"
#include "session/MainController.h"
#include "wexeclib.h"

namespace pellora {
TSTCabReader& ProgramCabReader() {
    static TSTCabReader reader;
    return reader;
}

namespace {

void ListProgramCab(ListerHost& host) { ListCab(host, ProgramCabReader()); }

}  // namespace

void RegisterListers(MainController& c) {
    c.SetLister(akZip, &ListZip);
    c.SetLister(akRar, &ListRarArchive);
    c.SetLister(akAce, static_cast<void (*)(ListerHost&)>(&ListAce));
    c.SetLister(akCab, &ListProgramCab);
    c.SetLister(akLha, static_cast<ListerFunction>(&ListLha));
    c.SetLister(akArj, static_cast<ListerFunction>(&ListArj));
    c.SetLister(akTar, static_cast<ListerFunction>(&ListTar));
    c.SetLister(akUue, &ListUue);
    c.SetLister(akGzip, &ListGzip);
    c.SetLister(akBzip2, &ListBzip2);
    c.SetLister(akSfv, &ListSfv);
    c.SetLister(akMd5, &ListMd5);

    // The console listers run on the main window's runner.
    InstallMainConsole(c);
    SetConsoleListerContextProvider([&c](ListerHost&) {
        ConsoleListerContext x;
        x.Program = c.Program();
        x.SevenZipDir = ProgramDir();  // then PATH
        x.SessionPassword = c.SessionPassword;
        x.OperationConfirmed = &c.OperationConfirmed;
        x.CloseArchive = [&c] { c.Close(); };
        x.EnableEmptyArchiveCommands = [&c] { c.EnableEmptyArchiveCommands(); };
        x.Console = c.console;
        x.ShowLastOutputWindow = [&c] {
            if (c.showLastOutputWindow) c.showLastOutputWindow();
        };
        return x;
    });
    for (TArchiveKind kind : {akJar, akRkive, akHki, akSevenZip}) c.SetLister(kind, &ListConsoleArchive);

    MainZipListHooks().ClearList = [&c] { c.Model().Clear(); };
    c.cancels.cancelConsoleRun = [] { return CancelConsoleRun(); };
    c.cancels.aceCancel = [] { AceState().CancelRequested = true; };
    c.cancels.rarStop = [] { ProgramRar().Stop = true; };
    c.cancels.zipBusy = [] { return MainZipMaster().Busy(); };
    c.cancels.zipCancel = [] { MainZipMaster().Cancel(); };
}

}  // namespace pellora
