/*
 * Creates the `DragOut`, owned through `KeptByController`, then wires file drops to `FilesDropped`
 * and drag starts in the entry list to `vstStartDrag`, run through the controller's `RunCommand`.
 */
#include "InstallDragDrop.h"

#include <QObject>
#include <memory>

#include "DragOut.h"
#include "DropFiles.h"
#include "session/EntryListView.h"
#include "operations/KeptByController.h"
#include "session/MainController.h"

namespace pellora {

DragOut& InstallDragDrop(MainController& controller, ExtractOperation& extract, EntryListView* list) {
    DragOut* drag = &KeptByController(controller, std::make_unique<DragOut>(controller, extract));
    controller.operations.filesDropped = [&controller](const QStringList& paths) { FilesDropped(controller, paths); };
    // Without a list, only dropping onto the window is connected.
    if (list)
        list->onStartDrag = [&controller, drag, list](const QList<int>& rows) {
            controller.RunCommand([drag, list, rows] { drag->vstStartDrag(list, rows); });
        };
    return *drag;
}

}  // namespace pellora
