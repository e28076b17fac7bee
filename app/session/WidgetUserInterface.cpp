/*
 * Implements the program's user-interface calls with Qt dialogs: message boxes with custom button
 * captions, a password prompt, the Open archive file dialog with its name filters, the
 * unknown-kind dialog and a throttled event pump. Each dialog method first checks NonInteractive;
 * when the environment variable is set, it writes one line to standard error and returns a fixed
 * answer instead of showing a window. The owner can redirect password prompts and help through the
 * passwordWindow and openHelp callbacks.
 */
#include "session/WidgetUserInterface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

#include "kinds/KindTable.h"
#include "session/UnknownKindDialog.h"
#include "language/ProgramLanguage.h"
#include "settings/languageunit.h"

namespace pellora {

QString AllArchivesFilter() {
    // Every extension that detection knows, from the kind table, so that a kind's new
    // extension is offered at once; ".exe" for self-extractors, which detection scans.
    QStringList patterns;
    // Example: a row listing ".ZIP" and ".PK3" adds "*.zip" and "*.pk3"; null entries in a row's
    // extension array are skipped.
    for (const KindRow* row = KindRowsBegin(); row != KindRowsEnd(); ++row)
        for (const char* extension : row->extensions)
            if (extension) patterns << QLatin1Char('*') + QString::fromLatin1(extension).toLower();
    patterns << QStringLiteral("*.exe");
    // Kinds that share an extension would list it twice; removeDuplicates keeps each pattern's
    // first position, so the order follows the table.
    patterns.removeDuplicates();
    return QStringLiteral("All archives (%1)").arg(patterns.join(QLatin1Char(' ')));
}

namespace {

// The dialog hides each filter's last pattern group (its "details"), so that the patterns are
// shown once, in the filter's own text; a text whose only group is its patterns gets them twice.
QStringList WithHiddenDetails(QStringList filters) {
    // The loop starts at 1, so the "All archives" filter is left as built.
    for (qsizetype i = 1; i < filters.size(); ++i) {
        QString& f = filters[i];
        // Texts with two groups, such as "All files (*.*) (*)", already end with their patterns
        // and are skipped.
        if (f.count(QLatin1Char('(')) != 1) continue;
        // Example: "Rar archive (*.rar)" becomes "Rar archive (*.rar) (*.rar)", which the dialog
        // shows as "Rar archive (*.rar)".
        f += QLatin1Char(' ') + f.mid(f.indexOf(QLatin1Char('(')));
    }
    return filters;
}

}  // namespace

QStringList OpenDialogFilters() {
    return WithHiddenDetails({
        AllArchivesFilter(),
        QStringLiteral("All files (*.*) (*)"),
        QStringLiteral("Jar archive (*.j)"),
        QStringLiteral("Ace archive (*.ace)"),
        QStringLiteral("Zip archive (*.zip, *.pk3) (*.zip *.pk3)"),
        QStringLiteral("Rar archive (*.rar)"),
        QStringLiteral("Lha archive (*.lzh, *.lha) (*.lzh *.lha)"),
        QStringLiteral("Rkive archive (*.rkv)"),
        QStringLiteral("Arj archive (*.arj)"),
        QStringLiteral("Cab archive (*.cab)"),
        QStringLiteral("GZip archive (*.gz, *.tgz) (*.gz *.tgz)"),
        QStringLiteral("UUE Encoded files (*.uue)"),
        QStringLiteral("SFV Simple file verification (*.sfv)"),
        QStringLiteral("Tar archive (*.tar)"),
        QStringLiteral("Bzip2 (*.bz2,*.tbz,*.tbz2) (*.bz2 *.tbz *.tbz2)"),
        QStringLiteral("Jar Archive (*.jar, *.war Java Soft) (*.jar *.war)"),
        QStringLiteral("MD5 - verification (*.md5)"),
        QStringLiteral("HKI archive (*.hki)"),
        QStringLiteral("7-Zip archive (*.7z) (*.7z *.001)"),
    });
}

WidgetUserInterface::WidgetUserInterface(QWidget* parent) : parent_(parent) {}

bool WidgetUserInterface::NonInteractive() { return qgetenv("PELLORA_NONINTERACTIVE") == "1"; }

void WidgetUserInterface::Answer(PasswordQuery& query) {
    if (NonInteractive()) {
        std::fprintf(stderr, "pellora: dialog: Password\n");
        return;  // nobody could type it
    }
    // The query is marked before either path, so a cancelled prompt still counts as asked; the
    // non-interactive return above leaves it unset.
    query.asked = true;
    if (passwordWindow) {
        passwordWindow(query);
        return;
    }
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, QStringLiteral("Password"), QStringLiteral("Password :"),
                                               QLineEdit::Password, QString(), &ok);
    // Cancel gives an empty password.
    query.password = ok ? text : QString();
}

int WidgetUserInterface::ShowMessageBox(const QString& text, int kind, int helpTopic, unsigned buttons) {
    if (NonInteractive()) {
        QString oneLine = text;
        oneLine.replace(QLatin1String("\r\n"), QLatin1String(" | ")).replace(QLatin1Char('\n'), QLatin1String(" | "));
        std::fprintf(stderr, "pellora: %s: %s\n", qPrintable(MessageKindWord(kind)), oneLine.toUtf8().constData());
        std::fflush(stderr);
        return 0;
    }
    int helpIndex = -1;
    QStringList captions = MessageBoxButtons(buttons, &helpIndex);
    // This fallback runs when the button mask yields no captions, so list.front() below has a
    // button.
    if (captions.isEmpty()) captions << QStringLiteral("&OK");

    QMessageBox box(parent_);
    box.setWindowTitle(QStringLiteral("Pellora"));
    box.setText(text);
    static const QMessageBox::Icon icons[] = {QMessageBox::Warning, QMessageBox::Critical, QMessageBox::Information,
                                              QMessageBox::Question, QMessageBox::Warning};
    // Kinds 0 to 4 index the table; any other kind, negative ones included, shows a warning icon.
    box.setIcon(kind >= 0 && kind <= 4 ? icons[kind] : QMessageBox::Warning);
    QList<QAbstractButton*> list;
    // Every button gets the widest size hint, at least 75 pixels, so the row has equal widths.
    int widest = 75;
    for (const QString& caption : captions) {
        QPushButton* b = box.addButton(caption, QMessageBox::ActionRole);
        widest = qMax(widest, b->sizeHint().width());
        list << b;
    }
    for (QAbstractButton* b : list) b->setMinimumWidth(widest);
    box.setDefaultButton(static_cast<QPushButton*>(list.front()));
    // The escape index is clamped into the button list: with two buttons, 5 becomes 1 and a
    // negative index becomes 0.
    const int escape = qBound(0, MessageBoxEscapeIndex(buttons), int(list.size()) - 1);
    box.setEscapeButton(list.at(escape));
    box.exec();
    // A box closed without a button from the list yields -1, which is answered with the escape
    // index.
    const int pressed = int(list.indexOf(box.clickedButton()));
    // The help button opens its topic and still returns its own index to the caller.
    if (pressed == helpIndex && helpIndex >= 0 && openHelp) openHelp(helpTopic);
    return pressed < 0 ? escape : pressed;
}

// filterIndex is 1-based both ways: it picks the filter shown first and receives the one selected
// when the dialog closes, even on Cancel.
QString WidgetUserInterface::AskOpenArchive(const QString& initialFolder, int& filterIndex) {
    if (NonInteractive()) {
        std::fprintf(stderr, "pellora: dialog: Open archive\n");
        return {};
    }
    QFileDialog dialog(parent_, Tr("Mainform", "55", "Open archive"), initialFolder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // English captions are set first; a loaded language replaces them below.
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&Open"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Cancel"));
    if (LanguageLoaded()) {
        dialog.setLabelText(QFileDialog::Accept, Tr("Mainmessages", "78", "Open"));
        dialog.setLabelText(QFileDialog::Reject, Tr("Mainmessages", "79", "Cancel"));
        dialog.setLabelText(QFileDialog::LookIn, Tr("Mainmessages", "80", "Look in"));
        dialog.setLabelText(QFileDialog::FileName, Tr("Mainmessages", "81", "Filename"));
        dialog.setLabelText(QFileDialog::FileType, Tr("Mainmessages", "82", "Filetyp"));
    }
    const QStringList filters = OpenDialogFilters();
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(filters);
    // Example with 19 filters: 0 is raised to 1 and selects the first, 25 is lowered to 19 and
    // selects the last.
    dialog.selectNameFilter(filters.value(qBound(1, filterIndex, int(filters.size())) - 1));
    const bool accepted = dialog.exec() == QDialog::Accepted;
    filterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    // A selected filter that indexOf cannot find (-1) is stored as 1.
    if (filterIndex < 1) filterIndex = 1;
    if (!accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

int WidgetUserInterface::AskUnknownKind() {
    if (NonInteractive()) {
        std::fprintf(stderr, "pellora: dialog: Unknown extension\n");
        return 2;  // the first button, OK, with the preselected "Zip"
    }
    Tunknown window(parent_);
    return window.Choose();
}

void WidgetUserInterface::ProcessEvents() {
    // Time-sliced: pumping on every call would cost more than the work on large listings.
    static QElapsedTimer since;
    // One timer serves all instances; the first call pumps at once, later calls only when 30
    // milliseconds have passed since the last pump.
    if (!since.isValid() || since.elapsed() >= 30) {
        QApplication::processEvents();
        since.restart();
    }
}

}  // namespace pellora
