#include "session/ListerRegistry.h"

#include <memory>

#include <QDir>
#include <QSet>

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
#include "session/WidgetUserInterface.h"
#include "wexeclib.h"

namespace pellora {
void RegisterListers(MainController& c) {
    Backends& b = c.Back();
    c.SetLister(akZip, [&b](ListerHost& host) { ListZip(host, b.zip, b.zipHooks); });
    c.SetLister(akRar, [&b, &c](ListerHost& host) {
        // The session's password, or the password window's answer when it has none.
        RarListPassword password;
        password.ask = [&c](QString& answer) {
            if (c.SessionPassword.isEmpty()) c.AskPassword();
            answer = c.SessionPassword;
            return !answer.isEmpty();
        };
        password.forget = [&c] { c.SessionPassword.clear(); };
        ListRar(host, b.rar, password);
    });
    c.SetLister(akAce, [&b](ListerHost& host) { ListAce(host, b.LibraryFolder, QString()); });
    // The next cabinet of a set, for listing and extraction alike. A run without a user that
    // found a cabinet missing (its listing, then its extraction) asks about it only once.
    auto missingUnattended = std::make_shared<QSet<QString>>();
    c.SetLister(akCab, [&b, missingUnattended](ListerHost& host) {
        missingUnattended->clear();
        ListCab(host, b.cab);
    });
    b.cab.OnNextCabinet = [&c, missingUnattended](TSTCabReader*, const QString& name, const QString&, QString& path,
                                                  TFDIERROR, bool& abort) {
        // Nobody to change a disk: no window user, or a start mode that extracts unattended
        // (its listing runs before the extraction marks the run unattended).
        const int mode = c.StartMode;
        const bool unattended = c.Unattended || WidgetUserInterface::NonInteractive() || mode == smExtract ||
                                mode == smExtractHere || mode == smExtractDrop || mode == smExtractDropHere;
        const QString file = QDir(path).filePath(name);
        if (unattended && missingUnattended->contains(file)) {
            abort = true;
            return;
        }
        cabreaderNextCabinet(c.Ui(), unattended, name, path, abort);
        if (unattended && abort) missingUnattended->insert(file);
    };
    c.SetLister(akLha, [&b](ListerHost& host) { ListLha(host, b.lha); });
    c.SetLister(akArj, [&b](ListerHost& host) { ListArj(host, b.arj); });
    c.SetLister(akTar, [&b](ListerHost& host) { ListTar(host, b.tar); });
    c.SetLister(akUue, &ListUue);
    // A compressed TAR opens as the TAR it holds; any other compressed file is one entry.
    c.SetLister(akGzip, [&b](ListerHost& host) {
        if (!ListCompressedTar(host, b.tar)) ListGzip(host);
    });
    c.SetLister(akBzip2, [&b](ListerHost& host) {
        if (!ListCompressedTar(host, b.tar)) ListBzip2(host);
    });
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
