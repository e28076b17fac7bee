#pragma once
// Connects the extraction to the main window: menu, tool bar and start modes call
// `operations.extract`.
#include <memory>

class QWidget;

namespace pellora {

class MainController;
class SettingsStore;
class TSTCabReader;
class ExtractOperation;
class ExtractUi;

// The extract window, the progress bar and the password window on real widgets.
std::unique_ptr<ExtractUi> MakeWidgetExtractUi(MainController& controller, SettingsStore& store, QWidget* window);

// Makes the program's extraction (with the program-wide ZIP, RAR, LHA, ARJ and TAR
// components and `cabReader`) and sets controller.operations.extract to run it. The
// returned operation lives as long as the controller; the callers that set a purpose use it.
ExtractOperation& InstallExtract(MainController& controller, SettingsStore& store, QWidget* window,
                                 TSTCabReader& cabReader);

}  // namespace pellora
