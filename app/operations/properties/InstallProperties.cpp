/*
 * Makes the properties window once, as a child of the main window, and sets
 * `operations.properties` to show it. In non-interactive runs it is filled but never shown, and a
 * line naming the dialog goes to stderr instead.
 */
#include "InstallProperties.h"

#include <cstdio>

#include "Tdateiinfo.h"
#include "session/MainController.h"
#include "session/WidgetUserInterface.h"

namespace pellora {

Tdateiinfo& InstallProperties(MainController& controller, QWidget* window) {
    // The main window owns the dialog, so the lambda's raw pointer stays valid for as long as that
    // window lives.
    auto* info = new Tdateiinfo(controller, window);  // a child of the main window
    controller.operations.properties = [info] {
        if (WidgetUserInterface::NonInteractive()) {
            info->Fill();
            std::fprintf(stderr, "pellora: dialog: Archive properties\n");
            return;
        }
        info->ShowModal();
    };
    return *info;
}

}  // namespace pellora
