/*
 * Builds the delete window in code: a files group (all, selected, wildcards plus a wildcard memo),
 * a chapter group (last, all, range plus two spin boxes) and Delete and Cancel buttons. The
 * constructor wires the signals, then `FormCreate` sets the starting state from the
 * `DeleteWindowSetup`. Delete first asks `confirm_` and fills `choice_` from the widgets only
 * after a Yes, then accepts; any other answer rejects. The caller therefore reads `Choice` only
 * when `exec` returned Accepted.
 */
#include "Tdeletefiles.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "settings/languageunit.h"

namespace pellora {

namespace {

// Sets the Qt object name and returns the same pointer, so a widget can be created, named and
// stored in one expression.
template <class W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

Tdeletefiles::Tdeletefiles(const DeleteWindowSetup& setup, std::function<bool(const QString&)> confirm, QWidget* parent)
    : QDialog(parent), setup_(setup), confirm_(std::move(confirm)) {
    setObjectName(QStringLiteral("deletefiles"));
    setWindowTitle(Tr("Delete", "01", "Delete files"));
    auto* layout = new QVBoxLayout(this);

    auswahl = Named(new QGroupBox(Tr("Delete", "02", "Files"), this), "auswahl");
    auto* files = new QVBoxLayout(auswahl);
    allfiles = Named(new QRadioButton(Tr("Delete", "03", "All files"), auswahl), "allfiles");
    selectedfiles = Named(new QRadioButton(Tr("Delete", "04", "Selected files"), auswahl), "selectedfiles");
    withwildcards = Named(new QRadioButton(Tr("Delete", "05", "With wildcards"), auswahl), "withwildcards");
    wildcardlist = Named(new QPlainTextEdit(auswahl), "wildcardlist");
    wildcardlist->setAccessibleName(withwildcards->text());
    wildcardlist->setEnabled(false);
    // The casts give the braced list a single element type, `QWidget*`, which the range-for needs.
    for (QWidget* w : {static_cast<QWidget*>(allfiles), static_cast<QWidget*>(selectedfiles),
                       static_cast<QWidget*>(withwildcards), static_cast<QWidget*>(wildcardlist)})
        files->addWidget(w);
    layout->addWidget(auswahl);

    chaptersel = Named(new QGroupBox(Tr("Delete", "06", "Chapter select "), this), "chaptersel");
    auto* chapters = new QGridLayout(chaptersel);
    onlylast = Named(new QRadioButton(Tr("Delete", "07", "Last chapter"), chaptersel), "onlylast");
    inallchapters = Named(new QRadioButton(Tr("Delete", "08", "All chapters"), chaptersel), "inallchapters");
    selectchapters =
        Named(new QRadioButton(Tr("Delete", "09", "Select chapter (range)"), chaptersel), "selectchapters");
    firstchapter = Named(new QSpinBox(chaptersel), "firstchapter");
    lastchapter = Named(new QSpinBox(chaptersel), "lastchapter");
    firstchapter->setAccessibleName(QStringLiteral("First chapter"));
    lastchapter->setAccessibleName(QStringLiteral("Last chapter of the range"));
    chapters->addWidget(onlylast, 0, 0, 1, 2);
    chapters->addWidget(inallchapters, 1, 0, 1, 2);
    chapters->addWidget(selectchapters, 2, 0, 1, 2);
    chapters->addWidget(firstchapter, 3, 0);
    chapters->addWidget(lastchapter, 3, 1);
    layout->addWidget(chaptersel);

    auto* buttons = new QHBoxLayout;
    deleteButton = Named(new QPushButton(Tr("Delete", "10", "Delete"), this), "delete");
    cancel = Named(new QPushButton(Tr("Delete", "11", "Cancel"), this), "cancel");
    deleteButton->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(deleteButton);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(deleteButton, &QPushButton::clicked, this, [this] { deleteClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { cancelClick(); });
    connect(inallchapters, &QRadioButton::clicked, this, [this] { inallchaptersClick(); });
    connect(onlylast, &QRadioButton::clicked, this, [this] { onlylastClick(); });
    connect(selectchapters, &QRadioButton::clicked, this, [this] { SelectchaptersClick(); });
    // Both spin boxes feed `lastchapterChange`, which keeps first ≤ last by lowering the first.
    // For example, with last at 3, setting first to 5 puts first back to 3.
    connect(firstchapter, &QSpinBox::valueChanged, this, [this] { lastchapterChange(); });
    connect(lastchapter, &QSpinBox::valueChanged, this, [this] { lastchapterChange(); });
    // `toggled` fires on the button that loses the check as well as the one that gains it, so the
    // memo follows `withwildcards` whichever button is clicked.
    for (QRadioButton* r : {allfiles, selectedfiles, withwildcards})
        connect(r, &QRadioButton::toggled, this, [this] { withwildcardsClick(); });
    FormCreate();
}

void Tdeletefiles::FormCreate() {
    // With nothing selected, "Selected files" cannot be chosen and All is preset; otherwise
    // Selected is preset.
    if (setup_.selectedCount == 0) {
        allfiles->setChecked(true);
        selectedfiles->setEnabled(false);
    } else {
        selectedfiles->setChecked(true);
    }
    onlylast->setChecked(true);
    firstchapter->setEnabled(false);
    lastchapter->setEnabled(false);
    const int count = setup_.chapterCount;
    // With fewer than two chapters, the chapter radio buttons are disabled and both spin boxes are
    // pinned to 1, so the choice stays Last with the range 1..1.
    if (count < 2) {
        for (QRadioButton* r : {onlylast, inallchapters, selectchapters}) r->setEnabled(false);
        firstchapter->setRange(1, 1);
        lastchapter->setRange(1, 1);
        firstchapter->setValue(1);
        lastchapter->setValue(1);
    } else {
        // The range starts at 2 unless there are exactly two chapters. With 5 chapters, both boxes
        // take 2..5, last is 5 and first is 2; with 2 chapters, the range is 1..2 and both values
        // are 2.
        firstchapter->setRange(count == 2 ? 1 : 2, count);
        lastchapter->setRange(count == 2 ? 1 : 2, count);
        lastchapter->setValue(count);
        firstchapter->setValue(2);
    }
    // The chapter group is usable only for JAR; for every other kind the chapter widgets keep the
    // state set above.
    chaptersel->setEnabled(setup_.kind == akJar);
}

void Tdeletefiles::SelectchaptersClick() {
    // With exactly two chapters the boxes stay disabled at their preset values. The files group is
    // hidden while a range is chosen; `inallchaptersClick` (also reached through `onlylastClick`)
    // shows it again.
    const bool two = setup_.chapterCount == 2;
    firstchapter->setEnabled(!two);
    lastchapter->setEnabled(!two);
    inallchapters->setChecked(false);
    auswahl->setVisible(false);
}

void Tdeletefiles::inallchaptersClick() {
    firstchapter->setEnabled(false);
    lastchapter->setEnabled(false);
    auswahl->setVisible(true);
}

void Tdeletefiles::onlylastClick() { inallchaptersClick(); }

void Tdeletefiles::lastchapterChange() {
    if (lastchapter->value() < firstchapter->value()) firstchapter->setValue(lastchapter->value());
}

void Tdeletefiles::withwildcardsClick() { wildcardlist->setEnabled(withwildcards->isChecked()); }

void Tdeletefiles::deleteClick() {
    // An empty `confirm_` counts as No. A rejection leaves `choice_` as it was.
    if (!confirm_ || !confirm_(windowTitle() + QStringLiteral(" ?"))) {
        reject();
        return;
    }
    // The choice is reset first so `wildcards`, which is appended to, starts empty.
    choice_ = DeleteChoice{};
    choice_.files = allfiles->isChecked()        ? DeleteFiles::All
                    : selectedfiles->isChecked() ? DeleteFiles::Selected
                                                 : DeleteFiles::Wildcards;
    // Wildcard lines are collected whatever file option is checked; each is trimmed and blank
    // lines are dropped. For example, "  *.txt \n\n*.bak" gives ["*.txt", "*.bak"].
    for (const QString& line : wildcardlist->toPlainText().split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) choice_.wildcards << line.trimmed();
    choice_.chapters = selectchapters->isChecked()  ? DeleteChapters::Range
                       : inallchapters->isChecked() ? DeleteChapters::All
                                                    : DeleteChapters::Last;
    // Both spin values are copied even when the chapter choice is Last or All.
    choice_.firstChapter = firstchapter->value();
    choice_.lastChapter = lastchapter->value();
    accept();
}

}  // namespace pellora
