#pragma once
// Connects adding to the main window: "New archive" and "Add" in the menus, the tool bar and
// the start modes call `operations.newArchive` and `operations.add`.
#include <memory>

class QWidget;

namespace pellora {

class AddOperation;
class AddUi;
class MainController;

// The New archive dialog, the add window and the progress bar on real widgets. Without a
// user (PELLORA_NONINTERACTIVE=1) the dialog takes the proposed name and the add window
// confirms what it shows.
std::unique_ptr<AddUi> MakeWidgetAddUi(MainController& controller, QWidget* window);

AddOperation& InstallAdd(MainController& controller, QWidget* window);

}  // namespace pellora
