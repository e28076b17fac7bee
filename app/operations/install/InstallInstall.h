#pragma once
// Connects Install (tool bar and menu) to the main window: `operations.install`.
class QWidget;

namespace pellora {

class ExtractOperation;
class InstallOperation;
class MainController;

InstallOperation& InstallInstall(MainController& controller, ExtractOperation& extract);

}  // namespace pellora
