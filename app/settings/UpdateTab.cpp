/*
 * Builds the Update tab's widgets in a grid and ties them to a TOnlineUpdate that the tab creates
 * and owns. The buttons forward to the updater. The updater's changed signal re-reads its state
 * into the buttons, the status label, the file list and the news, and its progress signal drives
 * the progress bar. Messages from the updater go through showInfo, or through a message box when
 * that is unset.
 */
#include "settings/UpdateTab.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

#include "settings/OnlineUpdate.h"
#include "language/WindowTranslation.h"
#include "settings/languageunit.h"

namespace pellora {
namespace {

// Sets the object name and returns the same widget, so that creating, naming and placing fit in
// one expression.
template <class W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

// The updater is a child of the tab, so Qt deletes it together with the tab.
TUpdateTab::TUpdateTab(QWidget* parent) : QWidget(parent), updater_(new TOnlineUpdate(this)) {
    setObjectName(QStringLiteral("Update"));
    auto* outer = new QVBoxLayout(this);
    auto* group = Named(new QGroupBox(Tr("Update", "01", "Update"), this), "GroupBox10");
    outer->addWidget(group);
    auto* grid = new QGridLayout(group);

    check_ = Named(new QPushButton(Tr("Update", "02", "Check now"), group), "Check");
    stop_ = Named(new QPushButton(Tr("Update", "03", "Stop"), group), "Stop");
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(Named(new QLabel(Tr("Update", "04", "Status:"), group), "Label6"));
    // Starts with the updater's current status; ShowState keeps it current after that.
    status_ = Named(new QLabel(updater_->Status(), group), "Label7");
    statusRow->addWidget(status_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(check_);
    buttons->addWidget(stop_);
    buttons->addLayout(statusRow, 1);
    grid->addLayout(buttons, 0, 0, 1, 2);

    grid->addWidget(Named(new QLabel(Tr("Update", "05", "What's new"), group), "Label8"), 1, 0);
    news_ = Named(new QPlainTextEdit(group), "news");
    news_->setReadOnly(true);
    news_->setAccessibleName(Tr("Update", "05", "What's new"));
    grid->addWidget(news_, 2, 0, 1, 2);

    grid->addWidget(Named(new QLabel(Tr("Update", "06", "Select the file you want to download"), group), "Label9"), 3,
                    0, 1, 2);
    grid->addWidget(Named(new QLabel(Tr("Update", "07", "Available files"), group), "Label10"), 4, 0);
    filestodownload_ = Named(new QListWidget(group), "filestodownload");
    filestodownload_->setSelectionMode(QAbstractItemView::SingleSelection);
    filestodownload_->setAccessibleName(Tr("Update", "07", "Available files"));
    grid->addWidget(filestodownload_, 5, 0);
    download_ = Named(new QPushButton(Tr("Update", "08", "Download"), group), "Download");
    grid->addWidget(download_, 5, 1, Qt::AlignTop);
    fileprogress_ = Named(new QProgressBar(group), "fileprogress");
    fileprogress_->setAccessibleName(QStringLiteral("Download progress"));
    fileprogress_->setRange(0, 100);
    fileprogress_->setValue(0);
    grid->addWidget(fileprogress_, 6, 0, 1, 2);

    // showInfo is read at each message, so setting it after construction still takes effect.
    updater_->showInfo = [this](const QString& text) {
        if (showInfo)
            showInfo(text);
        else
            QMessageBox::information(this, QStringLiteral("Pellora"), text);
    };
    connect(check_, &QPushButton::clicked, this, &TUpdateTab::CheckClick);
    connect(stop_, &QPushButton::clicked, this, &TUpdateTab::StopClick);
    connect(download_, &QPushButton::clicked, this, &TUpdateTab::DownloadClick);
    connect(updater_, &TOnlineUpdate::changed, this, &TUpdateTab::ShowState);
    connect(updater_, &TOnlineUpdate::progress, this, &TUpdateTab::ShowProgress);
    // Shows the updater's state before its first signal arrives.
    ShowState();
    // Called last, once every widget of the tab exists.
    TranslateWindow(this, sections::Update);
}

void TUpdateTab::SetAddresses(const QString& server, const QString& homePage) {
    updater_->SetServer(server);
    updater_->SetHomePage(homePage);
}

void TUpdateTab::CheckClick() { updater_->CheckForUpdate(); }

void TUpdateTab::DownloadClick() {
    QListWidgetItem* item = filestodownload_->currentItem();
    // A current item may exist without being selected, so Download acts only on a visible
    // selection.
    if (item && item->isSelected()) updater_->DownloadSelected(item->text());
}

void TUpdateTab::StopClick() { updater_->Stop(); }

void TUpdateTab::ShowState() {
    check_->setEnabled(updater_->CheckEnabled());
    stop_->setEnabled(updater_->StopEnabled());
    download_->setEnabled(updater_->DownloadEnabled());
    status_->setText(updater_->Status());
    // The list and the news change only with a new list; keep the user's selection otherwise.
    QStringList shown;
    // Texts are compared so that an unchanged list is not rebuilt; rebuilding would drop the
    // selection.
    for (int i = 0; i < filestodownload_->count(); ++i) shown << filestodownload_->item(i)->text();
    if (shown != updater_->Files()) {
        filestodownload_->clear();
        filestodownload_->addItems(updater_->Files());
    }
    // Set only on a change, so the user's position in the news is kept across state updates.
    if (news_->toPlainText() != updater_->News()) news_->setPlainText(updater_->News());
}

void TUpdateTab::ShowProgress(qint64 received, qint64 total) {
    // An unknown total gives an empty bar.
    if (total <= 0) {
        fileprogress_->setRange(0, 100);
        fileprogress_->setValue(0);
        return;
    }
    // The bar counts in int; large files are shown in proportion.
    const qint64 scale = total / std::numeric_limits<int>::max() + 1;
    fileprogress_->setRange(0, int(total / scale));
    fileprogress_->setValue(int(qBound<qint64>(0, received, total) / scale));
}

}  // namespace pellora
