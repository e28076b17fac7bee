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
#include "session/Backends.h"
#include "session/MainController.h"
#include "wexeclib.h"

namespace pellora {
void RegisterListers(MainController& c) {
    Backends& b = c.Back();
    c.SetLister(akZip, [&b](ListerHost& host) { ListZip(host, b.zip, b.zipHooks); });
    c.SetLister(akRar, [&b](ListerHost& host) { ListRar(host, b.rar); });
    c.SetLister(akAce, [&b](ListerHost& host) { ListAce(host, b.LibraryFolder, QString()); });
    c.SetLister(akCab, [&b](ListerHost& host) { ListCab(host, b.cab); });
    c.SetLister(akLha, [&b](ListerHost& host) { ListLha(host, b.lha); });
    c.SetLister(akArj, [&b](ListerHost& host) { ListArj(host, b.arj); });
    c.SetLister(akTar, [&b](ListerHost& host) { ListTar(host, b.tar); });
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

    b.zipHooks.ClearList = [&c] { c.Model().Clear(); };
    c.cancels.cancelConsoleRun = [] { return CancelConsoleRun(); };
    c.cancels.aceCancel = [] { AceState().CancelRequested = true; };
    c.cancels.rarStop = [&b] { b.rar.Stop = true; };
    c.cancels.zipBusy = [&b] { return b.zip.Busy(); };
    c.cancels.zipCancel = [&b] { b.zip.Cancel(); };
}

}  // namespace pellora
