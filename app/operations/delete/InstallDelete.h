#pragma once
// Connects "&Delete" to the main window: `operations.del` runs it with the delete window.
class QWidget;

namespace pellora {

class MainController;
class DeleteOperation;

DeleteOperation& InstallDelete(MainController& controller, QWidget* window);

}  // namespace pellora
