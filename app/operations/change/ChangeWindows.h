#pragma once
// The three windows of "Change archive settings / SFX": `Tcopynew` (JAR and ACE), `Tzipcopynew`
// (ZIP) and `TDorvex` (cabinet and RAR self-extractors). Thin: they hold the controls and their
// rules and hand what was chosen to the operation.
#include <QDialog>
#include <functional>

#include "ChangeChoices.h"
#include "SfxScripts.h"
#include "kinds/ArchiveKind.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace pellora {

class UserInterface;

class Tcopynew : public QDialog {
    Q_OBJECT
public:
    // `archivePath` decides the "Show Dosbox" rule of splitting; `alwaysDosbox` is the setting.
    Tcopynew(TArchiveKind kind, bool passwordProtected, bool hasRecoveryRecords, bool internationalEdition,
             const QString& archivePath, bool alwaysDosbox, UserInterface& ui, QWidget* parent = nullptr);
    CopynewChoice Choice() const;

    QCheckBox *addrecovery, *removerecovery, *changepassword, *hide1, *hidecontents, *crypt1, *security, *split,
        *removecomment, *lockoption, *makesfx, *Dosbox;
    QLineEdit *passwordenter, *newname;
    QComboBox *splitsel, *lockselection;
    QPushButton *copyok, *copycancel;

private:
    void copyokClick();
    void splitClick();
    void changepasswordClick();
    void lockoptionClick();
    void addrecoveryClick();

    TArchiveKind kind_;
    bool passwordProtected_;
    QString archivePath_;
    UserInterface& ui_;
};

class Tzipcopynew : public QDialog {
    Q_OBJECT
public:
    Tzipcopynew(UserInterface& ui, QWidget* parent = nullptr);
    ZipcopynewChoice Choice() const;
    // "Select Icon" with the file already chosen (the picker's answer).
    void SelectIconFile(const QString& path);
    std::function<QString()> askIconFile;  // the picker "Select your Icon"

    QCheckBox *split1, *makesfx, *addmessage, *leavezip, *autoextract, *takeico;
    QComboBox* splitsel;
    QLineEdit *selfcaption, *defaultdir, *sfxcommand;
    QPlainTextEdit* startupmessage;
    QPushButton *selecticon, *defaulticon, *copyok, *copycancel;
    QLabel* Image1;

private:
    void split1Click();
    void makesfxClick();
    void splitselChange();
    void SetSfxControls(bool on);

    UserInterface& ui_;
    QByteArray icon_;
};

class TDorvex : public QDialog {
    Q_OBJECT
public:
    TDorvex(bool rar, QWidget* parent = nullptr);
    DorvexSettings Settings() const;
    // BitBtn1 (OK) calls this; the window closes when it returns true.
    std::function<bool(const DorvexSettings&)> onOk;

    QLineEdit *Edit1, *Edit2, *commandline;
    QCheckBox *rundel, *CheckBox1;
    QPlainTextEdit* Memo1;
    QProgressBar* sfxcopy;
    QPushButton *BitBtn1, *cancel;

private:
    void BitBtn1Click();
};

}  // namespace pellora
