/*
 * Creates a VolumeSearch that the controller keeps alive and gives it a file-name prompt that
 * shows the search window. The prompt declines when the run is non-interactive. The controller's
 * search operation then calls its menusearchClick.
 */
#include "InstallSearch.h"

#include <QLineEdit>
#include <QObject>
#include <memory>

#include "Tsearchcabfile.h"
#include "VolumeSearch.h"
#include "operations/KeptByController.h"
#include "session/MainController.h"
#include "session/WidgetUserInterface.h"

namespace pellora {

void InstallSearch(MainController& controller, QWidget* window) {
    VolumeSearch* op = &KeptByController(controller, std::make_unique<VolumeSearch>(controller));
    op->askFileName = [window](QString& name) {
        if (WidgetUserInterface::NonInteractive()) return false;  // nobody could type a name
        Tsearchcabfile dialog(window);
        if (dialog.exec() != QDialog::Accepted) return false;
        name = dialog.tosearch->text();
        return true;
    };
    controller.operations.search = [op] { op->menusearchClick(); };
}

}  // namespace pellora
