#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "language/LanguageSections.h"
#include "language/LanguageText.h"

namespace pellora {

class SettingsRoot;
class UserInterface;

// The folders that hold language files ("*.clf"): the installation's data folder
// (<prefix>/share/pellora/languages/, found from the program's own folder) and the user's own
// folder ($XDG_DATA_HOME/Pellora/languages/). Both end with "/".
QString InstalledLanguageFolder();
QString UserLanguageFolder();

// One language file: its name (the file name without ".clf", also the menu caption) and path.
struct LanguageFile {
    QString name;
    QString path;
};

// The language files of the folders, sorted by name; a file of a later folder wins over one of
// the same name in an earlier folder. Folders inside are skipped.
QList<LanguageFile> ListLanguageFiles(const QStringList& folders);
QList<LanguageFile> ListLanguageFiles();  // installed folder, then the user's

// Path of the file of that language, the user's winning; empty when there is none.
QString LanguageFilePath(const QString& name);

// The language of this run. The look-ups happen once, at start-up, in the order the windows
// are created (StartupLookupOrder); every window applies the texts of its section when it is
// created (WindowTranslation.h) and messages read theirs through Tr.
class ProgramLanguage {
public:
    static ProgramLanguage& Instance();

    // Back to the built-in English texts (also what a start without a language file gives).
    void Reset();

    // Takes the decoded text of a language file: when it has a "[Mainform]" section, the
    // language counts as loaded and every section is looked up. Returns `Loaded()`.
    bool Start(QStringList lines);
    // Reads the file first; a file that cannot be read leaves English.
    bool StartFromFile(const QString& path);

    // `LanguageLoaded`: a file was loaded and its "[Mainform]" section found.
    bool Loaded() const { return loaded_; }

    // The text left after the start-up look-ups (sections of on-demand windows stay intact).
    LanguageText& Text() { return text_; }

    // Looks up every key of one section now, storing what it finds for Tr. False when the
    // language is not loaded or the section is not found.
    bool LookUpSection(const LanguageSection& section);

private:
    LanguageText text_;
    bool loaded_ = false;
};

bool LanguageLoaded();

// The loaded text of a key, nothing when the language file gave none (kept beside Tr in
// settings/languageunit.cpp).
std::optional<QString> LanguageTextOf(const QString& section, const QString& key);

// Start-up of the main window: reads "selectedlanguage" from the settings root and loads that
// language's file unless the first argument is "-nolanguage". Returns the language name read.
QString StartProgramLanguage(const SettingsRoot& settingsRoot, const QStringList& arguments);

// The language menu's click: nothing when `alreadyTicked`; otherwise writes "selectedlanguage"
// = `name` and "languagechange" = "1" under the settings root, then asks whether to restart now.
// True when the user answered Yes.
bool ChangeLanguage(const QString& name, bool alreadyTicked, SettingsRoot& settingsRoot, UserInterface& ui);

// The fixed English part of the restart question (it has no key).
QString RestartQuestionText();

// The shell extension's texts under Software\Classes\Pellorafile of the settings root:
// "language" = "1" and the non-empty translations of "[Shell]" when on and a language is loaded
// (nothing at all when the section is missing); otherwise "language" = "0".
void WriteShellTexts(SettingsRoot& settingsRoot, bool on);
QString PellorafileKey();

// When the Preferences window is created: with the shell extension registered and
// "languagechange" = "1", WriteShellTexts(on) and "languagechange" = "0". True when the texts
// were written (the caller then tells the desktop that associations changed).
bool RefreshShellTextsAfterLanguageChange(SettingsRoot& settingsRoot, bool extensionRegistered);

// The English template: every section and key with its built-in text.
QByteArray EnglishTemplate();

}  // namespace pellora
