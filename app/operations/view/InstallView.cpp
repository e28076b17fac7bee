#include "InstallView.h"

#include <QObject>
#include <cstdio>
#include <memory>

#include "TViewing.h"
#include "ViewOperation.h"
#include "ViewerLauncher.h"
#include "session/EntryListView.h"
#include "operations/KeptByController.h"
#include "session/MainController.h"
#include "session/WidgetUserInterface.h"

namespace pellora {

ViewOperation& InstallView(MainController& controller, ExtractOperation& extract, EntryListView* list,
                           QWidget* window) {
    DesktopViewerLauncher& launcher =
        KeptByController(controller, std::make_unique<DesktopViewerLauncher>(&controller));
    ViewOperation* op = &KeptByController(controller, std::make_unique<ViewOperation>(controller, extract, launcher));
    op->focusedRow = [list] { return list && list->currentIndex().isValid() ? list->currentIndex().row() : -1; };
    op->shiftHeld = [list] { return list && list->lastPressWithShift; };
    op->askViewer = [window]() -> std::optional<ViewerChoice> {
        if (WidgetUserInterface::NonInteractive()) {
            std::fprintf(stderr, "pellora: dialog: Select program\n");
            return std::nullopt;  // nobody can choose
        }
        TViewing viewing(QStringLiteral("Open archive"), window);
        return viewing.Ask();
    };
    controller.operations.view = [op] { op->viewClick(); };
    if (list)
        QObject::connect(list, &QAbstractItemView::doubleClicked, &controller,
                         [&controller, op](const QModelIndex& index) {
                             if (index.isValid()) controller.RunCommand([op] { op->viewClick(); });
                         });
    return *op;
}

}  // namespace pellora
