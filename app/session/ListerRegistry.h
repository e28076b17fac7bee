#pragma once

namespace pellora {

class MainController;
class TSTCabReader;

// The cabinet reader the main window owns for the whole run.
TSTCabReader& ProgramCabReader();

// Connects every archive kind to its lister.
void RegisterListers(MainController& controller);

}  // namespace pellora
