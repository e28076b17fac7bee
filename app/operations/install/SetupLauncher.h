#pragma once
// How Install starts the setup program it found: a shell script through /bin/sh in a terminal
// emulator, a Windows program through the desktop's opener (Wine where it is installed).
// Nothing is made executable. The program uses the desktop; tests record.
#include <QString>

class QObject;

namespace pellora {

class SetupLauncher {
public:
    virtual ~SetupLauncher() = default;
    // Starts `script` with /bin/sh, shown in a terminal emulator when there is one, in
    // `folder`, without waiting. False when it could not be started.
    virtual bool RunScript(const QString& script, const QString& folder) = 0;
    // Hands `program` to the desktop's opener, without waiting.
    virtual void OpenProgram(const QString& program, const QString& folder) = 0;
};

class DesktopSetupLauncher : public SetupLauncher {
public:
    explicit DesktopSetupLauncher(QObject* context) : context_(context) {}
    bool RunScript(const QString& script, const QString& folder) override;
    void OpenProgram(const QString& program, const QString& folder) override;

private:
    QObject* context_;
};

}  // namespace pellora
