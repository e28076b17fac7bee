/*
 * Builds the multi-archive window and drives a MultiExtractRun from it. Names reach the list from
 * the command line in the multi-archive start mode, from the picker through askArchives, or by
 * drops. Each name passes through AcceptArchiveName, so only archive-looking names are kept and
 * none twice. Extract locks the list and folder controls, hands the list and options to the run,
 * and selects each archive as the run reaches it. It then reports failures in one box and closes
 * the window. Cancel, Escape and the close button all end in multicancelClick, which asks a
 * running run to stop instead of closing.
 */
#include "Tmultifileextract.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "MultiExtractRules.h"
#include "kinds/ArchiveKind.h"
#include "session/CommandLine.h"
#include "session/MainController.h"
#include "language/WindowTranslation.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

QFont Bold(QFont font) {
    font.setBold(true);
    return font;
}

QString WithSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

}  // namespace

// The controls are public members that InstallMultiExtract fills and clicks directly on its
// benchmark path. FormCreate runs last so that the controls it fills exist.
Tmultifileextract::Tmultifileextract(MainController& controller, ExtractOperation& extract, QWidget* parent)
    : QDialog(parent), c_(controller), run_(controller, extract) {
    setObjectName(QStringLiteral("multifileextract"));
    setWindowTitle(Tr("Multiextract", "01", "Multi archive extract"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(359, 324);

    auto* heading = new QLabel(Tr("Multiextract", "02", "Archives"), this);
    heading->setObjectName(QStringLiteral("Label2"));
    heading->setFont(Bold(heading->font()));
    multiadd = new QPushButton(Tr("Multiextract", "03", "Add archives"), this);
    multiadd->setObjectName(QStringLiteral("multiadd"));
    multidelete = new QPushButton(Tr("Multiextract", "04", "Remove archives"), this);
    multidelete->setObjectName(QStringLiteral("multidelete"));
    filestoextract = new QListWidget(this);
    filestoextract->setObjectName(QStringLiteral("filestoextract"));
    filestoextract->setSelectionMode(QAbstractItemView::ExtendedSelection);
    allthesame_filename = new QRadioButton(Tr("Multiextract", "05", "All to the same directory + filename"), this);
    allthesame_filename->setObjectName(QStringLiteral("allthesame_filename"));
    // This is the default. Only allthesame sets sameFolder, so with this choice each archive gets
    // a folder of its own.
    allthesame_filename->setChecked(true);
    allthesame = new QRadioButton(Tr("Multiextract", "06", "All to the same directory"), this);
    allthesame->setObjectName(QStringLiteral("allthesame"));
    disabledetection =
        new QCheckBox(Tr("Multiextract", "12", "Disable detection of manual split archives (only Zip)"), this);
    disabledetection->setObjectName(QStringLiteral("disabledetection"));
    auto* dirLabel = new QLabel(Tr("Multiextract", "07", "Directory to extract"), this);
    dirLabel->setObjectName(QStringLiteral("Label1"));
    dirLabel->setFont(Bold(dirLabel->font()));
    dirtoextract = new QLineEdit(this);
    dirtoextract->setObjectName(QStringLiteral("dirtoextract"));
    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    BitBtn1->setToolTip(Tr("Multiextract", "10", "Select directory"));
    freeonseldrive = new QLabel(this);
    freeonseldrive->setObjectName(QStringLiteral("freeonseldrive"));
    bytesfree = new QLabel(Tr("Multiextract", "14", "free on selected drive"), this);
    bytesfree->setObjectName(QStringLiteral("bytesfree"));
    multiextract = new QPushButton(Tr("Multiextract", "09", "Extract"), this);
    multiextract->setObjectName(QStringLiteral("multiextract"));
    multiextract->setFont(Bold(multiextract->font()));
    multiextract->setDefault(true);
    multicancel = new QPushButton(Tr("Multiextract", "08", "Cancel"), this);
    multicancel->setObjectName(QStringLiteral("multicancel"));
    multicancel->setFont(Bold(multicancel->font()));

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(heading, 1);
    top->addWidget(multiadd);
    top->addWidget(multidelete);
    layout->addLayout(top);
    layout->addWidget(filestoextract, 1);
    layout->addWidget(allthesame_filename);
    layout->addWidget(allthesame);
    layout->addWidget(disabledetection);
    layout->addWidget(dirLabel);
    auto* dirRow = new QHBoxLayout;
    dirRow->addWidget(dirtoextract, 1);
    dirRow->addWidget(BitBtn1);
    layout->addLayout(dirRow);
    auto* freeRow = new QHBoxLayout;
    freeRow->addWidget(freeonseldrive);
    freeRow->addWidget(bytesfree, 1);
    layout->addLayout(freeRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(multiextract);
    buttons->addWidget(multicancel);
    layout->addLayout(buttons);

    connect(multiadd, &QPushButton::clicked, this, [this] { multiaddClick(); });
    connect(multidelete, &QPushButton::clicked, this, [this] { multideleteClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    // Every edit of the folder text refreshes the free-space label.
    connect(dirtoextract, &QLineEdit::textChanged, this, [this] { dirtoextractChange(); });
    // Extract alone goes through c_.RunCommand; the benchmark path calls multiextractClick
    // directly.
    connect(multiextract, &QPushButton::clicked, this, [this] { c_.RunCommand([this] { multiextractClick(); }); });
    connect(multicancel, &QPushButton::clicked, this, [this] { multicancelClick(); });
    TranslateWindow(this, sections::Multiextract);
    FormCreate();
}

void Tmultifileextract::FormCreate() {
    // The placeholder stays until the folder text first changes.
    freeonseldrive->setText(QStringLiteral("??? Bytes"));
    // Names come from the command line only in the multi-archive start mode. The folder then
    // defaults to the first accepted archive's folder with a trailing "/".
    if (c_.StartMode != smMultiArchive) return;
    for (const QString& name : c_.Names()) AcceptArchiveName(name);
    if (filestoextract->count() > 0)
        dirtoextract->setText(WithSlash(QFileInfo(filestoextract->item(0)->text()).absolutePath()));
}

// Checks against a fresh copy of the list's texts, so the widget itself is the only record.
// Returns true when the name was added.
bool Tmultifileextract::AcceptArchiveName(const QString& path) {
    QStringList list = Archives();
    if (!pellora::AcceptArchiveName(list, path)) return false;
    filestoextract->addItem(path);
    return true;
}

QStringList Tmultifileextract::Archives() const {
    QStringList list;
    for (int i = 0; i < filestoextract->count(); ++i) list << filestoextract->item(i)->text();
    return list;
}

void Tmultifileextract::multiaddClick() {
    if (!askArchives) return;
    for (const QString& file : askArchives(c_.SourceFolder, MultiExtractPickerFilter())) AcceptArchiveName(file);
}

void Tmultifileextract::multideleteClick() {
    // Walks backwards so takeItem doesn't shift rows not yet visited. takeItem hands the item
    // back, hence the delete.
    for (int i = filestoextract->count() - 1; i >= 0; --i)
        if (filestoextract->item(i)->isSelected()) delete filestoextract->takeItem(i);
}

void Tmultifileextract::BitBtn1Click() {
    // Needs at least one archive and a chooser. The chooser starts at the typed folder or, when
    // the field is empty, at the first archive's folder. A cancelled chooser returns empty and
    // leaves the text as it is.
    if (filestoextract->count() == 0 || !askFolder) return;
    const QString start = dirtoextract->text().isEmpty() ? QFileInfo(filestoextract->item(0)->text()).absolutePath()
                                                         : dirtoextract->text();
    const QString chosen = askFolder(start);
    if (!chosen.isEmpty()) dirtoextract->setText(chosen);
}

void Tmultifileextract::dirtoextractChange() {
    const QString text = dirtoextract->text();
    // An empty field shows "-1 Bytes" directly; other text goes through FreeSpaceOf, whose -1
    // shows as "-1.00 Bytes".
    freeonseldrive->setText(text.isEmpty() ? QStringLiteral("-1 Bytes") : FreeSpaceText(FreeSpaceOf(text)));
}

void Tmultifileextract::multiextractClick() {
    // A click while a run is going is ignored.
    if (run_.Running()) return;
    if (dirtoextract->text().isEmpty() || filestoextract->count() == 0) {
        c_.Ui().ShowInfo(Tr("Multiextract", "11", "No archive or directory selected") + QStringLiteral(" !"));
        return;
    }
    // The trailing "/" is written back to the field, which also refreshes the label, so the run's
    // target carries it. Clearing the selection leaves only the archives this run reaches
    // selected.
    dirtoextract->setText(WithSlash(dirtoextract->text()));
    filestoextract->clearSelection();
    MultiExtractRun::Options options;
    options.targetFolder = dirtoextract->text();
    options.sameFolder = allthesame->isChecked();
    options.skipSplitDetection = disabledetection->isChecked();
    // The list stays as it is while the run goes through it.
    const QList<QWidget*> locked{multiextract, multiadd, multidelete, BitBtn1, dirtoextract};
    // Cancel stays enabled so that RequestCancel can be reached during the run.
    for (QWidget* w : locked) w->setEnabled(false);
    auto unlock = [&] {
        for (QWidget* w : locked) w->setEnabled(true);
    };
    try {
        // Archives() is read once here. The index the run reports matches the widget's row because
        // the list can't change while it is locked and drops are refused.
        failed_ = run_.Run(Archives(), options, [this](int j) {
            if (QListWidgetItem* item = filestoextract->item(j)) {
                item->setSelected(true);  // stays selected: the list shows the progress
                filestoextract->scrollToItem(item);
            }
        });
    } catch (...) {
        unlock();
        accept();
        throw;
    }
    unlock();
    // Failures are listed one per line, each with the reason the run gave.
    if (!failed_.isEmpty())
        c_.Ui().ShowMessageBox(
            QStringLiteral("These archives could not be extracted:\r\n") + failed_.join(QStringLiteral("\r\n")),
            mkWarning, 0, mbOK);
    // The window closes with accept whether or not some archives failed.
    accept();
}

void Tmultifileextract::multicancelClick() {
    // During a run, Cancel only asks the run to stop; the window stays open until
    // multiextractClick returns and accepts.
    if (run_.Running()) {
        run_.RequestCancel();
        return;
    }
    QDialog::reject();
}

// Escape and the close button end here too, so they cannot close the window mid-run.
void Tmultifileextract::reject() { multicancelClick(); }

void Tmultifileextract::showEvent(QShowEvent* event) {
    setAcceptDrops(true);  // archives dropped from the file manager
    QDialog::showEvent(event);
}

void Tmultifileextract::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag carrying URLs is accepted on entry; names are filtered only on drop.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void Tmultifileextract::dropEvent(QDropEvent* event) {
    // Drops are ignored during a run. Otherwise each local file is offered to AcceptArchiveName,
    // which keeps only archive-looking names not yet listed.
    if (run_.Running()) return;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) AcceptArchiveName(url.toLocalFile());
    event->acceptProposedAction();
}

}  // namespace pellora
