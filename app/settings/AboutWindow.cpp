/*
 * Builds the About dialog: a word-wrapped title and description, one label for each key of the
 * About language section, and an OK button. The window's translation runs last.
 */
#include "settings/AboutWindow.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "language/WindowTranslation.h"
#include "settings/languageunit.h"

namespace pellora {

Tlumbrainfo::Tlumbrainfo(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    setObjectName(QStringLiteral("lumbrainfo"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("<b>Pellora v1.94</b><br>Archive manager for JAR, ACE, ZIP, RAR, LHA, "
                                           "Rkive, ARJ, cabinet, GZIP, UUE, SFV, TAR, BZIP2, MD5, HKI and 7-Zip."),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    // The liability disclaimer, four lines that a language file may replace.
    for (const LanguageKey& key : sections::About.keys) {
        auto* line = new QLabel(QString::fromUtf8(key.english), this);
        // Each label is named after its key's control and starts with the key's English text.
        line->setObjectName(QString::fromLatin1(key.control));
        layout->addWidget(line);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // Runs after every label exists, so each line of the section has its label when the section is
    // applied.
    TranslateWindow(this, sections::About);
}

}  // namespace pellora
