/*
 * Builds the read-only "Last output" dialog: a text view above a button row. SetLines joins the
 * given lines with "\n", so Text returns those lines joined by newlines, with no trailing newline.
 */
#include "session/LastOutputWindow.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "language/WindowTranslation.h"
#include "settings/languageunit.h"

namespace pellora {

Tlastoutput::Tlastoutput(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("lastoutput"));
    // Tr takes a section, a key and a fallback text. TranslateWindow runs last, after every child
    // widget and its object name exist.
    setWindowTitle(Tr("Lastoutput", "01", "Last output"));
    resize(702, 285);
    auto* layout = new QVBoxLayout(this);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("Memo1"));
    memo_->setAccessibleName(windowTitle());
    memo_->setReadOnly(true);
    // No wrapping and both scroll bars always shown keep each long console line on one row.
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(memo_);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(Tr("Lastoutput", "02", "OK"), this);
    ok->setObjectName(QStringLiteral("lastok"));
    // Default button, so Enter closes the dialog through accept.
    ok->setDefault(true);
    auto* copy = new QPushButton(QStringLiteral("Copy to clipboard"), this);
    copy->setObjectName(QStringLiteral("Button1"));
    copy->setVisible(false);
    buttons->addStretch();
    buttons->addWidget(copy);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    TranslateWindow(this, sections::Lastoutput);
}

void Tlastoutput::SetLines(const QStringList& lines) { memo_->setPlainText(lines.join(QLatin1Char('\n'))); }

QString Tlastoutput::Text() const { return memo_->toPlainText(); }

}  // namespace pellora
