/*
 * Creates the controller's single SharedConsole on the first call and connects its sinks to the
 * controller. The console lives inside a QObject child of the controller, so it is deleted with
 * the controller and the sinks capturing `c` never outlive it.
 */
#include "session/MainConsole.h"

#include <QObject>
#include <memory>

#include "ConsoleHostReports.h"
#include "SharedConsole.h"
#include "session/MainController.h"
#include "host/UserInterface.h"
#include "settings/languageunit.h"

namespace pellora {

SharedConsole& InstallMainConsole(MainController& c) {
    // Later calls return the same console, so its sinks are never connected twice.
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
    s.lastOutput = [&c](const ConsoleLines& log) { c.SetCapturedOutput(log); };
    s.showLastOutput = [&c] {
        if (c.showLastOutputWindow) c.showLastOutputWindow();
    };
    c.console = &console;
    return console;
}

}  // namespace pellora
