#include "InstallView.h"

#include <QObject>
#include <cstdio>
#include <memory>

#include "TViewing.h"
#include "ViewOperation.h"
#include "ViewerLauncher.h"
#include "session/EntryListView.h"
#include "session/MainController.h"

namespace pellora {

ViewOperation& InstallView(MainController& controller, ExtractOperation& extract, EntryListView* list,
                           QWidget* window) {
    struct Installed : QObject {
        std::unique_ptr<DesktopViewerLauncher> launcher;
        std::unique_ptr<ViewOperation> op;
    };
    auto* installed = new Installed;
    installed->setParent(&controller);  // lives and dies with the controller
    installed->launcher = std::make_unique<DesktopViewerLauncher>(installed);
    installed->op = std::make_unique<ViewOperation>(controller, extract, *installed->launcher);
    ViewOperation* op = installed->op.get();
    op->focusedRow = [list] { return list && list->currentIndex().isValid() ? list->currentIndex().row() : -1; };
    op->shiftHeld = [list] { return list && list->lastPressWithShift; };
    op->askViewer = [window]() -> std::optional<ViewerChoice> {
        if (qgetenv("PELLORA_NONINTERACTIVE") == "1") {
            std::fprintf(stderr, "pellora: dialog: Select program\n");
            return std::nullopt;  // nobody can choose
        }
        TViewing viewing(QStringLiteral("Open archive"), window);
        return viewing.Ask();
    };
    controller.operations.view = [op] { op->viewClick(); };
    if (list)
        QObject::connect(list, &QAbstractItemView::doubleClicked, installed,
                         [&controller, op](const QModelIndex& index) {
                             if (index.isValid()) controller.RunCommand([op] { op->viewClick(); });
                         });
    return *op;
}

}  // namespace pellora
