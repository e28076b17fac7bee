/*
 * Adapts a ListerHost to the output handler's host interface. The capture's log is copied into the
 * host's last-output lines at most once, until LastOutputChanged clears the flag and allows the
 * next copy.
 */
#include "ListerCaptureHost.h"

#include "session/UserInterface.h"
#include "settings/languageunit.h"

namespace pellora {

QString ListerCaptureHost::Text(const char* section, const char* key, const char* english)
{
    return Tr(section, key, english);
}

int ListerCaptureHost::ShowMessageBox(const QString& text, int kind, unsigned buttons)
{
    return m_host.Ui().ShowMessageBox(text, kind, 0, buttons);
}

void ListerCaptureHost::HandOverLastOutput()
{
    // Before SetCapture there is no log to copy, and the flag stays clear.
    if (m_handedOver || !m_capture) return;
    m_handedOver = true;
    const ConsoleLines& log = m_capture->LastOutput();
    for (qsizetype i = 0; i < log.size(); ++i) m_host.AddLastOutputLine(log.at(i));
}

void ListerCaptureHost::ShowLastOutputWindow()
{
    HandOverLastOutput();
    if (showLastOutputWindow) showLastOutputWindow();
}

}  // namespace pellora
