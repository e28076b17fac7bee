#pragma once
// Connects "&Searching in Ace's, Cab's" to the main window: `operations.search` runs the
// volume search with the real search window.
class QWidget;

namespace pellora {

class MainController;

void InstallSearch(MainController& controller, QWidget* window);

}  // namespace pellora
