/*
 * Shows a modal window that encrypts or decrypts one file to or from a .plr output. The
 * constructor builds the controls in a grid, connects their signals to the click and change
 * handlers, and points PlrCryptRun's callbacks back at the progress bar and buttons. Choosing an
 * input fills in the output name, and it enables the confirmation box only for a name that does
 * not end in .plr. The Encrypt and Decrypt handlers call the run synchronously and keep running_
 * true for the whole call; reject reads that flag to turn a close into the cancel question, and
 * AskCancel sets the run's cancel request.
 */
#include "formats/plr/Tcryptplr.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include "host/UserInterface.h"

namespace pellora {

namespace {
constexpr int kProgressScale = 1000;  // the bar counts in thousandths: file sizes exceed int
// The quality bar runs 0..32 because passphraseChange shows the passphrase length, so 32 or more
// characters fill the bar.
constexpr int kQualityMaximum = 32;
}  // namespace

Tcryptplr::Tcryptplr(UserInterface& ui, const QString& startFolder, QWidget* parent)
    : QDialog(parent), ui_(ui), startFolder_(startFolder), run_(ui) {
    setWindowTitle(QStringLiteral("Encryption  / Decryption "));
    setModal(true);

    openstring = new QLineEdit(this);
    openstring->setReadOnly(true);
    openfile = new QToolButton(this);
    openfile->setText(QStringLiteral("..."));
    savestring = new QLineEdit(this);
    savestring->setReadOnly(true);
    outputfile = new QToolButton(this);
    outputfile->setText(QStringLiteral("..."));
    passphrase = new QPlainTextEdit(this);
    Pbar = new QProgressBar(this);
    Pbar->setRange(0, kQualityMaximum);
    Pbar->setValue(0);
    passconfirm = new QPlainTextEdit(this);
    loadkeyfile = new QPushButton(QStringLiteral("Load key "), this);
    // The key-file button sits in the button row and stays connected, but it starts hidden.
    loadkeyfile->hide();
    clearkey = new QPushButton(QStringLiteral("Clear Passphrase"), this);
    crypt = new QPushButton(QStringLiteral("Encypt"), this);
    Decrypt = new QPushButton(QStringLiteral("Decrypt"), this);
    cryptclose = new QPushButton(QStringLiteral("Close"), this);
    progbar = new QProgressBar(this);
    progbar->setRange(0, kProgressScale);
    progbar->setValue(0);
    // The captions above the fields are plain labels: readers need the names on the fields.
    openstring->setAccessibleName(QStringLiteral("File to encrypt / decrypt"));
    openfile->setAccessibleName(QStringLiteral("Browse: File to encrypt / decrypt"));
    savestring->setAccessibleName(QStringLiteral("Output directory"));
    outputfile->setAccessibleName(QStringLiteral("Browse: Output directory"));
    passphrase->setAccessibleName(QStringLiteral("Passphrase"));
    Pbar->setAccessibleName(QStringLiteral("Passphrase quality"));
    passconfirm->setAccessibleName(QStringLiteral("Confirm passphrase"));
    progbar->setAccessibleName(QStringLiteral("Progress"));

    auto* grid = new QGridLayout(this);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("File to encrypt / decrypt"), this), row++, 0, 1, 2);
    grid->addWidget(openstring, row, 0);
    grid->addWidget(openfile, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Output directory"), this), row++, 0, 1, 2);
    grid->addWidget(savestring, row, 0);
    grid->addWidget(outputfile, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Passphrase"), this), row++, 0, 1, 2);
    grid->addWidget(passphrase, row++, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Passphrase quality"), this), row++, 0, 1, 2);
    grid->addWidget(Pbar, row++, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Confirm passphrase"), this), row++, 0, 1, 2);
    grid->addWidget(passconfirm, row++, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {loadkeyfile, clearkey, crypt, Decrypt, cryptclose}) buttons->addWidget(b);
    grid->addLayout(buttons, row++, 0, 1, 2);
    grid->addWidget(progbar, row++, 0, 1, 2);

    connect(openfile, &QToolButton::clicked, this, &Tcryptplr::openfileClick);
    connect(outputfile, &QToolButton::clicked, this, &Tcryptplr::outputfileClick);
    connect(loadkeyfile, &QPushButton::clicked, this, &Tcryptplr::loadkeyfileClick);
    connect(clearkey, &QPushButton::clicked, this, &Tcryptplr::clearkeyClick);
    connect(crypt, &QPushButton::clicked, this, &Tcryptplr::cryptClick);
    connect(Decrypt, &QPushButton::clicked, this, &Tcryptplr::DecryptClick);
    // Close accepts rather than rejects, so it skips the running check in reject; the buttons
    // callback disables it while a run goes on.
    connect(cryptclose, &QPushButton::clicked, this, &QDialog::accept);
    connect(openstring, &QLineEdit::textChanged, this, &Tcryptplr::openstringChange);
    connect(passphrase, &QPlainTextEdit::textChanged, this, &Tcryptplr::passphraseChange);

    // The maximum is kept in 64 bits here, because the bar itself only holds 0..1000.
    run_.OnProgressMaximum = [this](std::int64_t maximum) { progressMaximum_ = maximum; };
    run_.OnProgress = [this](std::int64_t position) {
        // Example: maximum 5,000,000,000 and position 2,500,000,000 give 2,500,000,000 × 1000 /
        // 5,000,000,000 = 500. The product stays 64-bit, and a zero maximum shows 0 instead of
        // dividing.
        progbar->setValue(progressMaximum_ > 0 ? static_cast<int>(position * kProgressScale / progressMaximum_) : 0);
    };
    run_.OnButtonsEnabled = [this](bool enabled) {
        // Only the encrypt, decrypt and close buttons follow the run; the browse, clear and
        // key-file controls keep their state.
        for (QPushButton* b : {crypt, Decrypt, cryptclose}) b->setEnabled(enabled);
    };
    run_.OnClearPassphrase = [this] { clearkeyClick(); };
}

void Tcryptplr::SetInputFile(const QString& fileName) { openstring->setText(fileName); }

void Tcryptplr::openstringChange() {
    const QString input = openstring->text();
    // Input "a.txt" gives output "a.txt.plr", and input "a.txt.plr" gives "a.txt".
    savestring->setText(PlrOutputName(input));
    // A .plr input is the decrypt case, which takes no confirmation, so the second box is
    // disabled.
    passconfirm->setEnabled(!IsPlrFileName(input));
}

// Quality is the character count capped at the bar maximum, so 40 characters show 32.
void Tcryptplr::passphraseChange() { Pbar->setValue(std::min<int>(passphrase->toPlainText().size(), kQualityMaximum)); }

void Tcryptplr::openfileClick() {
    // "*" rather than "*.*": on Linux many files have no dot in their name.
    const QString file = QFileDialog::getOpenFileName(this, QString(), startFolder_, QStringLiteral("All files (*)"));
    // Cancel leaves the current input and both passphrase boxes untouched.
    if (file.isEmpty()) return;
    // setText emits textChanged when the text differs, so openstringChange fills in the output
    // name.
    SetInputFile(file);
    // Each newly chosen input starts with empty passphrase boxes and a zero quality bar.
    clearkeyClick();
}

void Tcryptplr::outputfileClick() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Select Output directory"), startFolder_);
    if (folder.isEmpty()) return;
    // Keeps the output's file name and moves it into the chosen folder: "/home/u/a.txt.plr" and
    // "/tmp" give "/tmp/a.txt.plr".
    savestring->setText(QDir(folder).filePath(QFileInfo(savestring->text()).fileName()));
}

void Tcryptplr::loadkeyfileClick() {
    const QString file = QFileDialog::getOpenFileName(this, QString(), startFolder_);
    QFile key(file);
    // Cancel or an unreadable file leaves both boxes unchanged.
    if (file.isEmpty() || !key.open(QIODevice::ReadOnly)) return;
    // The whole file becomes the passphrase, line breaks included, decoded with the local 8-bit
    // encoding.
    const QString text = QString::fromLocal8Bit(key.readAll());
    passphrase->setPlainText(text);
    // The confirmation is filled only while it is enabled, which is the case for a non-.plr input.
    if (passconfirm->isEnabled()) passconfirm->setPlainText(text);
}

void Tcryptplr::clearkeyClick() {
    passphrase->clear();
    passconfirm->clear();
    Pbar->setValue(0);
}

void Tcryptplr::cryptClick() {
    // running_ spans the whole synchronous call, so a close request that arrives meanwhile goes to
    // the cancel question in reject. The run's result is not used here.
    running_ = true;
    run_.Encrypt(openstring->text(), savestring->text(), passphrase->toPlainText(), passconfirm->toPlainText());
    running_ = false;
}

void Tcryptplr::DecryptClick() {
    running_ = true;
    run_.Decrypt(openstring->text(), savestring->text(), passphrase->toPlainText());
    running_ = false;
}

void Tcryptplr::keyPressEvent(QKeyEvent* event) {
    // Esc asks and, on Yes, cancels a running loop at its next block; it never closes the
    // window (the title bar's close button does).
    if (event->key() == Qt::Key_Escape) {
        // Returning without calling the base keeps QDialog from rejecting on Esc.
        AskCancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool Tcryptplr::AskCancel() {
    // With mbYesNo, Yes is index 0; No or Escape (index 1) leave the request unset and return
    // false.
    if (ui_.ShowMessageBox(QStringLiteral("Cancel operation ?"), mkConfirmation, 0, mbYesNo) != 0) return false;
    run_.CancelRequested = true;
    return true;
}

void Tcryptplr::reject() {
    // Closing while a run goes on asks first and lets the loop stop at its next block.
    if (running_) {
        // The window stays open either way: on Yes the loop stops at its next block, and a close
        // after the run has ended goes through.
        AskCancel();
        return;
    }
    // With no run going on, the normal reject closes the window.
    QDialog::reject();
}

}  // namespace pellora
