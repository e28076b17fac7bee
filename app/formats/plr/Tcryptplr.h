#pragma once
#include <QDialog>
#include <cstdint>

#include "formats/plr/PlrCryptRun.h"

class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace pellora {

class UserInterface;

// The modal encryption window: chooses a file, takes the passphrase and runs PlrCryptRun.
class Tcryptplr : public QDialog {
    Q_OBJECT
public:
    Tcryptplr(UserInterface& ui, const QString& startFolder, QWidget* parent = nullptr);

    // As if the file had been chosen with the open button (also used for a .plr given at start).
    void SetInputFile(const QString& fileName);

    // Controls, named as the window's own.
    QLineEdit* openstring;
    QToolButton* openfile;
    QLineEdit* savestring;
    QToolButton* outputfile;
    QPlainTextEdit* passphrase;
    QProgressBar* Pbar;
    QPlainTextEdit* passconfirm;
    QPushButton* loadkeyfile;
    QPushButton* clearkey;
    QPushButton* crypt;
    QPushButton* Decrypt;
    QPushButton* cryptclose;
    QProgressBar* progbar;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    bool AskCancel();  // "Cancel operation ?"; Yes sets the cancel request

private:
    void openfileClick();
    void outputfileClick();
    void loadkeyfileClick();
    void clearkeyClick();
    void cryptClick();
    void DecryptClick();
    void openstringChange();
    void passphraseChange();

    UserInterface& ui_;
    QString startFolder_;
    PlrCryptRun run_;
    bool running_ = false;
    std::int64_t progressMaximum_ = 0;
};

}  // namespace pellora
