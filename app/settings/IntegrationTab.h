#pragma once
#include <QWidget>
#include <vector>

class QCheckBox;

namespace pellora {

class Preferences;
class UserInterface;

// The "Integration" tab of the Preferences: the association boxes, "Select all", the switch of
// the file-manager extension and the hidden "Translate Shell Extension" box. Every rule lives in
// `Associations`; the handlers do nothing while the window is being loaded.
class TIntegrationTab : public QWidget {
    Q_OBJECT
public:
    explicit TIntegrationTab(Preferences& preferences, QWidget* parent = nullptr);

    // The checks of the window's creation: the ticks, the program-path question (asked through
    // `ui`), the translate box and the refresh of the extension's texts after a language change.
    void RunCreationChecks(UserInterface& ui, bool languageLoaded);
    // Shows the ticks as the settings have them (handlers muted).
    void ShowTicks();
    // Called when the window closes: tells the desktop when an association changed.
    void NotifyIfChanged();

    QCheckBox* Box(const QString& name) const;

private:
    void BoxClicked(int index, bool on);
    void SelectAll();
    void ShellExtensionClicked(bool on);

    Preferences& prefs_;
    bool loading_ = true;
    bool changed_ = false;
    bool languageLoaded_ = false;
    std::vector<QCheckBox*> boxes_;
    QCheckBox* selall1_;
    QCheckBox* useshellextension_;
    QCheckBox* translateshell_;
};

}  // namespace pellora
