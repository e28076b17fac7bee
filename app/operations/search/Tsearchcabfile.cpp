/*
 * Builds the search window by hand: two hint labels, the name field, and a right-aligned
 * Search/Cancel row under them. Search ends the dialog with accept and Cancel with reject, so exec
 * reports which one was pressed. TranslateWindow runs last, once every widget exists and carries
 * its object name.
 */
#include "Tsearchcabfile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "language/WindowTranslation.h"
#include "settings/languageunit.h"

namespace pellora {

Tsearchcabfile::Tsearchcabfile(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("searchcabfile"));
    setWindowTitle(Tr("Search", "01", "Searching for a file"));
    // The window has a fixed size of 260 by 130 pixels, so the layout arranges its widgets inside
    // it but cannot resize it.
    setFixedSize(260, 130);
    auto* label1 = new QLabel(Tr("Search", "02", "Enter the whole filename with extension !"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    auto* label2 = new QLabel(Tr("Search", "03", "No wildcards !      ( e.g.  temp.tmp )"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    tosearch = new QLineEdit(this);
    tosearch->setObjectName(QStringLiteral("tosearch"));
    search = new QPushButton(Tr("Search", "04", "Search"), this);
    search->setObjectName(QStringLiteral("search"));
    // Search is the default button, so Enter in the name field accepts the dialog and exec returns
    // Accepted.
    search->setDefault(true);
    cancel = new QPushButton(Tr("Search", "05", "Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addWidget(label2);
    layout->addWidget(tosearch);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(search);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(search, &QPushButton::clicked, this, [this] { SearchClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    TranslateWindow(this, sections::Search);
}

}  // namespace pellora
