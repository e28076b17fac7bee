#pragma once
// An output-handler host over a ListerHost, for a listing that brings its own capture.
#include <functional>

#include "ConsoleCapture.h"
#include "session/ListerHost.h"

namespace pellora {

class ListerCaptureHost : public ConsoleCaptureHost {
public:
    explicit ListerCaptureHost(ListerHost& host) : m_host(host) {}

    // The capture whose log goes to the host (set once it exists).
    void SetCapture(ConsoleCapture* capture) { m_capture = capture; }
    std::function<void()> showLastOutputWindow;

    // Copies the run's log to the host, once per run.
    void HandOverLastOutput();

    TArchiveKind CurrentArchiveKind() const override { return m_host.Session().ArchiveKind; }
    bool HasRecoveryRecords() const override { return m_host.Session().Flags.HasRecoveryRecords; }
    QString Text(const char* section, const char* key, const char* english) override;
    int ShowMessageBox(const QString& text, int kind, unsigned buttons) override;
    void SetStatusText(const QString& text) override { m_host.SetStatusPanel(1, text); }
    void LastOutputChanged() override { m_handedOver = false; }
    void ShowLastOutputWindow() override;
    void ProcessEvents() override { m_host.ProcessEvents(); }

private:
    ListerHost& m_host;
    ConsoleCapture* m_capture = nullptr;
    bool m_handedOver = false;
};

}  // namespace pellora
