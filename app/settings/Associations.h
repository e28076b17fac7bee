#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace pellora {

class SettingsRoot;
class SettingsStore;

// One association box of the Integration tab.
struct AssociationBox {
    const char* name;        // "azip"
    const char* caption;     // ".ZIP"
    QStringList extensions;  // written: ".zip"
    QString tested;          // the extension whose class decides the tick
    bool hint;               // carries the "add / delete" hint
};
const std::vector<AssociationBox>& AssociationBoxes();

// The file associations and the registration of the shell extension, in the settings store
// (the keys of the file-type class, as on every platform) and on the desktop.
class Associations {
public:
    // `settingsRoot` is where the classes are written; the merged view of `store` is read.
    Associations(SettingsStore& store, SettingsRoot& settingsRoot);

    // The program command of the open verb and the files the class names.
    static QString ProgramPath();  // ProgramDir + "pellora"
    static QString OpenCommand();  // ProgramPath + " %1"
    static QString ShellLibraryPath();

    bool IsAssociated(const QString& extension) const;  // the class of the extension is Pellorafile
    bool ShellExtensionRegistered() const;              // the class id is "Pellora"
    bool ShellTextsTranslated() const;                  // the class value "language" is "1"
    bool PathDiffers() const;                           // the open command names another program
    // The path question is due: the open command exists and names another program (a program
    // that was never associated has nothing to correct, so its first start asks nothing).
    bool PathQuestionDue() const;

    void SetAssociation(const QString& extension, bool on);
    void RegisterShellExtension(bool on);
    // Yes to the path question: the open command names this program again.
    void CorrectPath();
    // The 13 menu texts of the extension from the loaded language ("[Shell]"), or "language" 0.
    void WriteShellTexts(bool on);
    // Tells the desktop that associations changed.
    static void ShellNotification();

private:
    void WriteClass();
    SettingsStore& store_;
    SettingsRoot& root_;
};

}  // namespace pellora
