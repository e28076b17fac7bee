/*
 * The modal window that asks where and how to extract. It starts from an `ExtractWindowSetup` and
 * offers an editable folder box with history, a folder tree over the file system, and toggles for
 * files, folder names, update mode, chapters, file manager and DOS box. The constructor builds,
 * names, translates and lays out the controls, connects their slots, then sets the start state and
 * calls `ApplyKind`, which enables or hides controls by the archive kind's extract-window flags.
 * Extract stores the folder returned by `ConfirmExtractFolder` and accepts. `Choice` then reads
 * the controls, so its folder is only filled after that click.
 */
#include "Tselextractfolder.h"

#include "kinds/KindTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

#include "ExtractHistory.h"
#include "ExtractNames.h"
#include "language/WindowTranslation.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {
QString T(const char* key, const char* english) { return Tr("Extract", key, english); }
}  // namespace

// Trims the text and expands only "~" or "~/..." to the home folder; an empty text becomes home. A
// relative path is resolved against home, and the result is cleaned and given a trailing slash.
// For example, "~/a/../b" becomes home + "/b/", and "Downloads" becomes home + "/Downloads/".
QString StartFolderText(const QString& folder) {
    QString start = folder.trimmed();
    if (start == QLatin1String("~") || start.startsWith(QLatin1String("~/"))) start = QDir::homePath() + start.mid(1);
    if (start.isEmpty()) start = QDir::homePath();
    start = QDir::cleanPath(QDir(QDir::homePath()).absoluteFilePath(start));
    if (!start.endsWith(QLatin1Char('/'))) start += QLatin1Char('/');
    return start;
}

// Walks up the parents until one is an existing folder. For example, "/home/u/new/sub/" is tried
// as "/home/u/new/sub", then "/home/u/new", then "/home/u". When a path is its own parent, the
// root is returned.
QString NearestExistingFolder(const QString& folder) {
    QString path = QDir::cleanPath(folder);
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path) return QDir::rootPath();
        path = parent;
    }
    return path;
}

QString FreeSpaceText(double bytes) {
    static const char* const kUnits[] = {" Bytes", " KB", " MB", " GB", " TB", " PB"};
    int n = 0;
    while (bytes / 1024 >= 1 && n < 5) {
        bytes /= 1024;
        ++n;
    }
    return QLocale().toString(bytes, 'f', 2) + QLatin1String(kUnits[n]);
}

Tselextractfolder::Tselextractfolder(const ExtractWindowSetup& setup, SettingsRoot& user, QWidget* parent)
    : QDialog(parent), setup_(setup), user_(user) {
    setWindowTitle(T("01", "Select extract directory"));
    setObjectName(QStringLiteral("Tselextractfolder"));
    extractdirectory = new QComboBox(this);
    extractdirectory->setEditable(true);
    extractdirectory->setMaxVisibleItems(20);
    setfolder = new QPushButton(QStringLiteral(">"), this);
    drivedir = new QTreeView(this);
    fs_ = new QFileSystemModel(this);
    fs_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);  // a saved folder may be below a dot folder
    fs_->setRootPath(QDir::rootPath());
    drivedir->setModel(fs_);
    // Only the name column of the file-system model stays visible.
    for (int col = 1; col < fs_->columnCount(); ++col) drivedir->hideColumn(col);
    archivedir = new QPushButton(T("02", "Archive directory"), this);
    andfilename = new QPushButton(T("03", "+Filename"), this);
    freeonseldrive = new QLabel(this);
    bytesfree = new QLabel(T("19", "free on selected drive"), this);
    extract = new QPushButton(T("04", "Extract"), this);
    extract->setDefault(true);
    Cancel = new QPushButton(T("18", "Cancel"), this);
    Allfiles = new QRadioButton(T("05", "Extract all files"), this);
    Selectedfiles = new QRadioButton(T("06", "Extract selected files"), this);
    Usefolder = new QCheckBox(T("07", "Use directory names"), this);
    Usefolder->setChecked(true);
    recoveryrec = new QCheckBox(T("08", "Use recovery records"), this);
    update1 = new QCheckBox(T("09", "Update"), this);
    updatesel = new QListWidget(this);
    updatesel->addItems({T("10", "Newer"), T("11", "Older "), T("12", "Date, ...")});
    updatesel->setEnabled(false);
    inallchapters = new QCheckBox(T("13", "All Chapters"), this);
    inallchapters->setChecked(true);
    Selectchapters = new QCheckBox(T("14", "Select chapters"), this);
    firstchapter = new QSpinBox(this);
    lastchapter = new QSpinBox(this);
    firstchapter->setEnabled(false);
    lastchapter->setEnabled(false);
    Startexp = new QCheckBox(T("20", "Open the folder in the file manager afterwards"), this);
    Dosbox = new QCheckBox(T("15", "Show Dosbox"), this);
    Label1 = new QLabel(T("16", "For mult-vol. disks required !"), this);
    extractdirectory->setAccessibleName(QStringLiteral("Extract folder"));
    extractdirectory->lineEdit()->setAccessibleName(QStringLiteral("Extract folder"));
    setfolder->setAccessibleName(QStringLiteral("Show in folder tree"));
    drivedir->setAccessibleName(QStringLiteral("Folders"));
    updatesel->setAccessibleName(QStringLiteral("Update choice"));
    firstchapter->setAccessibleName(QStringLiteral("First chapter"));
    lastchapter->setAccessibleName(QStringLiteral("Last chapter"));
    freeonseldrive->setAccessibleDescription(T("19", "free on selected drive"));
    NameControls({{archivedir, "archivedir"},
                  {andfilename, "andfilename"},
                  {extract, "extract"},
                  {Allfiles, "Allfiles"},
                  {Selectedfiles, "Selectedfiles"},
                  {Usefolder, "Usefolder"},
                  {recoveryrec, "recoveryrec"},
                  {update1, "update1"},
                  {updatesel, "updatesel"},
                  {inallchapters, "inallchapters"},
                  {Selectchapters, "Selectchapters"},
                  {Dosbox, "Dosbox"},
                  {Label1, "Label1"},
                  {Cancel, "Cancel"},
                  {bytesfree, "bytesfree"},
                  {Startexp, "Startexp"}});
    TranslateWindow(this, sections::Extract);

    auto* grid = new QGridLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(extractdirectory, 1);
    top->addWidget(setfolder);
    grid->addLayout(top, 0, 0, 1, 2);
    grid->addWidget(drivedir, 1, 0, 8, 1);
    auto* buttons = new QVBoxLayout;
    for (QWidget* w :
         std::initializer_list<QWidget*>{extract, Cancel, archivedir, andfilename, Allfiles, Selectedfiles, Usefolder,
                                         recoveryrec, update1, updatesel, inallchapters, Selectchapters, firstchapter,
                                         lastchapter, Startexp, Dosbox, Label1, freeonseldrive, bytesfree})
        buttons->addWidget(w);
    grid->addLayout(buttons, 1, 1, 8, 1);

    connect(extract, &QPushButton::clicked, this, &Tselextractfolder::extractClick);
    connect(Cancel, &QPushButton::clicked, this, &Tselextractfolder::CancelClick);
    connect(Selectchapters, &QCheckBox::clicked, this, &Tselextractfolder::SelectchaptersClick);
    connect(inallchapters, &QCheckBox::clicked, this, &Tselextractfolder::inallchaptersClick);
    connect(update1, &QCheckBox::clicked, this, &Tselextractfolder::update1Click);
    connect(firstchapter, &QSpinBox::valueChanged, this, &Tselextractfolder::firstchapterChange);
    connect(lastchapter, &QSpinBox::valueChanged, this, &Tselextractfolder::firstchapterChange);
    connect(setfolder, &QPushButton::clicked, this, &Tselextractfolder::setfolderClick);
    connect(archivedir, &QPushButton::clicked, this, &Tselextractfolder::archivedirClick);
    connect(andfilename, &QPushButton::clicked, this, &Tselextractfolder::andfilenameClick);
    // Any change of the tree's current folder rewrites the edit text and the free-space label,
    // including the change made by the start-up code below.
    connect(drivedir->selectionModel(), &QItemSelectionModel::currentChanged, this, &Tselextractfolder::drivedirChange);

    // Start folder: `ExtractFolder` (the saved default, or the last one confirmed). A folder
    // that does not exist yet stays the text (extracting makes it); the tree then shows the
    // nearest folder that exists. Only an empty setting starts at the home folder.
    const QString start = StartFolderText(setup.startFolder);
    const QString shown = NearestExistingFolder(start);
    const QModelIndex startIndex = fs_->index(shown);
    // When the model gives no index for the folder, the tree is left without a current folder and
    // the free-space label stays empty.
    if (startIndex.isValid()) {
        drivedir->setCurrentIndex(startIndex);
        drivedir->expand(startIndex);
        drivedir->scrollTo(startIndex);
    }
    items_ = setup.history;
    extractdirectory->addItems(items_);
    Startexp->setChecked(setup.startExplorer);
    // With no selected rows, only "all files" can be chosen; otherwise "selected files" is
    // preselected.
    if (setup.selectedCount == 0) {
        Allfiles->setChecked(true);
        Selectedfiles->setEnabled(false);
    } else {
        Selectedfiles->setChecked(true);
    }
    // A chapter count below 1 counts as 1, and with a single chapter both chapter boxes are
    // disabled. Both spin boxes range over 1..chapters, with the last starting at the highest
    // chapter.
    const int chapters = qMax(1, setup.chapterCount);
    inallchapters->setEnabled(chapters != 1);
    Selectchapters->setEnabled(chapters != 1);
    firstchapter->setRange(1, chapters);
    lastchapter->setRange(1, chapters);
    lastchapter->setValue(chapters);
    firstchapter->setValue(1);
    // This is set after the tree was moved, because `drivedirChange` has already replaced the text
    // with the nearest existing folder, and a folder yet to be made must stay as typed.
    extractdirectory->setEditText(start);
    // The box is checked when the archive path starts with "A" or "a", or when the setup always
    // wants it. If `ApplyKind` hides the box, `Choice` reports false anyway.
    Dosbox->setChecked(setup.archivePath.startsWith(QLatin1Char('A'), Qt::CaseInsensitive) || setup.alwaysDosBox);
    ApplyKind();
}

// Reads the kind's row from `KindInfo`. The update-choices flag gates the update box, the chapter
// controls and the recovery box, and recovery also needs the archive to have recovery records. The
// DOS box and its label follow their own flags, and the ACE family gets its own label text. Folder
// and file choices are only disabled here, never re-enabled; a disabled "all files" keeps whatever
// checked state it had.
void Tselextractfolder::ApplyKind() {
    const KindRow& row = KindInfo(setup_.kind);
    const bool choices = row.extractWindow & ewUpdateChoices;
    update1->setEnabled(choices);
    recoveryrec->setEnabled(choices && setup_.hasRecoveryRecords);
    inallchapters->setVisible(choices);
    Selectchapters->setVisible(choices);
    firstchapter->setVisible(choices);
    lastchapter->setVisible(choices);
    updatesel->setEnabled(choices && update1->isChecked());
    Dosbox->setVisible(row.extractWindow & ewDosBox);
    Label1->setVisible(row.extractWindow & ewDosBoxLabel);
    if (row.family == KindFamily::AceLibrary) Label1->setText(T("17", "Use ace32.exe"));
    if (!(row.extractWindow & ewFolderChoice)) Usefolder->setEnabled(false);
    if (!(row.extractWindow & ewFileChoice)) Allfiles->setEnabled(false);
}

// The two chapter boxes are kept opposite each other, and the spin boxes are usable only while
// chapters are being selected.
void Tselextractfolder::SelectchaptersClick() {
    const bool on = Selectchapters->isChecked();
    firstchapter->setEnabled(on);
    lastchapter->setEnabled(on);
    inallchapters->setChecked(!on);
}

// The mirror of `SelectchaptersClick`, started from the other box.
void Tselextractfolder::inallchaptersClick() {
    Selectchapters->setChecked(!inallchapters->isChecked());
    firstchapter->setEnabled(Selectchapters->isChecked());
    lastchapter->setEnabled(Selectchapters->isChecked());
}

// Turning update on selects the first choice ("Newer"); turning it off only clears the selection,
// since `Choice` checks the box itself.
void Tselextractfolder::update1Click() {
    updatesel->setEnabled(update1->isChecked());
    if (update1->isChecked())
        updatesel->setCurrentRow(0);
    else
        updatesel->clearSelection();
}

// Both spin boxes call this, so the first chapter never stays above the last. For example, with
// first 5 and last lowered to 3, first becomes 3; raising first to 6 with last 3 pulls it back to
// 3.
void Tselextractfolder::firstchapterChange() {
    if (lastchapter->value() < firstchapter->value()) firstchapter->setValue(lastchapter->value());
}

// A typed path the model cannot index leaves the tree unchanged.
void Tselextractfolder::setfolderClick() {
    const QModelIndex index = fs_->index(extractdirectory->currentText());
    if (index.isValid()) drivedir->setCurrentIndex(index);
}

// Moving the tree afterwards also refreshes the free-space label, through `drivedirChange`.
void Tselextractfolder::archivedirClick() {
    extractdirectory->setEditText(QFileInfo(setup_.archivePath).absolutePath() + QLatin1Char('/'));
    setfolderClick();
}

void Tselextractfolder::andfilenameClick() {
    extractdirectory->setEditText(FolderNamedAfterArchive(extractdirectory->currentText(), setup_.archivePath));
}

// An invalid index gives an empty path and is ignored. When the storage cannot be queried, the
// free-space label keeps its previous text.
void Tselextractfolder::drivedirChange() {
    const QString folder = fs_->filePath(drivedir->currentIndex());
    if (folder.isEmpty()) return;
    extractdirectory->setEditText(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
    const QStorageInfo storage(folder);
    if (storage.isValid()) freeonseldrive->setText(FreeSpaceText(double(storage.bytesAvailable())));
}

// An empty folder leaves the window open. Otherwise the folder goes through `ConfirmExtractFolder`
// with the stored settings, the history list and the file-manager choice, and its result becomes
// the chosen folder.
void Tselextractfolder::extractClick() {
    const QString text = extractdirectory->currentText();
    if (text.isEmpty()) return;
    confirmed_ = ConfirmExtractFolder(user_, items_, text, Startexp->isChecked());
    accept();
}

void Tselextractfolder::CancelClick() { reject(); }

// Recovery counts only while its box is enabled. An update with no current row gives row −1, which
// is raised to 0 (`euNewer`). "All chapters" and the DOS box report false when hidden by the kind;
// `isVisibleTo` judges visibility against the dialog, so this also holds after the window has
// closed.
ExtractChoice Tselextractfolder::Choice() const {
    ExtractChoice c;
    c.folder = confirmed_;
    c.allFiles = Allfiles->isChecked();
    c.useFolder = Usefolder->isChecked();
    c.recovery = recoveryrec->isEnabled() && recoveryrec->isChecked();
    c.update = update1->isChecked() ? qMax(0, updatesel->currentRow()) : euNone;
    c.allChapters = inallchapters->isVisibleTo(this) ? inallchapters->isChecked() : false;
    c.selectChapters = Selectchapters->isChecked();
    c.firstChapter = firstchapter->value();
    c.lastChapter = lastchapter->value();
    c.startExplorer = Startexp->isChecked();
    c.dosBox = Dosbox->isVisibleTo(this) ? Dosbox->isChecked() : false;
    return c;
}

}  // namespace pellora
