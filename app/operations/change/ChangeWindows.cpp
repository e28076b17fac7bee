/*
 * Builds the three change windows by hand as QDialogs, with object names matching their controls.
 * Each control's click is wired to a handler that enables, disables or checks dependent controls.
 * Choice() and Settings() read the widgets back into the plain structs of ChangeChoices, so
 * whatever state the handlers leave is what the commands are built from. Tcopynew checks its
 * choice with CopynewProblem before accepting, and Tzipcopynew accepts on OK without checks.
 * TDorvex passes its settings to onOk and accepts when onOk returns true or is unset.
 */
#include "ChangeWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "host/UserInterface.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

// Returns the same pointer with its own type, so a widget can be created, named and stored in one
// expression.
template <typename W>
W* Named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QCheckBox* Box(const char* name, const QString& text, QWidget* parent) {
    return Named(new QCheckBox(text, parent), name);
}

QPushButton* Button(const char* name, const QString& text, QWidget* parent) {
    return Named(new QPushButton(text, parent), name);
}

// The program's archive icon: the preview's start and "Default Icon".
QPixmap ArchiveIcon() { return QIcon::fromTheme(QStringLiteral("package-x-generic")).pixmap(32, 32); }

}  // namespace

// ---- Tcopynew ------------------------------------------------------------------------------

Tcopynew::Tcopynew(TArchiveKind kind, bool passwordProtected, bool hasRecoveryRecords, bool internationalEdition,
                   const QString& archivePath, bool alwaysDosbox, UserInterface& ui, QWidget* parent)
    : QDialog(parent), kind_(kind), passwordProtected_(passwordProtected), archivePath_(archivePath), ui_(ui) {
    setObjectName(QStringLiteral("copynew"));
    setWindowTitle(Tr("Copynew", "01", "Change archive settings"));
    auto* grid = new QGridLayout(this);
    // The last widget of each grid row is placed with row++, which moves the next widgets down one
    // row.
    int row = 0;
    grid->addWidget(Named(new QLabel(Tr("Copynew", "02", "recovery record"), this), "Label1"), row, 0);
    addrecovery = Box("addrecovery", Tr("Mainform", "10", "&Add"), this);
    removerecovery = Box("removerecovery", Tr("Mainform", "12", "&Delete"), this);
    grid->addWidget(addrecovery, row, 1);
    grid->addWidget(removerecovery, row++, 2);
    changepassword = Box("changepassword", Tr("Copynew", "03", "Change password"), this);
    passwordenter = Named(new QLineEdit(this), "passwordenter");
    // The password is hidden at first; hide1 starts checked to match, and clicking it switches the
    // echo.
    passwordenter->setEchoMode(QLineEdit::Password);
    hide1 = Box("hide1", Tr("Copynew", "06", "Hide"), this);
    hide1->setChecked(true);
    grid->addWidget(changepassword, row, 0);
    grid->addWidget(passwordenter, row, 1);
    grid->addWidget(hide1, row++, 2);
    hidecontents = Box("hidecontents", Tr("Copynew", "04", "Hide archive contents"), this);
    crypt1 = Box("crypt1", Tr("Copynew", "05", "Encryption"), this);
    grid->addWidget(hidecontents, row, 0);
    grid->addWidget(crypt1, row++, 1);
    // This is the only label in the window without a Tr key.
    security = Box("security", QStringLiteral("Set security envelope"), this);
    grid->addWidget(security, row++, 0);
    split = Box("split", Tr("Copynew", "11", "Split archive"), this);
    splitsel = Named(new QComboBox(this), "splitsel");
    // The order of these items must match the size switches in JarChangeCommand, which clamps the
    // index to 0..5.
    splitsel->addItems({QStringLiteral("1,44 MB (Disk)"), QStringLiteral("3 MB"), QStringLiteral("10 MB"),
                        QStringLiteral("100 MB (Zip - Disk)"), QStringLiteral("250 MB (Zip - Disk)"),
                        QStringLiteral("650 MB (CD, Dosbox)")});
    grid->addWidget(split, row, 0);
    grid->addWidget(splitsel, row++, 1, 1, 2);
    grid->addWidget(Named(new QLabel(Tr("Copynew", "12", "New Filename"), this), "Label2"), row, 0);
    newname = Named(new QLineEdit(this), "newname");
    grid->addWidget(newname, row++, 1, 1, 2);
    removecomment = Box("removecomment", Tr("Copynew", "13", "Remove comment"), this);
    grid->addWidget(removecomment, row++, 0);
    lockoption = Box("lockoption", Tr("Copynew", "07", "Lock option"), this);
    lockselection = Named(new QComboBox(this), "lockselection");
    // The order matches the lock switches -jl, -jl1 and -jl2.
    lockselection->addItems({Tr("Copynew", "08", "Lock archive"), Tr("Copynew", "09", "Lock chapters"),
                             Tr("Copynew", "10", "Auto lockable chapters")});
    grid->addWidget(lockoption, row, 0);
    grid->addWidget(lockselection, row++, 1, 1, 2);
    makesfx = Box("makesfx", Tr("Copynew", "15", "Convert to SFX - archive"), this);
    grid->addWidget(makesfx, row++, 0, 1, 2);
    Dosbox = Box("Dosbox", Tr("Copynew", "16", "Show Dosbox"), this);
    Dosbox->setChecked(alwaysDosbox);
    grid->addWidget(Dosbox, row++, 0);
    copyok = Button("copyok", Tr("Copynew", "17", "Change"), this);
    copycancel = Button("copycancel", Tr("Copynew", "18", "Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(copyok);
    buttons->addWidget(copycancel);
    grid->addLayout(buttons, row, 0, 1, 3);

    // FormCreate
    addrecovery->setEnabled(!hasRecoveryRecords);
    removerecovery->setEnabled(hasRecoveryRecords);
    // The password field stays disabled until changepasswordClick enables it.
    passwordenter->setEnabled(false);
    // Hiding contents and encryption start enabled only for a protected archive; a password change
    // can enable them later.
    hidecontents->setEnabled(passwordProtected);
    crypt1->setEnabled(passwordProtected);
    // Encryption is hidden, not just disabled, in the international edition.
    crypt1->setVisible(!internationalEdition);
    splitsel->setEnabled(false);
    newname->setEnabled(false);
    // Lock types are offered only for JAR. The SFX conversion is offered only for non-JAR archives
    // whose path does not already end in .EXE.
    lockselection->setEnabled(kind == akJar);
    makesfx->setEnabled(kind != akJar && !archivePath.toUpper().endsWith(QLatin1String(".EXE")));
    // For ACE, five controls are disabled whatever was decided above: security, split, password
    // change, comment removal and recovery removal.
    if (kind == akAce)
        for (QWidget* w :
             {static_cast<QWidget*>(security), static_cast<QWidget*>(split), static_cast<QWidget*>(changepassword),
              static_cast<QWidget*>(removecomment), static_cast<QWidget*>(removerecovery)})
            w->setEnabled(false);

    connect(split, &QCheckBox::clicked, this, [this] { splitClick(); });
    // Any split size but the first forces Dosbox checked and locked. Going back to the first item
    // re-enables Dosbox but leaves it checked.
    connect(splitsel, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index > 0) {
            Dosbox->setChecked(true);
            Dosbox->setEnabled(false);
        } else {
            Dosbox->setEnabled(true);
        }
    });
    connect(changepassword, &QCheckBox::clicked, this, [this] { changepasswordClick(); });
    connect(hide1, &QCheckBox::clicked, this,
            [this] { passwordenter->setEchoMode(hide1->isChecked() ? QLineEdit::Password : QLineEdit::Normal); });
    connect(lockoption, &QCheckBox::clicked, this, [this] { lockoptionClick(); });
    connect(addrecovery, &QCheckBox::clicked, this, [this] { addrecoveryClick(); });
    // The SFX box shares addrecoveryClick, because for ACE both recovery and SFX clear the lock
    // option.
    connect(makesfx, &QCheckBox::clicked, this, [this] { addrecoveryClick(); });
    connect(copyok, &QPushButton::clicked, this, [this] { copyokClick(); });
    connect(copycancel, &QPushButton::clicked, this, &QDialog::reject);
}

void Tcopynew::splitClick() {
    // Turning split on resets the size to the first item. When the index changes, the handler
    // above re-enables Dosbox.
    const bool on = split->isChecked();
    splitsel->setEnabled(on);
    newname->setEnabled(on);
    if (!on) return;
    splitsel->setCurrentIndex(0);
    // A path beginning with "A" or "a" forces Dosbox on.
    if (archivePath_.startsWith(QLatin1Char('A')) || archivePath_.startsWith(QLatin1Char('a')))
        Dosbox->setChecked(true);
}

void Tcopynew::changepasswordClick() {
    // Unchecking disables hiding and encryption only for an unprotected archive, so a protected
    // archive keeps them enabled.
    const bool on = changepassword->isChecked();
    passwordenter->setEnabled(on);
    if (on) {
        hidecontents->setEnabled(true);
        crypt1->setEnabled(true);
    } else if (!passwordProtected_) {
        hidecontents->setEnabled(false);
        crypt1->setEnabled(false);
    }
}

void Tcopynew::lockoptionClick() {
    // For ACE, locking excludes both the recovery record and the SFX conversion; addrecoveryClick
    // keeps the rule from the other side.
    if (kind_ == akAce && lockoption->isChecked()) {
        addrecovery->setChecked(false);
        makesfx->setChecked(false);
    }
}

void Tcopynew::addrecoveryClick() {
    if (kind_ == akAce && (addrecovery->isChecked() || makesfx->isChecked())) lockoption->setChecked(false);
}

// Reads every widget whether or not it is enabled, so a disabled but checked box still counts,
// such as a forced Dosbox.
CopynewChoice Tcopynew::Choice() const {
    CopynewChoice c;
    c.addRecovery = addrecovery->isChecked();
    c.removeRecovery = removerecovery->isChecked();
    c.changePassword = changepassword->isChecked();
    c.newPassword = passwordenter->text();
    c.hideContents = hidecontents->isChecked();
    c.crypt = crypt1->isChecked();
    c.security = security->isChecked();
    c.split = split->isChecked();
    c.splitItem = splitsel->currentIndex();
    c.newName = newname->text();
    c.removeComment = removecomment->isChecked();
    c.lockOption = lockoption->isChecked();
    c.lockItem = lockselection->currentIndex();
    c.makeSfx = makesfx->isChecked();
    c.dosbox = Dosbox->isChecked();
    return c;
}

void Tcopynew::copyokClick() {
    // A problem message keeps the window open; only an empty result accepts it.
    const QString problem = CopynewProblem(Choice());
    if (!problem.isEmpty()) {
        ui_.ShowInfo(problem);
        return;  // the window stays
    }
    accept();
}

// ---- Tzipcopynew ---------------------------------------------------------------------------

Tzipcopynew::Tzipcopynew(UserInterface& ui, QWidget* parent) : QDialog(parent), ui_(ui) {
    setObjectName(QStringLiteral("zipcopynew"));
    setWindowTitle(Tr("zipchange", "01", "Zip changes"));
    auto* v = new QVBoxLayout(this);
    auto* splitRow = new QHBoxLayout;
    split1 = Box("split1", Tr("zipchange", "19", "Split archive"), this);
    splitsel = Named(new QComboBox(this), "splitsel");
    // Eight items: indexes 0 to 6 match the sizes in ZipSplitSize, and the last, index 7, lets the
    // user type the size.
    splitsel->addItems({QStringLiteral("1,44 MB (Disk)"), QStringLiteral("3 MB"), QStringLiteral("10 MB"),
                        QStringLiteral("100 MB (Zip - Disk)"), QStringLiteral("250 MB (Zip - Disk)"),
                        QStringLiteral("650 MB (CD)"), QStringLiteral("700MB  (CD)"),
                        QStringLiteral("\"Enter in MB\"")});
    splitsel->setEnabled(false);
    splitRow->addWidget(split1);
    splitRow->addWidget(splitsel);
    v->addLayout(splitRow);
    makesfx = Box("makesfx", Tr("zipchange", "02", "Create SFX archive"), this);
    v->addWidget(makesfx);
    // Adds a translated label and an empty line edit under it, and returns the edit.
    auto edit = [&](const char* name, const char* key, const char* label) {
        v->addWidget(new QLabel(Tr("zipchange", key, label), this));
        auto* e = Named(new QLineEdit(this), name);
        v->addWidget(e);
        return e;
    };
    selfcaption = edit("selfcaption", "05", "Caption of the Self Extracting Archive Program");
    defaultdir = edit("defaultdir", "06", "Default directory to extract");
    sfxcommand = edit("sfxcommand", "08", "Command line to execute after extraction");
    for (const QString& text :
         {Tr("zipchange", "09", "Syntax :"), Tr("zipchange", "10", "The '|' separates the program name "),
          Tr("zipchange", "11", "from the argument list. Two Arrows '><' "),
          Tr("zipchange", "12", "will be replaced by the actual extract directory'."),
          Tr("zipchange", "13", "Example : \"notepad|><readme.txt\""),
          Tr("zipchange", "14", "(Runs notepad and shows readme.txt)")})
        v->addWidget(new QLabel(text, this));
    addmessage = Box("addmessage", Tr("zipchange", "04", "Show message before extraction"), this);
    v->addWidget(addmessage);
    startupmessage = Named(new QPlainTextEdit(this), "startupmessage");
    startupmessage->setMaximumHeight(70);
    v->addWidget(startupmessage);
    leavezip = Box("leavezip", Tr("zipchange", "03", "Do not delete '.zip' after creating SFX"), this);
    // Checked by default, so the ZIP is kept unless the user clears this box.
    leavezip->setChecked(true);
    v->addWidget(leavezip);
    autoextract = Box("autoextract", Tr("zipchange", "07", "Enable auto run extraction (be careful !)"), this);
    v->addWidget(autoextract);
    takeico = Box("takeico",
                  Tr("zipchange", "15", "Select your own icon for the SFX archive  (32x32, 16 color icon !)"), this);
    v->addWidget(takeico);
    auto* iconRow = new QHBoxLayout;
    selecticon = Button("selecticon", Tr("zipchange", "16", "Select Icon"), this);
    defaulticon = Button("defaulticon", Tr("zipchange", "17", "Default Icon"), this);
    Image1 = Named(new QLabel(this), "Image1");
    Image1->setPixmap(ArchiveIcon());
    iconRow->addWidget(selecticon);
    iconRow->addWidget(defaulticon);
    iconRow->addWidget(Image1);
    v->addLayout(iconRow);
    auto* iconNote =
        Named(new QLabel(QStringLiteral("On this system a program file carries no icon: the chosen icon is "
                                        "saved beside the SFX program (same name, \".ico\") for a desktop "
                                        "entry and is otherwise unused."),
                         this),
              "iconnote");
    iconNote->setWordWrap(true);
    v->addWidget(iconNote);
    auto* buttons = new QHBoxLayout;
    copyok = Button("copyok", Tr("zipchange", "20", "OK"), this);
    copycancel = Button("copycancel", Tr("zipchange", "21", "Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(copyok);
    buttons->addWidget(copycancel);
    v->addLayout(buttons);
    // The SFX controls start disabled until makesfx is checked.
    SetSfxControls(false);

    connect(split1, &QCheckBox::clicked, this, [this] { split1Click(); });
    connect(makesfx, &QCheckBox::clicked, this, [this] { makesfxClick(); });
    connect(splitsel, &QComboBox::currentIndexChanged, this, [this] { splitselChange(); });
    // The message box is editable only while both the message and the SFX are on.
    connect(addmessage, &QCheckBox::toggled, this,
            [this](bool on) { startupmessage->setEnabled(on && makesfx->isChecked()); });
    // Auto run forces the message on; unchecking it leaves the message as it is.
    connect(autoextract, &QCheckBox::clicked, this, [this] {
        if (autoextract->isChecked()) addmessage->setChecked(true);
    });
    connect(selecticon, &QPushButton::clicked, this, [this] {
        // An unset askIconFile, or an empty answer, leaves the icon unchanged.
        const QString path = askIconFile ? askIconFile() : QString();
        if (!path.isEmpty()) SelectIconFile(path);
    });
    connect(defaulticon, &QPushButton::clicked, this, [this] {
        // Clearing the bytes makes Choice() report takeIcon false even if takeico stays checked.
        icon_.clear();
        Image1->setPixmap(ArchiveIcon());
    });
    connect(copyok, &QPushButton::clicked, this, &QDialog::accept);
    connect(copycancel, &QPushButton::clicked, this, &QDialog::reject);
}

void Tzipcopynew::SetSfxControls(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{selfcaption, defaultdir, sfxcommand, addmessage, autoextract,
                                                      takeico, selecticon, defaulticon})
        w->setEnabled(on);
    // The message also needs addmessage checked, so it can stay disabled while the other controls
    // turn on.
    startupmessage->setEnabled(on && addmessage->isChecked());
}

void Tzipcopynew::split1Click() {
    splitsel->setEnabled(split1->isChecked());
    // Split and SFX exclude each other. setChecked sends no clicked signal, so makesfxClick is
    // called directly to reset the SFX controls.
    if (!split1->isChecked()) return;
    splitsel->setCurrentIndex(0);
    if (makesfx->isChecked()) {
        makesfx->setChecked(false);
        makesfxClick();
    }
}

void Tzipcopynew::makesfxClick() {
    const bool on = makesfx->isChecked();
    // Turning SFX on clears split and fills the default folder with the home folder.
    if (on) {
        split1->setChecked(false);
        splitsel->setEnabled(false);
        defaultdir->setText(QDir::homePath());  // this system's "C:\"
    } else {
        // Turning SFX off clears the sub-options and the default folder. addmessage's toggled
        // signal then updates the message box.
        addmessage->setChecked(false);
        autoextract->setChecked(false);
        takeico->setChecked(false);
        defaultdir->clear();
    }
    SetSfxControls(on);
}

void Tzipcopynew::splitselChange() {
    // Only the last item makes the combo editable; its typed text is then the current text.
    const bool typed = splitsel->currentIndex() == splitsel->count() - 1;
    splitsel->setEditable(typed);
}

void Tzipcopynew::SelectIconFile(const QString& path) {
    // The extension and the 766-byte size are checked before the file is read.
    const QString problem = IconProblem(path, QFileInfo(path).size());
    if (!problem.isEmpty()) {
        ui_.ShowInfo(problem);
        return;
    }
    QFile f(path);
    // If the file cannot be opened, the previous icon bytes stay.
    if (!f.open(QIODevice::ReadOnly)) return;
    icon_ = f.readAll();
    QPixmap preview;
    // The bytes are kept even when the preview cannot be loaded; the picture then stays as it was.
    if (preview.loadFromData(icon_, "ICO")) Image1->setPixmap(preview);
}

ZipcopynewChoice Tzipcopynew::Choice() const {
    ZipcopynewChoice c;
    c.split = split1->isChecked();
    c.splitItem = splitsel->currentIndex();
    // A typed size is reported only while the combo is editable, that is, on the last item.
    c.typedSize = splitsel->isEditable() ? splitsel->currentText() : QString();
    c.makeSfx = makesfx->isChecked();
    c.caption = selfcaption->text();
    c.defaultDir = defaultdir->text();
    c.command = sfxcommand->text();
    // The message gets CR LF line ends, like the memo in TDorvex.
    c.message = startupmessage->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    c.addMessage = addmessage->isChecked();
    c.leaveZip = leavezip->isChecked();
    c.autoExtract = autoextract->isChecked();
    // An icon counts only when bytes were loaded; a checked box alone is not enough.
    c.takeIcon = takeico->isChecked() && !icon_.isEmpty();
    c.icon = icon_;
    return c;
}

// ---- TDorvex -------------------------------------------------------------------------------

TDorvex::TDorvex(bool rar, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Dorvex"));
    setWindowTitle(rar ? Tr("Dorvex", "11", "Rar SFX") : Tr("Dorvex", "01", "Cabinet SFX"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(Named(new QLabel(Tr("Dorvex", "02", "Create SFX archive"), this), "Label4"));
    auto edit = [&](const char* name, const char* labelName, const char* key, const char* label) {
        v->addWidget(Named(new QLabel(Tr("Dorvex", key, label), this), labelName));
        auto* e = Named(new QLineEdit(this), name);
        v->addWidget(e);
        return e;
    };
    Edit1 = edit("Edit1", "Label1", "03", "Caption of the Self Extracting Archive Program");
    Edit2 = edit("Edit2", "Label3", "04", "Default directory to extract");
    commandline = edit("commandline", "Label5", "06", "Command line to execute after extraction");
    rundel = Box("rundel", Tr("Dorvex", "07", "Delete all files after program has finished"), this);
    v->addWidget(rundel);
    CheckBox1 = Box("CheckBox1", Tr("Dorvex", "05", "Message before extraction"), this);
    v->addWidget(CheckBox1);
    Memo1 = Named(new QPlainTextEdit(this), "Memo1");
    Memo1->setEnabled(false);
    v->addWidget(Memo1);
    sfxcopy = Named(new QProgressBar(this), "sfxcopy");
    sfxcopy->setValue(0);
    v->addWidget(sfxcopy);
    auto* buttons = new QHBoxLayout;
    BitBtn1 = Button("BitBtn1", Tr("Dorvex", "08", "OK"), this);
    cancel = Button("cancel", Tr("Dorvex", "09", "Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    // The RAR window has no delete option and no progress bar. Settings() tests isHidden, so
    // deleteAfter is always false for RAR.
    if (rar) {
        rundel->hide();
        sfxcopy->hide();
    }
    // The message memo is editable only while its box is checked.
    connect(CheckBox1, &QCheckBox::toggled, Memo1, &QWidget::setEnabled);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

DorvexSettings TDorvex::Settings() const {
    DorvexSettings s;
    s.caption = Edit1->text();
    s.folder = Edit2->text();
    s.command = commandline->text();
    s.deleteAfter = !rundel->isHidden() && rundel->isChecked();
    s.message = CheckBox1->isChecked();
    // A memo's lines end with CR LF.
    s.memo = Memo1->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return s;
}

void TDorvex::BitBtn1Click() {
    // An unset onOk accepts at once; otherwise a false result keeps the window open.
    if (!onOk || onOk(Settings())) accept();
}

}  // namespace pellora
