#include "session/MainConsole.h"

#include <QObject>
#include <memory>

#include "SharedConsole.h"
#include "session/MainController.h"
#include "session/UserInterface.h"
#include "settings/languageunit.h"

namespace pellora {

void ReportToHost(SharedConsole& console, ListerHost& host) {
    SharedConsole::Sinks& s = console.sinks;
    s.kind = [&host] { return host.Session().ArchiveKind; };
    s.hasRecoveryRecords = [&host] { return host.Session().Flags.HasRecoveryRecords; };
    s.text = [](const char* section, const char* key, const char* english) { return Tr(section, key, english); };
    s.messageBox = [&host](const QString& text, int kind, unsigned buttons) {
        return host.Ui().ShowMessageBox(text, kind, 0, buttons);
    };
    s.status = [&host](const QString& text) { host.SetStatusPanel(1, text); };
    s.processEvents = [&host] { host.ProcessEvents(); };
}

SharedConsole& InstallMainConsole(MainController& c) {
    if (c.console) return *c.console;
    struct Owned : QObject {
        SharedConsole console;
    };
    auto* owned = new Owned;
    owned->setParent(&c);  // lives and dies with the controller
    SharedConsole& console = owned->console;
    ReportToHost(console, c);
    SharedConsole::Sinks& s = console.sinks;
    s.progress = [&c](int position) { c.SetProgress(position); };
    s.lastOutput = [&c](const ConsoleLines& log) { c.SetLastOutput(log.toStringList()); };
    s.showLastOutput = [&c] {
        if (c.showLastOutputWindow) c.showLastOutputWindow();
    };
    c.console = &console;
    return console;
}

}  // namespace pellora
