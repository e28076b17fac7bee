#pragma once
// Connects drag and drop with the desktop to the main window: files dropped on it run
// `operations.filesDropped`; rows dragged out of the entry list run a drag-out.
class QWidget;

namespace pellora {

class DragOut;
class EntryListView;
class ExtractOperation;
class MainController;

DragOut& InstallDragDrop(MainController& controller, ExtractOperation& extract, EntryListView* list);

}  // namespace pellora
