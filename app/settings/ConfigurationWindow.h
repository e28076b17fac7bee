#pragma once
#include <QDialog>
#include <functional>

#include "settings/Preferences.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace pellora {

class TIntegrationTab;
class TUpdateTab;
class UserInterface;

// The Preferences window. It shows the values of `Preferences`, writes them on OK and reloads
// them on Cancel; every rule lives in Preferences.
class TConfiguration : public QDialog {
    Q_OBJECT
public:
    TConfiguration(Preferences& preferences, QWidget* parent = nullptr);

    // Fills the controls from the store (also what Cancel does).
    void LoadSettings();
    // Writes the controls to the store (what OK does).
    void SaveSettings();
    void ShowUpdateTab();

    PreferenceValues Values() const;
    QTabWidget* Tabs() const { return tabs_; }
    QWidget* Control(const QString& name) const;
    TUpdateTab* UpdatePage() const { return updateTab_; }
    TIntegrationTab* IntegrationPage() const { return integrationTab_; }
    // The association and extension checks of the window's creation (they may ask a question).
    void RunIntegrationChecks(UserInterface& ui, bool languageLoaded);

    // The main window's side of the handlers.
    std::function<void(bool)> onSkipEnvelopeTest;
    std::function<void(bool)> onGridLines;
    std::function<void(int)> onInfoLines;
    std::function<int()> historyCount;
    std::function<void()> onHistoryCleared;
    std::function<void()> onApplied;  // program state changed (OK, Cancel)

private:
    void ShowValues(const PreferenceValues& v);
    void Browse(QLineEdit* edit, bool files);
    void RemoveUpdateTabIfNeeded();

    Preferences& prefs_;
    bool loading_ = true;
    QTabWidget* tabs_;
    TUpdateTab* updateTab_;
    TIntegrationTab* integrationTab_;
    QComboBox* mainpacker_;
    QComboBox* infolines_;
    QCheckBox* skipenvtest_;
    QCheckBox* alwaysdosbox_;
    QCheckBox* overwriteallfiles_;
    QCheckBox* gridlines_;
    QCheckBox* savepositions_;
    QRadioButton* forallusers_;
    QRadioButton* oneuser_;
    QPushButton* clearhist_;
    QLineEdit* selectfile_;
    QLineEdit* startupfolder_;
    QLineEdit* extractfolder_;
    QLineEdit* tempfolder_;
    QPushButton* tempBrowse_;
    QCheckBox* getwintemp_;
    QLineEdit* defaultview_;
    QRadioButton* international_;
    QRadioButton* usEdition_;
};

}  // namespace pellora
