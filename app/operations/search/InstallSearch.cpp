#include "InstallSearch.h"

#include <QLineEdit>
#include <QObject>
#include <memory>

#include "Tsearchcabfile.h"
#include "VolumeSearch.h"
#include "session/MainController.h"

namespace pellora {

void InstallSearch(MainController& controller, QWidget* window) {
    struct Installed : QObject {
        std::unique_ptr<VolumeSearch> op;
    };
    auto* installed = new Installed;
    installed->setParent(&controller);  // lives and dies with the controller
    installed->op = std::make_unique<VolumeSearch>(controller);
    VolumeSearch* op = installed->op.get();
    op->askFileName = [window](QString& name) {
        if (qgetenv("PELLORA_NONINTERACTIVE") == "1") return false;  // nobody could type a name
        Tsearchcabfile dialog(window);
        if (dialog.exec() != QDialog::Accepted) return false;
        name = dialog.tosearch->text();
        return true;
    };
    controller.operations.search = [op] { op->menusearchClick(); };
}

}  // namespace pellora
