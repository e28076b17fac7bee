/*
 * Builds the modal password dialog and applies the OK rule for JAR archives. The constructor lays
 * out a hint label, a masked line edit, a hide checkbox and the two buttons, wires them, and
 * translates last. Ask clears and focuses the entry on each showing and clears it again whenever
 * its result is empty, so a refused or cancelled password is not left in the box for the next
 * call.
 */
#include "operations/PasswordWindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "language/WindowTranslation.h"
#include "settings/languageunit.h"

namespace pellora {

QString AcceptedPassword(TArchiveKind kind, const QString& typed) {
    // With a JAR kind, 7 typed characters give an empty result and 8 pass; any other kind returns
    // the typed text unchanged, even when it is empty.
    if (kind == akJar && typed.size() < 8) return {};
    return typed;
}

TPassword::TPassword(TArchiveKind kindAtCreation, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Password"));
    setWindowTitle(Tr("Password", "01", "Password"));
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(Tr("Password", "04", "Min. 8 characters for \"Jar\" archives"), this);
    label_->setObjectName(QStringLiteral("Label1"));
    label_->setVisible(kindAtCreation != akJar);
    layout->addWidget(label_);
    entry_ = new QLineEdit(this);
    entry_->setObjectName(QStringLiteral("passwordenter"));
    entry_->setAccessibleName(Tr("Password", "01", "Password"));
    entry_->setEchoMode(QLineEdit::Password);
    layout->addWidget(entry_);
    showchar_ = new QCheckBox(Tr("Password", "05", "Hide password"), this);
    showchar_->setObjectName(QStringLiteral("showchar"));
    // Checked from the start to match the Password echo mode set above; the toggle handler keeps
    // box and echo mode in step.
    showchar_->setChecked(true);
    layout->addWidget(showchar_);
    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton(Tr("Password", "02", "OK"), this);
    ok_->setObjectName(QStringLiteral("OKpass"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(Tr("Password", "03", "Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancelpass"));
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(showchar_, &QCheckBox::toggled, this,
            [this](bool hide) { entry_->setEchoMode(hide ? QLineEdit::Password : QLineEdit::Normal); });
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        entry_->clear();
        reject();
    });
    // Must follow every setObjectName call, since TranslateWindow finds the controls by their
    // object names.
    TranslateWindow(this, sections::Password);
}

QString TPassword::Ask(TArchiveKind kind, bool passwordProtected) {
    entry_->clear();
    entry_->setFocus();
    // Cancel is disabled for a password-protected archive; a rejected exec still returns an empty
    // password.
    cancel_->setEnabled(!passwordProtected);
    if (exec() != QDialog::Accepted) {
        entry_->clear();
        return {};
    }
    const QString accepted = AcceptedPassword(kind, entry_->text());
    // Clears the box when the JAR rule refused the text.
    if (accepted.isEmpty()) entry_->clear();
    return accepted;
}

}  // namespace pellora
