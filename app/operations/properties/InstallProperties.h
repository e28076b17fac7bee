#pragma once
// Connects "&Properties" (`menuInformation`) to the main window: the window is made once and
// filled each time it is shown.
class QWidget;

namespace pellora {

class MainController;
class Tdateiinfo;

Tdateiinfo& InstallProperties(MainController& controller, QWidget* window);

}  // namespace pellora
