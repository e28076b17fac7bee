#pragma once
// Connects "&Test" to the main window: `operations.test` runs it, Esc reaches its loops.
class QWidget;

namespace pellora {

class MainController;
class TestOperation;

TestOperation& InstallTest(MainController& controller, QWidget* window);

}  // namespace pellora
