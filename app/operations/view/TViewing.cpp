/*
 * Builds the "Select program" dialog with three radio buttons: the default viewer, the desktop's
 * text editor, or a program typed or browsed into `viewsel`. The program row is enabled only while
 * `selectpro` is chosen, and both other buttons disable it again. The dialog opens with the
 * default program checked and the row disabled, centred on the primary screen. Ask runs the dialog
 * modally, and Choice turns whichever button is checked into a `ViewerChoice`.
 */
#include "TViewing.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "settings/languageunit.h"

namespace pellora {

TViewing::TViewing(const QString& browseTitle, QWidget* parent) : QDialog(parent), browseTitle_(browseTitle) {
    setObjectName(QStringLiteral("Viewing"));
    setWindowTitle(Tr("View", "01", "Select program"));
    auto* layout = new QVBoxLayout(this);
    usedefault = new QRadioButton(Tr("View", "02", "Use default program (Selected in preferences)"), this);
    usedefault->setObjectName(QStringLiteral("usedefault"));
    // Linux has no Notepad: the choice opens the desktop's text editor, and says so.
    usenotepad = new QRadioButton(QStringLiteral("Use the desktop's text editor"), this);
    usenotepad->setObjectName(QStringLiteral("usenotepad"));
    selectpro = new QRadioButton(Tr("View", "04", "Select program to use"), this);
    selectpro->setObjectName(QStringLiteral("selectpro"));
    for (QRadioButton* r : {usedefault, usenotepad, selectpro}) {
        // Each button's accessible name matches its visible text.
        r->setAccessibleName(r->text());
        layout->addWidget(r);
    }
    auto* programRow = new QHBoxLayout;
    viewsel = new QLineEdit(this);
    viewsel->setObjectName(QStringLiteral("viewsel"));
    viewsel->setAccessibleName(QStringLiteral("Program"));
    seldialog = new QPushButton(QStringLiteral("..."), this);
    seldialog->setObjectName(QStringLiteral("seldialog"));
    seldialog->setAccessibleName(QStringLiteral("Browse for a program"));
    programRow->addWidget(viewsel);
    programRow->addWidget(seldialog);
    layout->addLayout(programRow);
    auto* buttons = new QDialogButtonBox(this);
    // Made the default button, so Enter accepts the dialog.
    ok = buttons->addButton(Tr("Mainmessages", "89", "OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okview"));
    ok->setDefault(true);
    cancel = buttons->addButton(Tr("Mainmessages", "88", "Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelview"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // These are connected to `clicked`, not `toggled`, so only user clicks reach the handlers. A
    // `setChecked` from code does not fire them.
    connect(selectpro, &QRadioButton::clicked, this, &TViewing::selectproClick);
    connect(usenotepad, &QRadioButton::clicked, this, &TViewing::usenotepadClick);
    // The default choice shares the handler because it also needs no program row.
    connect(usedefault, &QRadioButton::clicked, this, &TViewing::usenotepadClick);
    connect(seldialog, &QPushButton::clicked, this, &TViewing::seldialogClick);
    // `setChecked` fires no `clicked`, so the row is disabled by calling the handler directly on
    // the next line.
    usedefault->setChecked(true);
    usenotepadClick();
    // Sizing comes first so that `rect()` has its final size when the dialog is centred. Without a
    // primary screen, the position is left to Qt.
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())  // centred on the screen
        move(screen->availableGeometry().center() - rect().center());
}

void TViewing::selectproClick() {
    viewsel->setEnabled(true);
    seldialog->setEnabled(true);
}

void TViewing::usenotepadClick() {
    viewsel->setEnabled(false);
    seldialog->setEnabled(false);
}

void TViewing::seldialogClick() {
    // The browse dialog starts from whatever `viewsel` holds, and its "Application (*)" filter
    // matches any name.
    QFileDialog dialog(this, browseTitle_, viewsel->text(), QStringLiteral("Application (*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Directories stay listed so the user can move between folders, and only an existing file can
    // be chosen.
    dialog.setFilter(QDir::AllDirs | QDir::Executable | QDir::Files | QDir::NoDotAndDotDot);
    // A cancel, or a dialog with no selection, leaves the typed text unchanged.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        viewsel->setText(dialog.selectedFiles().front());
}

ViewerChoice TViewing::Choice() const {
    // When neither of the other two buttons is checked, the choice stays DefaultProgram. The
    // `selected` text is filled only for SelectedProgram and may be blank, which ChooseViewer
    // reports as a failure.
    ViewerChoice choice;
    if (usenotepad->isChecked()) choice.program = ViewerChoice::TextEditor;
    if (selectpro->isChecked()) {
        choice.program = ViewerChoice::SelectedProgram;
        choice.selected = viewsel->text();
    }
    return choice;
}

std::optional<ViewerChoice> TViewing::Ask() {
    // Cancel and closing the window both return nothing.
    if (exec() != QDialog::Accepted) return std::nullopt;
    return Choice();
}

}  // namespace pellora
