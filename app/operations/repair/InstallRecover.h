#pragma once
// Connects "Recover / repair archive" to the main window: `operations.recover` runs it with
// a real file dialog, question box and busy cursor.
class QWidget;

namespace pellora {

class MainController;
class RecoverArchive;

RecoverArchive& InstallRecover(MainController& controller, QWidget* window);

}  // namespace pellora
