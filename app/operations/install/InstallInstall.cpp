#include "InstallInstall.h"

#include <QObject>
#include <memory>

#include "InstallOperation.h"
#include "SetupLauncher.h"
#include "session/MainController.h"

namespace pellora {

InstallOperation& InstallInstall(MainController& controller, ExtractOperation& extract) {
    struct Installed : QObject {
        std::unique_ptr<DesktopSetupLauncher> launcher;
        std::unique_ptr<InstallOperation> op;
    };
    auto* installed = new Installed;
    installed->setParent(&controller);  // lives and dies with the controller
    installed->launcher = std::make_unique<DesktopSetupLauncher>(installed);
    installed->op = std::make_unique<InstallOperation>(controller, extract, *installed->launcher);
    InstallOperation* op = installed->op.get();
    controller.operations.install = [op] { op->toolinstallClick(); };
    return *op;
}

}  // namespace pellora
