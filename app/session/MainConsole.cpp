#include "session/MainConsole.h"

#include <QObject>
#include <memory>

#include "SharedConsole.h"
#include "session/MainController.h"
#include "settings/languageunit.h"

namespace pellora {

SharedConsole& InstallMainConsole(MainController& c) {
    if (c.console) return *c.console;
    struct Owned : QObject {
        SharedConsole console;
    };
    auto* owned = new Owned;
    owned->setParent(&c);  // lives and dies with the controller
    SharedConsole& console = owned->console;
    SharedConsole::Sinks& s = console.sinks;
    s.kind = [&c] { return c.Session().ArchiveKind; };
    s.hasRecoveryRecords = [&c] { return c.Session().Flags.HasRecoveryRecords; };
    s.text = [](const char* section, const char* key, const char* english) { return Tr(section, key, english); };
    s.messageBox = [&c](const QString& text, int kind, unsigned buttons) {
        return c.Ui().ShowMessageBox(text, kind, 0, buttons);
    };
    s.status = [&c](const QString& text) { c.SetStatusPanel(1, text); };
    s.progress = [&c](int position) { c.SetProgress(position); };
    s.lastOutput = [&c](const ConsoleLines& log) { c.SetLastOutput(log.toStringList()); };
    s.showLastOutput = [&c] {
        if (c.showLastOutputWindow) c.showLastOutputWindow();
    };
    s.processEvents = [&c] { c.ProcessEvents(); };
    c.console = &console;
    return console;
}

}  // namespace pellora
