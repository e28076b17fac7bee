#include "settings/AboutWindow.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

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
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

}  // namespace pellora
