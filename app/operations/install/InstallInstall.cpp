/*
 * Creates a desktop setup launcher and an Install operation that uses it and the given extraction.
 * Each is passed to KeptByController, and the references it returns are used. Finally it binds
 * operations.install to the operation's toolinstallClick.
 */
#include "InstallInstall.h"

#include <QObject>
#include <memory>

#include "InstallOperation.h"
#include "SetupLauncher.h"
#include "operations/KeptByController.h"
#include "session/MainController.h"

namespace pellora {

InstallOperation& InstallInstall(MainController& controller, ExtractOperation& extract) {
    DesktopSetupLauncher& launcher = KeptByController(controller, std::make_unique<DesktopSetupLauncher>(&controller));
    InstallOperation* op =
        &KeptByController(controller, std::make_unique<InstallOperation>(controller, extract, launcher));
    controller.operations.install = [op] { op->toolinstallClick(); };
    return *op;
}

}  // namespace pellora
