/*
 * Builds the Preferences dialog from up to five tab pages (start-up options, directories,
 * integration, Jar version, update) and moves values between its controls and Preferences. The
 * constructor fills the controls through ShowValues while loading_ is true, which keeps the
 * settings-scope radios and the information-lines hook from acting, and clears it at the very end.
 * OK runs SaveSettings (values read from the controls, saved, applied) and Cancel runs
 * LoadSettings (stored values reloaded, shown, applied); both then call onApplied. The main window
 * plugs into the std::function hooks, and each hook is called only when it is set.
 */
#include "settings/ConfigurationWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "settings/IntegrationTab.h"
#include "settings/UpdateTab.h"
#include "language/WindowTranslation.h"
#include "settings/languageunit.h"

namespace pellora {
namespace {

// Bold is set on the button's own font, so the rest of its style stays as it was.
QPushButton* BoldButton(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    return b;
}

// Sets the object name and hands the widget back, so a control is created and named in one
// expression; Control finds controls by these names.
template <class W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

TConfiguration::TConfiguration(Preferences& preferences, QWidget* parent) : QDialog(parent), prefs_(preferences) {
    setWindowTitle(QStringLiteral("Preferences"));
    setObjectName(QStringLiteral("Configuration"));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->tabBar()->setAccessibleName(QStringLiteral("Preferences pages"));
    layout->addWidget(tabs_);

    // Start up options
    auto* start = new QWidget(tabs_);
    auto* sl = new QFormLayout(start);
    mainpacker_ = Named(new QComboBox(start), "mainpacker");
    // Item i stands for favorite kind i + 1 (see the index handler below).
    mainpacker_->addItems(FavoriteNames());
    // Each caption is its list's buddy, so readers name the list by it.
    auto* favorite = Named(new QLabel(QStringLiteral("Favorite program"), start), "Label1");
    favorite->setBuddy(mainpacker_);
    sl->addRow(favorite, mainpacker_);
    infolines_ = Named(new QComboBox(start), "infolines");
    // Items "1" to "10" sit at indices 0 to 9 and the stored value is the index itself: a stored 3
    // shows "4".
    for (int i = 1; i <= 10; ++i) infolines_->addItem(QString::number(i));
    auto* lines = Named(new QLabel(QStringLiteral("Lines for the Information Window"), start), "Label5");
    lines->setBuddy(infolines_);
    sl->addRow(lines, infolines_);
    skipenvtest_ =
        Named(new QCheckBox(QStringLiteral("Always skip security Envelope test  (Jar)"), start), "skipenvtest");
    alwaysdosbox_ =
        Named(new QCheckBox(QStringLiteral("Always use Dos Box (add, extract, ... )"), start), "alwaysdosbox");
    overwriteallfiles_ =
        Named(new QCheckBox(QStringLiteral("Overwrite existing files with Zip or Ace"), start), "overwriteallfiles");
    gridlines_ = Named(new QCheckBox(QStringLiteral("Show gridlines"), start), "gridlines");
    savepositions_ = Named(new QCheckBox(QStringLiteral("Save Settings on exit"), start), "savepositions");
    // These three boxes share the warning label that follows them.
    for (QCheckBox* box : {skipenvtest_, alwaysdosbox_, overwriteallfiles_}) sl->addRow(box);
    sl->addRow(Named(new QLabel(QStringLiteral("All other will overwrite existing files !!!"), start), "Label4"));
    sl->addRow(gridlines_);
    sl->addRow(savepositions_);
    forallusers_ =
        Named(new QRadioButton(QStringLiteral("Settings are for all users (default)"), start), "forallusers");
    oneuser_ = Named(new QRadioButton(QStringLiteral("Each User has his own settings"), start), "oneuser");
    sl->addRow(forallusers_);
    sl->addRow(oneuser_);
    clearhist_ = Named(new QPushButton(QStringLiteral("Clear archive history"), start), "clearhist");
    sl->addRow(clearhist_);
    tabs_->addTab(Named(start, "TabSheet1"), QStringLiteral("Start up options"));

    // Directories
    auto* dirs = new QWidget(tabs_);
    auto* dl = new QFormLayout(dirs);
    // Adds one captioned row made of an edit and a "..." button; `files` picks a file dialog over
    // a folder dialog, and the button is returned so the temp row's button can be locked together
    // with its edit.
    auto row = [&](const QString& label, const char* labelName, QLineEdit*& edit, const char* name, bool files) {
        edit = Named(new QLineEdit(dirs), name);
        auto* browse = new QPushButton(QStringLiteral("..."), dirs);
        browse->setFixedWidth(30);
        // Every "..." looks alike: its name says which edit it fills.
        browse->setAccessibleName(QStringLiteral("Browse: ") + label.trimmed());
        // The edit pointer is copied into the lambda after it was assigned above, so each button
        // keeps its own edit even though `edit` refers to a member.
        connect(browse, &QPushButton::clicked, this, [this, e = edit, files] { Browse(e, files); });
        auto* h = new QHBoxLayout;
        h->addWidget(edit);
        h->addWidget(browse);
        // The caption is the edit's buddy, so readers name the edit by it.
        auto* caption = Named(new QLabel(label, dirs), labelName);
        caption->setBuddy(edit);
        dl->addRow(caption, h);
        return browse;
    };
    row(QStringLiteral("Program locations (Jar, Ace, Rkive, Arj, Lha)"), "GroupBox1", selectfile_, "selectfile", false);
    row(QStringLiteral("Default Start up folder "), "GroupBox4", startupfolder_, "startupfolder", false);
    row(QStringLiteral("Default extraction folder"), "GroupBox5", extractfolder_, "extractfolder", false);
    tempBrowse_ = row(QStringLiteral("Temp folder"), "GroupBox8", tempfolder_, "tempfolder", false);
    getwintemp_ = Named(new QCheckBox(QStringLiteral("Always use Windows temporary dirctory"), dirs), "getwintemp");
    dl->addRow(getwintemp_);
    row(QStringLiteral("Default viewing program (if file is not associated)"), "GroupBox11", defaultview_,
        "defaultview", true);
    selectfile_->setPlaceholderText(QStringLiteral("empty: look on PATH"));
    tabs_->addTab(Named(dirs, "TabSheet2"), QStringLiteral("Directories"));

    integrationTab_ = new TIntegrationTab(prefs_, tabs_);
    tabs_->addTab(integrationTab_, QStringLiteral("Integration"));
    // The dialog's finished signal comes for OK and Cancel alike, so association changes are
    // announced once, when the window closes.
    connect(this, &QDialog::finished, integrationTab_, &TIntegrationTab::NotifyIfChanged);

    auto* versions = new QWidget(tabs_);
    auto* vl = new QVBoxLayout(versions);
    auto* group = new QGroupBox(QStringLiteral("Jar version  (Check your version of Jar !)"), versions);
    auto* gl = new QVBoxLayout(group);
    international_ = Named(new QRadioButton(QStringLiteral("International edition"), group), "jarinternational");
    usEdition_ = Named(new QRadioButton(QStringLiteral("US edition"), group), "jarus");
    gl->addWidget(international_);
    gl->addWidget(usEdition_);
    vl->addWidget(group);
    vl->addStretch();
    tabs_->addTab(versions, QStringLiteral("Versions"));

    updateTab_ = Named(new TUpdateTab(tabs_), "updatesheet");
    tabs_->addTab(updateTab_, Tr("Config", "39", "Update"));

    auto* buttons = new QHBoxLayout;
    auto* ok = BoldButton(QStringLiteral("OK"), QStringLiteral("configexit"), this);
    auto* cancel = BoldButton(QStringLiteral("Cancel"), QStringLiteral("Cancelconfig"), this);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Enter in any control triggers OK.
    ok->setDefault(true);

    // Handlers: each does nothing while the window is being loaded.
    connect(mainpacker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index 0 is kind 1; an index of -1 (an empty list) changes nothing.
        if (index >= 0) prefs_.Program().FavoriteKind = index + 1;
    });
    connect(infolines_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        prefs_.Program().InfoLines = index;
        // The stored count changes during loading as well; only the main window's hook waits for
        // loading_ to clear.
        if (!loading_ && onInfoLines) onInfoLines(index);
    });
    connect(skipenvtest_, &QCheckBox::clicked, this, [this](bool on) {
        if (onSkipEnvelopeTest) onSkipEnvelopeTest(on);
    });
    connect(gridlines_, &QCheckBox::toggled, this, [this](bool on) {
        if (onGridLines) onGridLines(on);
    });
    connect(savepositions_, &QCheckBox::toggled, this, [this](bool on) {
        prefs_.Program().SaveOnExit = on;
        // With Save on exit ticked, the lines list is locked, as ShowValues also does.
        infolines_->setEnabled(!on);
    });
    connect(forallusers_, &QRadioButton::toggled, this, [this](bool on) {
        // Only the button being switched on acts, so the pair's two toggles make a single scope
        // change; during loading the scope is only shown, never selected.
        if (!loading_ && on) prefs_.SelectForAllUsers(true);
    });
    connect(oneuser_, &QRadioButton::toggled, this, [this](bool on) {
        if (!loading_ && on) prefs_.SelectForAllUsers(false);
    });
    connect(clearhist_, &QPushButton::clicked, this, [this] {
        // The count the main window reports, or 0 without that hook, is what ClearArchiveHistory
        // gets.
        prefs_.ClearArchiveHistory(historyCount ? historyCount() : 0);
        if (onHistoryCleared) onHistoryCleared();
    });
    connect(getwintemp_, &QCheckBox::toggled, this, [this](bool on) {
        // The edit's text comes from TempFolderText, given DefaultTempFolder only when the box is
        // unticked; ticked, the edit and its browse button are locked.
        tempfolder_->setText(Preferences::TempFolderText(on, on ? QString() : DefaultTempFolder()));
        tempfolder_->setEnabled(!on);
        tempBrowse_->setEnabled(!on);
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        // Saving comes before accept, so handlers of finished see the saved values.
        SaveSettings();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        // Several handlers above write into Preferences as soon as a control changes, so Cancel
        // reloads and applies the stored values before closing.
        LoadSettings();
        reject();
    });

    // Translation comes before the values are shown, and loading_ clears only after the update tab
    // check, so every handler fired on the way still sees load mode.
    TranslateWindow(this, sections::Config);
    ShowValues(prefs_.Current());
    RemoveUpdateTabIfNeeded();
    loading_ = false;
}

void TConfiguration::RunIntegrationChecks(UserInterface& ui, bool languageLoaded) {
    integrationTab_->RunCreationChecks(ui, languageLoaded);
}

// Finds any descendant widget by object name; null when no control has that name.
QWidget* TConfiguration::Control(const QString& name) const { return findChild<QWidget*>(name); }

// The temp edit and its button follow getwintemp, the lines list follows savesettings, and the
// all-users button is enabled only when the machine scope is writable; ticking one radio of each
// pair unticks the other, since both share a parent and Qt makes such radios exclusive.
void TConfiguration::ShowValues(const PreferenceValues& v) {
    selectfile_->setText(v.filelocation);
    startupfolder_->setText(v.startupfolder);
    extractfolder_->setText(v.extractfolder);
    getwintemp_->setChecked(v.getwintemp);
    tempfolder_->setText(v.tempfolder);
    tempfolder_->setEnabled(!v.getwintemp);
    tempBrowse_->setEnabled(!v.getwintemp);
    defaultview_->setText(v.defaultview);
    skipenvtest_->setChecked(v.skipenvtest);
    alwaysdosbox_->setChecked(v.alwaysdosbox);
    overwriteallfiles_->setChecked(v.overwrite);
    gridlines_->setChecked(v.gridlines);
    (v.jarinternational ? international_ : usEdition_)->setChecked(true);
    forallusers_->setEnabled(prefs_.Choice().machineWritable);
    (v.forallusers ? forallusers_ : oneuser_)->setChecked(true);
    mainpacker_->setCurrentIndex(v.favor);
    savepositions_->setChecked(v.savesettings);
    infolines_->setCurrentIndex(v.infolines);
    infolines_->setEnabled(!v.savesettings);
    updateTab_->SetAddresses(v.updateserver, v.homepage);
}

// Starts from Current, so every field this window has no control for keeps its present value.
PreferenceValues TConfiguration::Values() const {
    PreferenceValues v = prefs_.Current();
    v.filelocation = selectfile_->text();
    v.startupfolder = startupfolder_->text();
    v.extractfolder = extractfolder_->text();
    v.tempfolder = tempfolder_->text();
    v.getwintemp = getwintemp_->isChecked();
    v.defaultview = defaultview_->text();
    v.skipenvtest = skipenvtest_->isChecked();
    v.alwaysdosbox = alwaysdosbox_->isChecked();
    v.overwrite = overwriteallfiles_->isChecked();
    v.gridlines = gridlines_->isChecked();
    v.jarinternational = international_->isChecked();
    v.favor = mainpacker_->currentIndex();
    v.savesettings = savepositions_->isChecked();
    v.infolines = infolines_->currentIndex();
    v.oneuser = oneuser_->isChecked();
    v.forallusers = forallusers_->isChecked();
    return v;
}

// The update tab is only ever removed, never added back, so once loaded values set noupdate it
// stays gone.
void TConfiguration::LoadSettings() {
    const PreferenceValues v = prefs_.Load();
    ShowValues(v);
    prefs_.Apply(v);
    RemoveUpdateTabIfNeeded();
    if (onApplied) onApplied();
}

void TConfiguration::SaveSettings() {
    const PreferenceValues v = Values();
    prefs_.Save(v);
    prefs_.Apply(v);
    if (onApplied) onApplied();
}

void TConfiguration::ShowUpdateTab() {
    // indexOf gives -1 after the tab was removed, and then nothing is selected.
    const int index = tabs_->indexOf(updateTab_);
    if (index >= 0) tabs_->setCurrentIndex(index);
}

void TConfiguration::RemoveUpdateTabIfNeeded() {
    const int index = tabs_->indexOf(updateTab_);
    if (prefs_.Current().noupdate && index >= 0) tabs_->removeTab(index);
}

// File mode opens in DefaultFolder, folder mode starts at the edit's text; a cancelled dialog
// returns an empty text and the edit keeps its value.
void TConfiguration::Browse(QLineEdit* edit, bool files) {
    QString chosen;
    if (files)
        chosen = QFileDialog::getOpenFileName(this, Tr("Config", "35", "Select folder / program"), DefaultFolder());
    else
        chosen = QFileDialog::getExistingDirectory(this, Tr("Config", "35", "Select folder / program"), edit->text());
    if (!chosen.isEmpty()) edit->setText(chosen);
}

}  // namespace pellora
