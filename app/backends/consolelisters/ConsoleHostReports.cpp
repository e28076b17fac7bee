/*
 * Fills the console's sinks for kind, recovery records, texts, message boxes, status panel 1 and
 * the event pump from a list host.
 */
#include "ConsoleHostReports.h"

#include "SharedConsole.h"
#include "host/ListerHost.h"
#include "host/UserInterface.h"
#include "settings/languageunit.h"

namespace pellora {

void ReportToHost(SharedConsole& console, ListerHost& host) {
    SharedConsole::Sinks& s = console.sinks;
    // Each lambda holds host by reference, so host must outlive every run through this console.
    s.kind = [&host] { return host.Session().ArchiveKind; };
    s.hasRecoveryRecords = [&host] { return host.Session().Flags.HasRecoveryRecords; };
    s.text = [](const char* section, const char* key, const char* english) { return Tr(section, key, english); };
    s.messageBox = [&host](const QString& text, int kind, unsigned buttons) {
        return host.Ui().ShowMessageBox(text, kind, 0, buttons);
    };
    s.status = [&host](const QString& text) { host.SetStatusPanel(1, text); };
    s.processEvents = [&host] { host.ProcessEvents(); };
}

}  // namespace pellora
