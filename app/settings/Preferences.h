#pragma once
#include <QString>
#include <QStringList>

#include "settings/ProgramSettings.h"

namespace pellora {

class SettingsRoot;
class SettingsStore;

// Which root holds the settings for this run.
struct RootChoice {
    SettingsRoot* settingsRoot = nullptr;
    SettingsRoot* copyToUserRoot = nullptr;  // first run of a user after the machine was set up
    bool machineWritable = true;
    bool perUserSettings = false;
};

// The start-up probe: "test" = "test" in the machine root, "oneuser" and "filelocation".
RootChoice ChooseSettingsRoot(SettingsStore& store);

// The values the Preferences window shows, one per control.
struct PreferenceValues {
    QString filelocation;
    QString startupfolder;
    QString extractfolder;
    QString tempfolder;
    bool getwintemp = false;
    QString defaultview;
    bool skipenvtest = false;
    bool alwaysdosbox = false;
    bool jarinternational = true;
    bool overwrite = false;
    bool gridlines = false;
    int favor = 2;
    bool savesettings = false;
    int infolines = 0;
    bool oneuser = false;
    bool forallusers = true;
    bool noupdate = false;
    // Settings of the deployment, never written by the program; empty unless configured.
    QString updateserver;
    QString homepage;
    QString selectedlanguage;
};

// Linux stand-ins for the Windows defaults.
QString DefaultFolder();          // the user's home folder (for "C:\")
QString DefaultTempFolder();      // Pellora's private per-user folder
QString SystemTempFolderForUs();  // a private folder inside the system's temporary location
QString DefaultViewerText();      // the desktop's default viewer, shown as such

// The favourite list and the extension of each entry ("mainformat").
QStringList FavoriteNames();
QString FavoriteExtension(int index);

// The settings of the store and the program state they feed.
class Preferences {
public:
    explicit Preferences(SettingsStore& store);

    // Start-up: root choice, load, the one-time copy into the user root, defaults.
    void Create();

    PreferenceValues Load() const;               // from the current settings root
    void Save(const PreferenceValues& values);   // to the current settings root
    void Apply(const PreferenceValues& values);  // fills the program state

    // The radio pair: switch the settings root at once.
    void SelectForAllUsers(bool forAll);
    // The temp-folder check box: the text the temp edit shows.
    static QString TempFolderText(bool useSystemTemp, const QString& edit);
    // Clears the history values of the items shown.
    void ClearArchiveHistory(int itemCount);
    // The kind last chosen in the New archive dialog (1..13) becomes the favourite and is
    // written at once, so that the next start offers it again.
    void SaveFavoriteKind(int kind);

    const RootChoice& Choice() const { return choice_; }
    SettingsRoot& Root() { return *choice_.settingsRoot; }
    SettingsStore& Store() { return store_; }
    const ProgramSettings& Program() const { return program_; }
    ProgramSettings& Program() { return program_; }
    const PreferenceValues& Current() const { return current_; }

private:
    SettingsStore& store_;
    RootChoice choice_;
    ProgramSettings program_;
    PreferenceValues current_;
};

}  // namespace pellora
