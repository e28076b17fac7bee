#pragma once
// Connects View to the main window: tool bar, menu, pop-up and a double click in the entry
// list run `operations.view`.
class QWidget;

namespace pellora {

class EntryListView;
class ExtractOperation;
class MainController;
class ViewOperation;

ViewOperation& InstallView(MainController& controller, ExtractOperation& extract, EntryListView* list, QWidget* window);

}  // namespace pellora
