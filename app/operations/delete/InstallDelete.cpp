#include "InstallDelete.h"

#include <QObject>
#include <cstdio>
#include <memory>

#include "DeleteOperation.h"
#include "Tdeletefiles.h"
#include "operations/KeptByController.h"
#include "session/MainController.h"
#include "session/WidgetUserInterface.h"

namespace pellora {

DeleteOperation& InstallDelete(MainController& controller, QWidget* window) {
    DeleteOperation* op =
        &KeptByController(controller, std::make_unique<DeleteOperation>(controller, controller.Back()));
    op->askDelete = [window](const DeleteWindowSetup& setup, DeleteChoice& choice,
                             const std::function<bool(const QString&)>& confirm) {
        if (WidgetUserInterface::NonInteractive()) {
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
