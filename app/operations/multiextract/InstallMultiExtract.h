#pragma once
// Connects "Multi archive extract ..." and the "-multiarchive" start mode to the main window:
// `operations.multiArchiveExtract` shows the window over the window's own extraction.
class QWidget;

namespace pellora {

class ExtractOperation;
class MainController;

void InstallMultiExtract(MainController& controller, ExtractOperation& extract, QWidget* window);

}  // namespace pellora
