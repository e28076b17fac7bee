#include "InstallDelete.h"

#include <QObject>
#include <cstdio>
#include <memory>

#include "DeleteOperation.h"
#include "Tdeletefiles.h"
#include "operations/KeptByController.h"
#include "operations/BenchmarkStart.h"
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
    if (qEnvironmentVariableIsSet("PELLORA_BENCH_DELETE")) {
        // For benchmarks only: the entries the variable names ("@file": one stored path a line)
        // are selected in the list and deleted by the window's own command, the delete window
        // answered with "Selected files"; the program ends once the archive is listed again.
        op->askDelete = [](const DeleteWindowSetup&, DeleteChoice& choice,
                           const std::function<bool(const QString&)>& confirm) {
            choice.files = DeleteFiles::Selected;
            return confirm(QStringLiteral("Delete files ?"));
        };
        controller.operations.del = [&controller, op, window] {
            QAbstractItemView* list = BenchmarkEntryList(window);
            const int selected =
                list ? SelectBenchmarkEntries(controller, *list, BenchmarkEntryPaths("PELLORA_BENCH_DELETE")) : 0;
            if (selected > 0) op->deletearchiveClick();
            std::fprintf(stdout, "entries deleted: %d\nrows listed: %d\n", selected, controller.Model().Count());
            EndBenchmarkRun(selected > 0 ? 0 : 1);
        };
    }
    return *op;
}

}  // namespace pellora
