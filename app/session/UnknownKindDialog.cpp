/*
 * Builds a fixed-size dialog that asks which archive kind to use for a file. It offers fifteen
 * kinds in a combo box with OK and Cancel, and Choose returns the chosen list position. Texts
 * start in English and pass through the window's language section before the size is fixed.
 */
#include "session/UnknownKindDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "language/WindowTranslation.h"
#include "settings/languageunit.h"

namespace pellora {

Tunknown::Tunknown(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Tr("Unknown", "01", "Unknown extension"));
    setObjectName(QStringLiteral("Tunknown"));
    auto* layout = new QVBoxLayout(this);
    auto* label1 = new QLabel(Tr("Unknown", "02", "No supported archive or unknown extension !"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(label1);
    auto* choose = new QLabel(Tr("Unknown", "03", "Select program or cancel !"), this);
    choose->setObjectName(QStringLiteral("Label2"));
    layout->addWidget(choose);
    combo_ = new QComboBox(this);
    combo_->setObjectName(QStringLiteral("ComboBox1"));
    // The caption names the list for readers (on Linux a combo box's own name is its text).
    choose->setBuddy(combo_);
    combo_->setAccessibleName(QStringLiteral("Archive kind"));
    combo_->addItems({QStringLiteral("Jar"), QStringLiteral("Ace"), QStringLiteral("Zip"), QStringLiteral("Rar"),
                      QStringLiteral("Lha"), QStringLiteral("Rkive"), QStringLiteral("Arj"), QStringLiteral("Cab"),
                      QStringLiteral("Gzip"), QStringLiteral("UUE"), QStringLiteral("SFV"), QStringLiteral("Tar"),
                      QStringLiteral("Bzip2"), QStringLiteral("HKI"), QStringLiteral("7-Zip")});
    // Position 2 is "Zip", so OK without a change answers 2, the same value the non-interactive
    // path of AskUnknownKind returns.
    combo_->setCurrentIndex(2);
    layout->addWidget(combo_);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(Tr("Mainmessages", "89", "OK"), this);
    ok->setObjectName(QStringLiteral("uok"));
    auto* cancel = new QPushButton(Tr("Unknown", "04", "Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    for (QPushButton* b : {ok, cancel}) {
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
        buttons->addWidget(b);
    }
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
    TranslateWindow(this, sections::Unknown);
    // The size is fixed from the size hint after translation, so the dialog fits the translated
    // captions, which may be longer than the English ones.
    setFixedSize(sizeHint());
}

// exec blocks until the dialog closes; any close other than OK, including Escape or the window's
// close box, gives -1.
int Tunknown::Choose() { return exec() == QDialog::Accepted ? combo_->currentIndex() : -1; }

}  // namespace pellora
