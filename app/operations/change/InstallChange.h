#pragma once
// Connects "Change archive settings / SFX (.EXE)" and "Restore default jar.cfg" to the main
// window: `operations.change` and `operations.makeJarCfg` run them with the real windows.
class QWidget;

namespace pellora {

class MainController;
class ChangeArchive;

ChangeArchive& InstallChange(MainController& controller, QWidget* window);

}  // namespace pellora
