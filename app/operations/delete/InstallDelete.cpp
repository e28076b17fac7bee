#include "InstallDelete.h"

#include <QObject>
#include <cstdio>
#include <memory>

#include "DeleteOperation.h"
#include "Tdeletefiles.h"
#include "session/MainController.h"

namespace pellora {

DeleteOperation& InstallDelete(MainController& controller, QWidget* window) {
    struct Installed : QObject {
        std::unique_ptr<DeleteOperation> op;
    };
    auto* installed = new Installed;
    installed->setParent(&controller);  // lives and dies with the controller
    installed->op = std::make_unique<DeleteOperation>(controller, controller.Back());
    DeleteOperation* op = installed->op.get();
    op->askDelete = [window](const DeleteWindowSetup& setup, DeleteChoice& choice,
                             const std::function<bool(const QString&)>& confirm) {
        if (qgetenv("PELLORA_NONINTERACTIVE") == "1") {
            std::fprintf(stderr, "pellora: dialog: Delete files\n");
            return false;  // nobody can answer the window: nothing is deleted
        }
        Tdeletefiles dialog(setup, confirm, window);
        if (dialog.exec() != QDialog::Accepted) return false;
        choice = dialog.Choice();
        return true;
    };
    controller.operations.del = [op] { op->deletearchiveClick(); };
    return *op;
}

}  // namespace pellora
