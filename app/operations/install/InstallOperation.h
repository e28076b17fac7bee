#pragma once
// `toolinstallClick`: an archive holding one setup program is extracted whole into the temp
// folder's "~setup" folder and that program is started; the user says when it has finished.
#include <QString>
#include <functional>

namespace pellora {

class ExtractOperation;
class MainController;
class SetupLauncher;

class InstallOperation {
public:
    InstallOperation(MainController& controller, ExtractOperation& extract, SetupLauncher& launcher);
    InstallOperation(const InstallOperation&) = delete;
    InstallOperation& operator=(const InstallOperation&) = delete;

    void toolinstallClick();

    // The setup folder below the temp folder, with its separator.
    QString SetupFolder() const;
    // The setup program the last run started (empty when none).
    const QString& LastSetupProgram() const { return lastSetup_; }

private:
    void Run();

    MainController& c_;
    ExtractOperation& extract_;
    SetupLauncher& launcher_;
    QString lastSetup_;
};

}  // namespace pellora
