#pragma once
// Connects the extraction to the main window: menu, tool bar and start modes call
// `operations.extract`.
#include <memory>

class QWidget;

namespace pellora {

class MainController;
class SettingsStore;
class ExtractOperation;
class ExtractUi;

// The extract window, the progress bar and the password window on real widgets.
std::unique_ptr<ExtractUi> MakeWidgetExtractUi(MainController& controller, SettingsStore& store, QWidget* window);

// Makes the window's extraction over the controller's back-ends and sets
// controller.operations.extract to run it. The returned operation lives as long as the
// controller; the callers that set a purpose use it.
ExtractOperation& InstallExtract(MainController& controller, SettingsStore& store, QWidget* window);

}  // namespace pellora
