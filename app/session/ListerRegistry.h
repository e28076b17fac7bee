#pragma once

namespace pellora {

class MainController;

// Connects every archive kind to its lister.
void RegisterListers(MainController& controller);

}  // namespace pellora
