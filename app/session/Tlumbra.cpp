/*
 * Builds the main window around a MainController: the menu bar, tool bar, entry popup and status
 * bar are made from tables, and the EntryListView shows the controller's model over a second list
 * of archive information. Each action is registered by object name in actions_, and its handler
 * runs through the controller's RunCommand. Tool bar and popup items mostly trigger the menu
 * action they share, recorded in menuOf_. The controller's signals (caption, status panels,
 * command states, busy, contents, history, columns, sorting, progress, quit) are mirrored onto the
 * widgets. The Install* calls in ConnectComponents fill the controller's operation hooks, and a
 * command whose hook is still empty stays disabled. Window bounds are saved in the destructor, and
 * the first activation runs queued after the window is first shown or activated.
 */
#include "session/Tlumbra.h"
#include "session/StallWatch.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QShortcut>
#include <QScreen>
#include <QStyle>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "platform/DesktopOpener.h"
#include "platform/PlatformPaths.h"
#include "session/Backends.h"
#include "session/EntryListView.h"
#include "session/ListerRegistry.h"
#include "SharedConsole.h"
#include "session/LastOutputWindow.h"
#include "operations/PasswordWindow.h"
#include "ZipLister.h"
#include "InstallAdd.h"
#include "InstallExtract.h"
#include "InstallMultiExtract.h"
#include "InstallRecover.h"
#include "InstallChange.h"
#include "InstallSearch.h"
#include "InstallView.h"
#include "InstallProperties.h"
#include "InstallDragDrop.h"
#include "InstallInstall.h"
#include "InstallTest.h"
#include "InstallDelete.h"
#include "formats/plr/Tcryptplr.h"
#include "settings/AboutWindow.h"
#include "settings/ConfigurationWindow.h"
#include "settings/UpdateTab.h"
#include "settings/SettingsStore.h"
#include "settings/languageunit.h"
#include "settings/Preferences.h"
#include "language/LanguageMenu.h"
#include "language/WindowTranslation.h"

namespace pellora {
namespace {

// The main menu, in order. Items named here exist in every build; a handler that belongs to a
// later subsystem reports that it is not available until that subsystem is present.
struct MenuRow {
    // A non-null caption starts a new menu, and the rows after it up to the next non-null caption
    // join that menu, so the table's order is the menus' order.
    const char* menu;  // header caption, or nullptr for "same menu as before"
    const char* name;
    const char* caption;
    const char* shortcut;
    bool enabled;
    bool visible;
};

// Enabled and visible are only the starting states; ApplyCommandStates and ApplyPendingCommands
// change the enabled state later, and hidden rows are still registered by name so other code can
// reach them.
const MenuRow kMenu[] = {
    {"&File", "menunew", "&New archive", "Ctrl+N", true, true},
    {nullptr, "menuopen", "&Open archive", "Ctrl+O", true, true},
    {nullptr, "Openas", "Open as ...", "", true, false},
    {nullptr, "menuclose", "&Close archive", "Ctrl+C", false, true},
    {nullptr, "menuInformation", "&Properties", "Ctrl+I", false, true},
    {nullptr, "menuexit", "&Exit", "", true, true},
    {"&Actions", "menuadd", "&Add", "Ins", false, true},
    {nullptr, "menuExtract", "&Extract", "Ctrl+X", false, true},
    {nullptr, "menudelete", "&Delete", "Del", false, true},
    {nullptr, "menuView", "&View", "Ctrl+V", false, true},
    {nullptr, "menucopynew", "&Change archive settings / SFX (.EXE)", "Ctrl+S", false, true},
    {nullptr, "crypt", "Encrypt / Decrypt", "Ctrl+E", true, false},
    {nullptr, "menuinstall", "&Install", "", false, true},
    {nullptr, "menuRecover", "&Recover / repair archive ", "", true, true},
    {nullptr, "menuMakecfg", "Restore default &jar.cfg", "", true, true},
    {nullptr, "menumultiextact", "Multi archive extract ...", "", true, true},
    {nullptr, "menusearch", "&Searching in Ace's, Cab's", "", false, false},
    {nullptr, "menuselectall", "Select all", "Ctrl+A", false, true},
    {nullptr, "menuselectnone", "Select none", "", false, true},
    {nullptr, "menuinvertsel", "Invert Selection", "", false, true},
    {nullptr, "menutest", "&Test", "Ctrl+T", false, true},
    {"&Options", "menuconfig", "&Preferences ...", "", true, true},
    {nullptr, "menulanguage", "&Language", "", true, true},
    {nullptr, "menualways", "&Always on top", "", true, true},
    {nullptr, "menuSorting", "&Sort ", "", true, true},
    {nullptr, "menushowcontents", "&Only list Name ", "", true, false},
    {nullptr, "menuSkipenvtest", "Skip security &Envelope test ", "", true, false},
    {nullptr, "menuDefaultsize", "Restore window settings", "", true, true},
    {nullptr, "showredirect", "Show Redirecting window", "", false, false},
    {nullptr, "menupassword", "Enter &Password", "", true, true},
    {nullptr, "menushowlast", "View last &Output", "", true, true},
    {"&Help", "menuhelp1", "&Help", "F1", true, true},
    {nullptr, "menuzipdllversion", "&Zip-Dll Version info", "", true, false},
    {nullptr, "menuupdate", "Check for update", "", true, true},
    {nullptr, "menuHomepage", "&Pellora Homepage", "", true, true},
    {nullptr, "menuabout", "&About", "", true, true},
};

// The object names of the menu headers (their texts come from the language file).
const std::pair<const char*, const char*> kMenuHeaders[] = {
    {"&File", "menufile"}, {"&Actions", "menuactions"}, {"&Options", "menuoptions"}, {"&Help", "menuHelp"}};

// Opened by OpenHomepage; a failure to open it becomes an info message naming the address.
const char* const kHomepage = "https://pellora.org/";

// The size the window opens at when no bounds were saved (and "Restore window settings").
constexpr int kDefaultWidth = 900;
// Also the height RestoreWindowSettings always uses, before it is bounded to the screen.
constexpr int kDefaultHeight = 600;
// The top-left corner RestoreWindowSettings starts from; it moves only when the window would not
// fit on the screen there.
constexpr int kDefaultLeft = 123;
constexpr int kDefaultTop = 114;
// The columns' standard widths (what Close restores after a kind's own widths).
constexpr int kStandardColumnWidths[EntryListModel::kColumnCount] = {130, 114, 65, 39, 116, 56};

}  // namespace

// The order of steps matters: the language is chosen before any widget exists so TranslateWindow
// finds its texts, and ui_ comes before the controller because the controller keeps a reference to
// it.
Tlumbra::Tlumbra(SettingsStore& settings, QStringList arguments, QWidget* parent, const QString& libraryFolder)
    : QMainWindow(parent), settings_(settings), arguments_(std::move(arguments)) {
    setObjectName(QStringLiteral("lumbra"));
    // The chosen language file gives every window and message its texts from here on.
    language_ = StartProgramLanguage(*ChooseSettingsRoot(settings_).settingsRoot, arguments_);
    // The help request of the user interface ignores its number and opens the one help file.
    ui_ = std::make_unique<WidgetUserInterface>(this);
    ui_->openHelp = [this](int) { OpenHelp(); };
    controller_ = std::make_unique<MainController>(*ui_, settings_);
    MainController& c = *controller_;
    // Set before any back-end is made, because Back() builds the back-ends on first use from this
    // folder.
    c.BackendLibraryFolder = libraryFolder;
    RegisterListers(c);

    // Later replaced by saved bounds, or by RestoreWindowSettings on the first show when none were
    // saved.
    resize(kDefaultWidth, kDefaultHeight);
    setWindowTitle(MainController::BaseCaption());
    setAcceptDrops(true);

    // Menus come first: BuildToolBar and BuildPopup look up menu actions by name and would find
    // none before this.
    BuildMenus();
    menuBar()->setAccessibleName(QStringLiteral("Main menu"));
    BuildToolBar();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Vertical, central);
    splitter_->setHandleWidth(3);
    // The list is parented to the splitter here and added to it again below, which only fixes its
    // place as the upper pane.
    vst_ = new EntryListView(splitter_);
    vst_->setObjectName(QStringLiteral("vst"));
    // Screen readers and GUI test tools find the controls by these names.
    vst_->setAccessibleName(QStringLiteral("Archive entries"));
    vst_->setAccessibleDescription(QStringLiteral("The entries of the open archive; a column caption sorts by it"));
    // The view reads rows from the controller's model directly; listers fill the model through the
    // controller's list-host methods.
    vst_->SetEntryModel(&c.Model());
    // Columns fit their captions and, after each listing, the listed texts; a column the user
    // has sized keeps that width.
    connect(vst_->header(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // Only widths the user sets are kept; resizes made by the code happen while sizingColumns_
        // is true and are not recorded. A value above zero makes FitColumns leave that column
        // alone.
        if (!sizingColumns_ && logical >= 0 && logical < EntryListModel::kColumnCount) handWidth_[logical] = size;
    });
    // A model reset may resize sections, so such resizes are marked as made by the code and not by
    // the user.
    connect(&c.Model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { sizingColumns_ = true; });
    connect(&c.Model(), &QAbstractItemModel::modelReset, this, [this] {
        sizingColumns_ = false;
        // Several resets before the event loop runs cost one FitColumns, because fitPending_ stays
        // true until FitColumns clears it.
        if (fitPending_) return;
        fitPending_ = true;
        QTimer::singleShot(0, this, &Tlumbra::FitColumns);
    });
    // `redirectlistbox`: the captured console lines, hidden, shown over the entry list on demand.
    redirectList_ = new QListWidget(vst_);
    redirectList_->setObjectName(QStringLiteral("redirectlistbox"));
    redirectList_->setAccessibleName(QStringLiteral("Console output"));
    redirectList_->setVisible(false);
    contents_ = new QListWidget(splitter_);
    contents_->setObjectName(QStringLiteral("contents"));
    contents_->setAccessibleName(QStringLiteral("Archive information"));
    splitter_->addWidget(vst_);
    splitter_->addWidget(contents_);
    // 217 pixels matches WindowState's default listHeight; saved bounds replace these sizes
    // further down.
    splitter_->setSizes({217, 100});
    layout->addWidget(splitter_);
    setCentralWidget(central);
    // After the list exists, because the popup is attached to vst_, and after BuildMenus, because
    // each popup item triggers a menu action.
    BuildPopup();
    BuildStatusBar();
    // Loads the settings into the program state before ConnectComponents, whose Install* calls and
    // encryption window read that state.
    SetUpPreferences();
    ConnectComponents();
    // Runs after ConnectComponents so the hooks installed there count; an item left disabled here
    // gets a tooltip naming why.
    ApplyPendingCommands();
    TranslateWindow(this, sections::Mainform);
    // When a language file is loaded the Language item keeps the word " / Language" after its
    // translated caption.
    if (LanguageLoaded())
        Action(QStringLiteral("menulanguage"))
            ->setText(Action(QStringLiteral("menulanguage"))->text() + QStringLiteral(" / Language"));

    // The controller asks the view for selection through these callbacks instead of holding the
    // view.
    c.selectedCount = [this] { return vst_->SelectedCount(); };
    c.selectedRows = [this] { return vst_->SelectedRows(); };
    c.pumpEvents = [this] { ui_->ProcessEvents(); };
    // Two routes to the same EscPressed: the list's own key handler, and the window-wide shortcut
    // below that works wherever the focus is.
    vst_->onEsc = [&c] { c.EscPressed(); };
    // Esc reaches the running operation wherever the focus is in the window.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, this, [&c] { c.EscPressed(); });
    vst_->onMouseUp = [&c] { c.ShowSelectedCount(); };
    // Keys that move or extend the selection count like the mouse; while a command runs,
    // panel 1 shows its activity instead.
    vst_->onKeySelection = [&c] {
        // While idle the mouse-up handler already updates the count; the key route updates it only
        // when Busy() is true.
        if (c.Busy()) c.ShowSelectedCount();
    };
    connect(vst_->header(), &QHeaderView::sectionClicked, this, [this, &c](int logical) {
        // The controller numbers columns from 1, the header from 0, so logical section 0 becomes
        // column 1.
        c.HeaderClick(logical + 1);
        vst_->header()->setSortIndicatorShown(true);
        // The arrow follows the model's direction after HeaderClick, so a second click on the same
        // column flips it when the model reverses.
        vst_->header()->setSortIndicator(logical, c.Model().SortDirection() == EntryListModel::Direction::Ascending
                                                      ? Qt::AscendingOrder
                                                      : Qt::DescendingOrder);
    });

    connect(&c, &MainController::captionChanged, this, &QWidget::setWindowTitle);
    connect(&c, &MainController::statusChanged, this, [this](int panel, const QString& text) {
        // StatusLabel returns null for a panel outside 1..4, and such updates are dropped.
        if (QLabel* label = StatusLabel(panel)) label->setText(text);
    });
    // Command states are re-applied wholesale on each change, and ApplyCommandStates disables
    // unbuilt commands again at its end.
    connect(&c, &MainController::commandsChanged, this, &Tlumbra::ApplyCommandStates);
    connect(&c, &MainController::busyChanged, this, &Tlumbra::ApplyBusy);
    // The information list is rebuilt from the controller's whole Contents() on each change, not
    // updated line by line.
    connect(&c, &MainController::contentsChanged, this, [this, &c] {
        contents_->clear();
        contents_->addItems(c.Contents());
    });
    connect(&c, &MainController::historyChanged, this, &Tlumbra::RebuildHistoryMenu);
    connect(&c, &MainController::columnChanged, this, [this](int column, const QString&, int width) {
        // A kind's own width (checksum lists) applies while it is open; restoring the standard
        // width at Close brings back a width the user chose.
        const int hand = handWidth_[column - 1];
        const bool restoring = width == kStandardColumnWidths[column - 1];
        const bool wasSizing = sizingColumns_;
        // The previous value is restored instead of clearing it, so a call made during a model
        // reset keeps the reset's marking.
        sizingColumns_ = true;
        vst_->setColumnWidth(column - 1, restoring && hand > 0 ? hand : width);
        sizingColumns_ = wasSizing;
    });
    connect(&c, &MainController::sortingChanged, this, [this](bool ticked) {
        Action(QStringLiteral("menuSorting"))->setChecked(ticked);
        vst_->header()->setSortIndicatorShown(ticked);
        // Ticking shows an ascending arrow on the first column; unticking hides the arrow without
        // changing the model.
        if (ticked) vst_->header()->setSortIndicator(0, Qt::AscendingOrder);
    });
    // Queued so the command that asked for the quit returns before the window closes.
    connect(&c, &MainController::quitRequested, this,
            [this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); });

    // With saved bounds the window opens where it was and restoreOnShow_ is cleared; without them,
    // the first show runs RestoreWindowSettings.
    const auto saved = c.SavedWindowState();
    if (saved) {
        setGeometry(saved->bounds);
        // The information pane takes the rest less 120 pixels for menu, tool bar and status bar,
        // at least 20. Example: height 600 and list 217 give 600-217-120 = 263.
        splitter_->setSizes({saved->listHeight, qMax(20, saved->bounds.height() - saved->listHeight - 120)});
        restoreOnShow_ = false;
        // The Sort tick is restored only together with saved bounds; without them sorting starts
        // off.
        if (settings_.User().ReadBool(PelloraKey(), QStringLiteral("Sort"), false)) c.SetSortingTicked(true);
    }
    statusBar()->showMessage(QString());
    // Sizes columns to their captions at once; listings later queue further fits through the model
    // reset.
    FitColumns();
}

// Bounds are saved here, so a run that leaves through _exit in EndBenchmarkRun saves nothing.
Tlumbra::~Tlumbra() {
    MainController::WindowState state;
    // A maximized window saves its normal bounds, so the next start opens at that size and not
    // full-screen.
    state.bounds = isMaximized() ? normalGeometry() : geometry();
    state.listHeight = vst_->height();
    controller_->SaveState(state);
}

// Registers each action by name in actions_; a second action with the same name replaces the first
// there, and Action() then finds only the newer one.
QAction* Tlumbra::AddAction(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& key,
                            std::function<void()> handler) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    if (!key.isEmpty()) action->setShortcut(key);
    // An empty handler connects nothing; such items (password, last output, update, crypt,
    // redirect window, zip version) are connected later by name.
    if (handler)
        connect(action, &QAction::triggered, this, [this, h = std::move(handler)] { controller_->RunCommand(h); });
    if (menu) menu->addAction(action);
    actions_.insert(name, action);
    return action;
}

void Tlumbra::BuildMenus() {
    MainController& c = *controller_;
    const OperationHooks& ops = c.operations;
    // Builds the handler for a command whose hook is empty: an error box saying the command is
    // missing from this build.
    auto notAvailable = [this](const QString& what) {
        return [this, what] {
            ui_->ShowMessageBox(what + QStringLiteral(" is not available in this build of Pellora."), mkError, 0, mbOK);
        };
    };
    auto hookOr = [&](const std::function<void()>& hook, const QString& what) -> std::function<void()> {
        // The address of the hook is kept, not a copy, because ConnectComponents fills
        // c.operations after the menus exist; the check runs on each click. The hooks live in the
        // controller, which outlives these actions.
        return [hook = &hook, fallback = notAvailable(what)] { (*hook) ? (*hook)() : fallback(); };
    };
    QHash<QString, std::function<void()>> handlers = {
        {QStringLiteral("menunew"), hookOr(ops.newArchive, QStringLiteral("New archive"))},
        {QStringLiteral("menuopen"), [&c] { c.Open(); }},
        {QStringLiteral("menuclose"), [&c] { c.Close(); }},
        {QStringLiteral("menuexit"), [this] { close(); }},
        {QStringLiteral("menuExtract"), hookOr(ops.extract, QStringLiteral("Extract"))},
        {QStringLiteral("menuView"), hookOr(ops.view, QStringLiteral("View"))},
        {QStringLiteral("menuinstall"), hookOr(ops.install, QStringLiteral("Install"))},
        {QStringLiteral("menuInformation"), hookOr(ops.properties, QStringLiteral("Properties"))},
        {QStringLiteral("menuadd"), hookOr(ops.add, QStringLiteral("Add"))},
        {QStringLiteral("menutest"), hookOr(ops.test, QStringLiteral("Test"))},
        {QStringLiteral("menudelete"), hookOr(ops.del, QStringLiteral("Delete"))},
        {QStringLiteral("menumultiextact"), hookOr(ops.multiArchiveExtract, QStringLiteral("Multi archive extract"))},
        {QStringLiteral("menuRecover"), hookOr(ops.recover, QStringLiteral("Recover archive"))},
        {QStringLiteral("menusearch"), hookOr(ops.search, QStringLiteral("Searching"))},
        {QStringLiteral("menucopynew"), hookOr(ops.change, QStringLiteral("Change archive"))},
        {QStringLiteral("menuMakecfg"), hookOr(ops.makeJarCfg, QStringLiteral("Restore default jar.cfg"))},
        {QStringLiteral("menuconfig"), hookOr(ops.preferences, QStringLiteral("Preferences"))},
        {QStringLiteral("menuselectall"),
         [this, &c] {
             vst_->SelectAllRows();
             c.ShowSelectedCount();
         }},
        {QStringLiteral("menuselectnone"),
         [this, &c] {
             vst_->SelectNoRows();
             c.ShowSelectedCount();
         }},
        {QStringLiteral("menuinvertsel"),
         [this, &c] {
             vst_->InvertSelection();
             c.ShowSelectedCount();
         }},
        {QStringLiteral("menualways"), [this] { AlwaysOnTop(); }},
        {QStringLiteral("menuSorting"), [&c] { c.ToggleSorting(); }},
        {QStringLiteral("menuDefaultsize"), [this] { RestoreWindowSettings(); }},
        {QStringLiteral("menuhelp1"), [this] { OpenHelp(); }},
        {QStringLiteral("menuHomepage"), [this] { OpenHomepage(); }},
        {QStringLiteral("menuabout"), [this] { Tlumbrainfo(this).exec(); }},
    };
    // Stays null until the first row that names a menu; the table's first row does, so no action
    // is added without a menu.
    QMenu* menu = nullptr;
    for (const MenuRow& row : kMenu) {
        if (row.menu) {
            menu = menuBar()->addMenu(QString::fromLatin1(row.menu));
            // The header's object name comes from kMenuHeaders, matched by caption text.
            for (const auto& [caption, header] : kMenuHeaders)
                if (qstrcmp(caption, row.menu) == 0) menu->menuAction()->setObjectName(QString::fromLatin1(header));
            mainMenus_ << menu;
        }
        const QString name = QString::fromLatin1(row.name);
        QAction* action = AddAction(menu, name, QString::fromLatin1(row.caption),
                                    QKeySequence(QString::fromLatin1(row.shortcut)), handlers.value(name));
        action->setEnabled(row.enabled);
        action->setVisible(row.visible);
        // Only these four items carry a tick; each toggles it itself before its handler reads it.
        if (name == QLatin1String("menualways") || name == QLatin1String("menuSorting") ||
            name == QLatin1String("menushowcontents") || name == QLatin1String("menuSkipenvtest"))
            action->setCheckable(true);
        // The Recent submenu sits right after Open archive, disabled until RebuildHistoryMenu
        // finds at least one entry.
        if (name == QLatin1String("menuopen")) {
            // The archive history (the same as the Open button's drop-down), filled at the
            // first activation and after every open.
            recentMenu_ = menu->addMenu(QStringLiteral("Recent"));
            recentMenu_->setObjectName(QStringLiteral("menurecent"));
            recentMenu_->menuAction()->setObjectName(QStringLiteral("menurecentitem"));
            recentMenu_->setEnabled(false);
        }
        if (name == QLatin1String("menulanguage")) {
            auto* sub = new QMenu(action->text(), this);
            // The callback returns false when the change fails and the window stays; on success a
            // restart is asked for and this window closes after the current event.
            FillLanguageMenu(sub, ListLanguageFiles(), language_, [this](const QString& name) {
                if (!ChangeLanguage(name, false, controller_->Prefs().Root(), *ui_)) return false;
                RestartProgramHook()();
                QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
                return true;
            });
            // Language items join actions_ under their own object names, so TranslateWindow and
            // Built() see them like other actions.
            for (QAction* item : sub->actions()) actions_.insert(item->objectName(), item);
            action->setMenu(sub);
        }
    }
}

void Tlumbra::BuildToolBar() {
    // The title is the tool bar's accessible name.
    toolBar_ = addToolBar(QStringLiteral("Tool bar"));
    toolBar_->setObjectName(QStringLiteral("ToolBar"));
    toolBar_->setMovable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar_->setIconSize(QSize(32, 32));
    struct Button {
        const char* name;
        const char* caption;
        // Tried from the last to the first, each found theme icon replacing the previous one, so
        // icons[0] wins when the theme has it, then icons[1], then the style's fallback.
        const char* icons[2];             // desktop theme names, first found wins
        QStyle::StandardPixmap fallback;  // Qt's own icon when the theme has none
        const char* menuAction;           // the menu item whose action the button shares
        bool enabled;
        bool visible;
    };
    const Button buttons[] = {
        {"newarchive", "New", {"document-new", nullptr}, QStyle::SP_FileIcon, "menunew", true, true},
        {"openarchive", "   Open   ", {"document-open", nullptr}, QStyle::SP_DialogOpenButton, "menuopen", true, true},
        {"closearchive",
         "Close",
         {"document-close", "window-close"},
         QStyle::SP_DialogCloseButton,
         "menuclose",
         false,
         true},
        {"toolinstall",
         "Install",
         {"system-software-install", nullptr},
         QStyle::SP_DialogApplyButton,
         "menuinstall",
         false,
         false},
        {"tooladd", "Add", {"archive-insert", "list-add"}, QStyle::SP_ArrowUp, "menuadd", false, true},
        {"extract", "Extract", {"archive-extract", "document-save"}, QStyle::SP_ArrowDown, "menuExtract", false, true},
        {"deletearchive", "Delete", {"edit-delete", nullptr}, QStyle::SP_TrashIcon, "menudelete", false, true},
        {"view",
         "View",
         {"document-preview", "zoom-original"},
         QStyle::SP_FileDialogContentsView,
         "menuView",
         false,
         true},
        {"Changearchive",
         "   Change   ",
         {"document-properties", nullptr},
         QStyle::SP_FileDialogDetailedView,
         "menucopynew",
         false,
         true},
        {"security",
         "Encrypt",
         {"security-high", "dialog-password"},
         QStyle::SP_MessageBoxWarning,
         "crypt",
         false,
         false},
        {"exitproc", "Exit", {"application-exit", nullptr}, QStyle::SP_BrowserStop, "menuexit", true, true},
    };
    for (const Button& b : buttons) {
        // Null when the named menu action does not exist; such a button is then connected to
        // nothing.
        QAction* menuAction = Action(QString::fromLatin1(b.menuAction));
        QIcon icon = style()->standardIcon(b.fallback);
        for (int i = 1; i >= 0; --i)
            if (b.icons[i]) icon = QIcon::fromTheme(QString::fromLatin1(b.icons[i]), icon);
        auto* action = new QAction(icon, QString::fromLatin1(b.caption), this);
        action->setObjectName(QString::fromLatin1(b.name));
        action->setEnabled(b.enabled);
        action->setVisible(b.visible);
        // A click on Change runs operations.change directly inside RunCommand; with no hook
        // installed nothing happens and no message is shown.
        if (QLatin1String(b.name) == QLatin1String("Changearchive"))
            // "Change" has its own enabled rule (a cabinet has the button but not the menu item),
            // so it runs the command itself instead of through the menu item.
            connect(action, &QAction::triggered, this, [this] {
                controller_->RunCommand([this] {
                    if (controller_->operations.change) controller_->operations.change();
                });
            });
        else if (menuAction)
            connect(action, &QAction::triggered, menuAction, &QAction::trigger);
        // Records which menu item a button stands for; Built() uses it so an unbuilt command
        // disables the button as well.
        menuOf_.insert(QString::fromLatin1(b.name), QString::fromLatin1(b.menuAction));
        toolBar_->addAction(action);
        actions_.insert(action->objectName(), action);
        if (QWidget* w = toolBar_->widgetForAction(action)) {
            // Also keeps the blank-padded captions from being squeezed.
            w->setMinimumWidth(57);
            // The captions are padded with blanks for width; the name is the word alone.
            w->setAccessibleName(QString::fromLatin1(b.caption).trimmed());
        }
    }
    // The button that shows the buttons a narrow window has no room for.
    if (auto* more = toolBar_->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QStringLiteral("More tool buttons"));
    // The history drop-down of the Open button; RebuildHistoryMenu fills it together with the
    // Recent submenu.
    openPopup_ = new QMenu(this);
    openPopup_->setObjectName(QStringLiteral("openpopup"));
    openPopup_->setAccessibleName(QStringLiteral("Archive history"));
    Action(QStringLiteral("openarchive"))->setMenu(openPopup_);
    // MenuButtonPopup splits the button: the main part opens an archive, the arrow shows the
    // history.
    if (auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(Action(QStringLiteral("openarchive")))))
        button->setPopupMode(QToolButton::MenuButtonPopup);
}

// Popup items reuse the menu commands by triggering their actions, so enabling follows the same
// names through menuOf_.
void Tlumbra::BuildPopup() {
    popm_ = new QMenu(this);
    popm_->setObjectName(QStringLiteral("popm"));
    popm_->setAccessibleName(QStringLiteral("Entry commands"));
    struct Item {
        const char* name;
        const char* caption;
        const char* menuAction;
    };
    const Item items[] = {
        {"popadd", "Add", "menuadd"},
        {"popextract", "Extract", "menuExtract"},
        {"popdelete", "Delete", "menudelete"},
        {"popview", "View", "menuView"},
        {nullptr, nullptr, nullptr},
        {"popall", "Select all", "menuselectall"},
        {"popnone", "Select none", "menuselectnone"},
        {"popinvert", "Invert selection", "menuinvertsel"},
        {nullptr, nullptr, nullptr},
        {"poptest", "&Test", "menutest"},
        {nullptr, nullptr, nullptr},
        {"popopen", "Open archive", "menuopen"},
        {"popnew", "New archive", "menunew"},
    };
    // A row with no name stands for a separator line.
    for (const Item& item : items) {
        if (!item.name) {
            popm_->addSeparator();
            continue;
        }
        QAction* target = Action(QString::fromLatin1(item.menuAction));
        menuOf_.insert(QString::fromLatin1(item.name), QString::fromLatin1(item.menuAction));
        QAction* action = AddAction(popm_, QString::fromLatin1(item.name), QString::fromLatin1(item.caption), {},
                                    [target] { target->trigger(); });
        // Only Open and New start enabled, because they need no open archive; the rest wait for
        // ApplyCommandStates.
        action->setEnabled(QString::fromLatin1(item.name) == QLatin1String("popopen") ||
                           QString::fromLatin1(item.name) == QLatin1String("popnew"));
    }
    vst_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(vst_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popm_->popup(vst_->viewport()->mapToGlobal(pos)); });
}

void Tlumbra::SetUpPreferences() {
    MainController& c = *controller_;
    // Creating the Preferences loads every setting into the program state.
    c.LoadPreferences();
    // The Preferences window keeps references to the loaded preferences, so it is made only after
    // LoadPreferences.
    configuration_ = new TConfiguration(c.Prefs(), this);
    configuration_->onSkipEnvelopeTest = [this](bool on) { Action(QStringLiteral("menuSkipenvtest"))->setChecked(on); };
    configuration_->onGridLines = [this](bool on) { vst_->SetGridLines(on); };
    configuration_->onInfoLines = [this](int index) { ApplyInfoLines(index); };
    // The window reads the history's size through this callback when asked, not once here.
    configuration_->historyCount = [&c] { return int(c.History().size()); };
    configuration_->onHistoryCleared = [&c] { c.ClearHistoryMenu(); };
    configuration_->onApplied = [&c] { c.ApplyProgramSettings(); };
    configuration_->UpdatePage()->showInfo = [this](const QString& text) { ui_->ShowInfo(text); };
    configuration_->RunIntegrationChecks(*ui_, LanguageLoaded());
    // Filled here rather than by an Install* call, so Preferences counts as built before
    // ApplyPendingCommands runs.
    c.operations.preferences = [this] { configuration_->exec(); };
    const ProgramSettings& p = c.Program();
    Action(QStringLiteral("menuSkipenvtest"))->setChecked(p.SkipEnvelopeTest);
    // Called at once with the loaded value so grid lines match the settings before any change in
    // the window.
    configuration_->onGridLines(p.GridLines);
    // With NoUpdate set the item is hidden; its handler is connected in any case.
    Action(QStringLiteral("menuupdate"))->setVisible(!p.NoUpdate);
    connect(Action(QStringLiteral("menuupdate")), &QAction::triggered, this, [this] {
        configuration_->ShowUpdateTab();
        configuration_->exec();
    });
}

namespace {

// The status bar's progress bar as the ZIP events drive it.
class ProgressBarAdapter : public ZipProgressBar {
public:
    // The ZIP events set the status bar's widget directly through this adapter, without passing
    // through the controller's progress state.
    explicit ProgressBarAdapter(QProgressBar* bar) : bar_(bar) {}
    void SetMaximum(int maximum) override { bar_->setMaximum(maximum); }
    void SetPosition(int position) override { bar_->setValue(position); }
    void SetVisible(bool visible) override { bar_->setVisible(visible); }

private:
    QProgressBar* bar_;
};

}  // namespace

// Before showing, the overlay is sized to the list and raised above it, then filled from the
// capture.
void Tlumbra::ShowRedirectList(bool visible) {
    if (visible) {
        redirectList_->setGeometry(vst_->rect());
        redirectList_->raise();
        RefreshRedirectList();
    }
    redirectList_->setVisible(visible);
}

void Tlumbra::RefreshRedirectList() {
    // Nothing to do while the list is hidden and empty; a hidden list that still holds lines must
    // go on so a cleared capture resets it.
    if (!redirectList_->isVisible() && redirectShown_ == 0) return;
    const ConsoleLines& lines = controller_->console->Capture().RedirectLines();
    // A capture shorter than what is shown means it was cleared or restarted, so the list starts
    // over from its first line.
    if (lines.size() < redirectShown_) {
        redirectList_->clear();
        redirectShown_ = 0;
    }
    if (!redirectList_->isVisible()) return;
    QStringList added;
    for (qsizetype i = redirectShown_; i < lines.size(); ++i) added << lines.at(i);
    redirectList_->addItems(added);
    redirectShown_ = lines.size();
    redirectList_->scrollToBottom();
}

// Install order matters: InstallExtract comes first because multi-extract, view, drag-and-drop and
// install all take its ExtractOperation.
void Tlumbra::ConnectComponents() {
    MainController& c = *controller_;
    // The runner `runjar` (made with the listers): the captured lines and the progress bar.
    SharedConsole& console = *c.console;
    console.sinks.redirectVisible = [this](bool visible) { ShowRedirectList(visible); };
    console.sinks.redirectCleared = [this] {
        redirectList_->clear();
        redirectShown_ = 0;
    };
    // Each event pump during a console run brings the redirect list up to date before the
    // controller handles the events.
    console.sinks.processEvents = [this, &c] {
        RefreshRedirectList();
        c.ProcessEvents();
    };
    connect(Action(QStringLiteral("showredirect")), &QAction::triggered, this,
            [this] { ShowRedirectList(!redirectList_->isVisible()); });
    // QProgressBar repaints the window at once on every change of its value; a long run of
    // small steps (a checksum list of many files) would spend its time painting. A change of
    // range or visibility shows at once, a move of the bar at most every 30 ms (the last one
    // when the window next handles its events).
    progressFlush_.setSingleShot(true);
    progressFlush_.setInterval(30);
    // Paints the controller's current state in one go and restarts the 30 ms clock; a pending
    // delayed paint is dropped because this one covers it.
    auto showProgress = [this, &c] {
        progressFlush_.stop();
        progressPainted_.start();
        progress_->setMaximum(c.ProgressMaximum());
        progress_->setValue(c.ProgressPosition());
        progress_->setVisible(c.ProgressVisible());
    };
    connect(&progressFlush_, &QTimer::timeout, this, showProgress);
    connect(&c, &MainController::progressChanged, this, [this, &c, showProgress] {
        // A pure move means the bar stays visible with the same maximum and only its position
        // changes.
        const bool onlyMoved = progress_->isVisibleTo(this) == c.ProgressVisible() &&
                               progress_->maximum() == c.ProgressMaximum() && c.ProgressVisible();
        // Example: moves at 0, 5 and 10 ms. The first paints because nothing was painted yet; the
        // second starts the timer; the third finds it running and waits; at 35 ms the timer paints
        // the latest position.
        if (!onlyMoved || !progressPainted_.isValid() || progressPainted_.elapsed() >= 30)
            showProgress();
        else if (!progressFlush_.isActive())
            progressFlush_.start();
    });
    ExtractOperation& extract = InstallExtract(c, settings_, this);  // uses the status bar's progress bar
    InstallRecover(c, this);
    InstallAdd(c, this);
    InstallMultiExtract(c, extract, this);
    InstallSearch(c, this);
    InstallChange(c, this);
    InstallView(c, extract, vst_, this);
    InstallProperties(c, this);
    InstallDragDrop(c, extract, vst_);
    InstallInstall(c, extract);
    InstallTest(c, this);
    InstallDelete(c, this);
    // The log window is made once and filled with the controller's last output each time it is
    // shown.
    lastOutput_ = new Tlastoutput(this);
    c.showLastOutputWindow = [this, &c] {
        // Without a user the log goes to stderr, one line each, and no window opens.
        if (WidgetUserInterface::NonInteractive()) {
            for (const QString& line : c.LastOutput()) std::fprintf(stderr, "pellora: output: %s\n", qPrintable(line));
            return;
        }
        lastOutput_->SetLines(c.LastOutput());
        lastOutput_->exec();
    };
    connect(Action(QStringLiteral("menushowlast")), &QAction::triggered, this, [&c] { c.showLastOutputWindow(); });
    // Made with the session's archive kind as it is at start-up; each query passes its own kind to
    // Ask.
    password_ = new TPassword(c.Session().ArchiveKind, this);
    ui_->passwordWindow = [this](PasswordQuery& query) {
        // With Always on top ticked the main window is minimized while the password window asks,
        // and shown normally again afterwards.
        const bool onTop = Action(QStringLiteral("menualways"))->isChecked();
        if (onTop) showMinimized();
        query.password = password_->Ask(query.kind, query.passwordProtected);
        if (isMinimized()) showNormal();
    };
    connect(Action(QStringLiteral("menupassword")), &QAction::triggered, this, [&c] { c.AskPassword(); });
    // ZIP library messages reach the last-output log only once start-up has handled the command line.
    zipState_.StartupFinished = false;
    zipBar_ = std::make_unique<ProgressBarAdapter>(progress_);
    // Back() makes the back-ends here on first use, from BackendLibraryFolder set in the
    // constructor.
    ConnectZipMasterEvents(c.Back().zip, c, zipState_, *zipBar_);
    connect(Action(QStringLiteral("menuzipdllversion")), &QAction::triggered, this,
            [&c] { menuzipdllversionClick(c); });
    // The encryption window: a ".PLR" file named on the command line, or the (hidden) menu item.
    c.operations.encryption = [this, &c](const QString& file) {
        Tcryptplr window(*ui_, c.Program().StartFolder, this);
        // An empty name, as the hidden menu item passes, opens the window with no input file.
        if (!file.isEmpty()) window.SetInputFile(file);
        window.exec();
    };
    connect(Action(QStringLiteral("crypt")), &QAction::triggered, this,
            [&c] { c.RunCommand([&c] { c.operations.encryption(QString()); }); });
}

void Tlumbra::ApplyInfoLines(int index) {
    // Each info line gives 13 pixels to the information pane, starting from 134 pixels for the
    // rest, and the list keeps at least 40. Example: height 600 and index 2 give 600-134-26 = 440.
    const int listHeight = qMax(40, height() - 134 - 13 * index);
    splitter_->setSizes({listHeight, qMax(20, splitter_->height() - listHeight)});
}

void Tlumbra::BuildStatusBar() {
    // Fixed widths of panels 1 to 4; StatusLabel maps panel n to status_[n-1].
    const int widths[4] = {190, 100, 130, 128};
    // A panel's name is its text, which is what a reader should say; the description tells
    // the panels apart.
    const char* const panels[4] = {"Selected files or activity", "Number of files", "Total size", "Ratio"};
    statusBar()->setAccessibleName(QStringLiteral("Status"));
    for (int i = 0; i < 4; ++i) {
        status_[i] = new QLabel(this);
        status_[i]->setObjectName(QStringLiteral("Status%1").arg(i + 1));
        status_[i]->setAccessibleDescription(QString::fromLatin1(panels[i]));
        status_[i]->setFixedWidth(widths[i]);
        statusBar()->addWidget(status_[i]);
    }
    // Starts hidden with range 0..100, like the controller's own progress state.
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setAccessibleName(QStringLiteral("Progress"));
    progress_->setRange(0, 100);
    progress_->setFixedWidth(184);
    progress_->setVisible(false);
    statusBar()->addPermanentWidget(progress_);
    // While an operation runs: the same as Esc, for those who look for a button.
    cancel_ = new QToolButton(this);
    cancel_->setObjectName(QStringLiteral("progresscancel"));
    cancel_->setText(Tr("Mainmessages", "88", "Cancel"));
    cancel_->setAccessibleName(cancel_->text());
    cancel_->setVisible(false);
    connect(cancel_, &QToolButton::clicked, this, [this] { controller_->EscPressed(); });
    statusBar()->addPermanentWidget(cancel_);
    // The green dot shows while idle and the red one while working; ApplyBusy swaps them.
    green_ = new QLabel(QStringLiteral("<font color='#1a9e1a'>&#9679;</font>"), this);
    green_->setObjectName(QStringLiteral("green"));
    green_->setAccessibleName(QStringLiteral("Ready"));
    red_ = new QLabel(QStringLiteral("<font color='#c81e1e'>&#9679;</font>"), this);
    red_->setObjectName(QStringLiteral("red"));
    red_->setAccessibleName(QStringLiteral("Working"));
    red_->setVisible(false);
    statusBar()->addPermanentWidget(green_);
    statusBar()->addPermanentWidget(red_);
}

// Called queued after model resets and once from the constructor; clearing fitPending_ first lets
// a later reset queue another fit.
void Tlumbra::FitColumns() {
    fitPending_ = false;
    QHeaderView* header = vst_->header();
    // A long name may take half the list; the user can widen it further.
    const int cap = qMax(200, vst_->viewport()->width() / 2);
    sizingColumns_ = true;
    for (int col = 0; col < EntryListModel::kColumnCount; ++col) {
        // A column the user has sized keeps that width.
        if (handWidth_[col] > 0) continue;
        // Measures the rows on screen and a bounded number after them, never the whole list.
        const int content = qMin(static_cast<QAbstractItemView*>(vst_)->sizeHintForColumn(col), cap);
        // The widest of the controller's width, the caption's needed width and the measured
        // content, so a column never shrinks below its configured width.
        vst_->setColumnWidth(col, std::max({controller_->ColumnWidth(col + 1), header->sectionSizeHint(col), content}));
    }
    sizingColumns_ = false;
}

QLabel* Tlumbra::StatusLabel(int panel) const { return panel >= 1 && panel <= 4 ? status_[panel - 1] : nullptr; }

namespace {

// Commands whose operation may not be in this build: built when its hook is installed; no hook
// member means the operation does not exist yet.
struct PendingCommand {
    // Compared with menu action names only; tool bar and popup names reach it through menuOf_.
    const char* menuAction;
    // Pointer to the OperationHooks member that holds the command, read from the controller's
    // hooks on each check.
    std::function<void()> OperationHooks::*hook;
};
constexpr PendingCommand kPendingCommands[] = {
    {"menutest", &OperationHooks::test},
    {"menudelete", &OperationHooks::del},
    {"menuView", &OperationHooks::view},
    {"menucopynew", &OperationHooks::change},
    {"menuMakecfg", &OperationHooks::makeJarCfg},
    {"menuinstall", &OperationHooks::install},
    {"menuInformation", &OperationHooks::properties},
};

}  // namespace

// Names not in menuOf_ stand for themselves. Example: "deletearchive" maps to "menudelete", which
// is built only while operations.del is set; a name matching no pending row is built.
bool Tlumbra::Built(const QString& actionName) const {
    const QString menuName = menuOf_.value(actionName, actionName);
    for (const PendingCommand& p : kPendingCommands)
        if (menuName == QLatin1String(p.menuAction)) return p.hook && bool(controller_->operations.*(p.hook));
    return true;
}

// A command that is not built yet is disabled everywhere, and says why.
void Tlumbra::ApplyPendingCommands() {
    // Runs over every registered action, including tool bar, popup and language items.
    for (QAction* a : std::as_const(actions_)) {
        if (Built(a->objectName())) continue;
        a->setEnabled(false);
        // Example: "&Test" becomes "Test: not available yet in this version of Pellora".
        a->setToolTip(a->text().remove(QLatin1Char('&')).trimmed() +
                      QStringLiteral(": not available yet in this version of Pellora"));
    }
}

void Tlumbra::ApplyCommandStates() {
    const CommandStates& s = controller_->Commands();
    // A name with no registered action is skipped.
    auto set = [this](std::initializer_list<const char*> names, bool enabled) {
        for (const char* name : names)
            if (QAction* a = Action(QString::fromLatin1(name))) a->setEnabled(enabled);
    };
    set({"menuadd", "tooladd", "popadd"}, s.add);
    set({"menudelete", "deletearchive", "popdelete"}, s.del);
    set({"menucopynew"}, s.changeMenu);
    set({"Changearchive"}, s.changeButton);
    set({"menuView", "view", "popview"}, s.view);
    set({"menuExtract", "extract", "popextract", "menuInformation"}, s.extract);
    set({"menuInformation"}, s.properties);
    set({"menutest", "poptest"}, s.test);
    set({"menusearch"}, s.search);
    set({"menuselectall", "menuselectnone", "menuinvertsel", "popall", "popnone", "popinvert"}, s.select);
    set({"menuclose", "closearchive"}, s.close);
    set({"menuinstall", "toolinstall"}, s.install);
    // Install and Close share one place: exactly one of the two buttons is visible.
    Action(QStringLiteral("toolinstall"))->setVisible(s.installButtonShown);
    Action(QStringLiteral("closearchive"))->setVisible(!s.installButtonShown);
    // Run last so a command enabled by the states but not built ends disabled.
    ApplyPendingCommands();
}

// The parameter is true when the window is ready: true shows the green dot and enables the tool
// bar and menus; false shows the red dot and the Cancel button and disables them.
void Tlumbra::ApplyBusy(bool on) {
    progress_->setValue(0);
    green_->setVisible(on);
    red_->setVisible(!on);
    cancel_->setVisible(!on);
    toolBar_->setEnabled(on);
    // Only the menu headers are disabled; shortcuts of their items are handled by the actions
    // themselves.
    for (QMenu* menu : std::as_const(mainMenus_)) menu->menuAction()->setEnabled(on);
}

void Tlumbra::RebuildHistoryMenu() {
    // The item being clicked may be the one whose open rebuilds the menus: old items go later.
    for (QMenu* menu : {openPopup_, recentMenu_}) {
        const QList<QAction*> old = menu->actions();
        for (QAction* item : old) {
            menu->removeAction(item);
            // deleteLater instead of delete, because the item whose click started the open may
            // still be running its handler.
            item->deleteLater();
        }
    }
    for (const QString& path : controller_->History()) {
        QString caption = path;
        // A path with '&' is doubled so it shows as written and not as a shortcut letter. Example:
        // "a&b.zip" becomes "a&&b.zip".
        caption.replace(QLatin1Char('&'), QLatin1String("&&"));
        for (QMenu* menu : {openPopup_, recentMenu_}) {
            QAction* item = menu->addAction(caption);
            connect(item, &QAction::triggered, this,
                    [this, path] { controller_->RunCommand([this, path] { controller_->HistoryClick(path); }); });
        }
    }
    recentMenu_->setEnabled(!controller_->History().isEmpty());
}

void Tlumbra::RestoreWindowSettings() {
    int listRight = 0;
    // The standard columns add to 130+114+65+39+116+56 = 520, so the list asks for 555 with its
    // margin, below the default 900.
    for (int col = 0; col < EntryListModel::kColumnCount; ++col) listRight += vst_->columnWidth(col);
    int exitRight = 0;
    // The Exit button's right edge, plus 15, is the other width the window must hold; zero when
    // the button has no widget.
    if (QWidget* w = toolBar_->widgetForAction(Action(QStringLiteral("exitproc")))) exitRight = w->geometry().right();
    // Room for every column and tool button, at least the default size, on the screen.
    QSize size(std::max({kDefaultWidth, listRight + 35, exitRight + 15}), kDefaultHeight);
    QRect bounds(QPoint(kDefaultLeft, kDefaultTop), size);
    if (const QScreen* screen = this->screen()) {
        // The window frame (known once the window is shown) must fit as well.
        const QSize frame = frameGeometry().size() - geometry().size();
        // The frame size is taken off the screen's available area so the whole framed window fits,
        // not just its client area.
        const QRect available = screen->availableGeometry().adjusted(0, 0, -frame.width(), -frame.height());
        bounds.setSize(size.boundedTo(available.size()));
        // A window that does not fit at the default corner is moved by qBound to the nearest place
        // inside the available area.
        if (!available.contains(bounds))
            bounds.moveTopLeft(QPoint(qBound(available.left(), bounds.left(), available.right() - bounds.width() + 1),
                                      qBound(available.top(), bounds.top(), available.bottom() - bounds.height() + 1)));
    }
    setGeometry(bounds);
    // The information pane gets 60 pixels and the list the rest less 100 for bars. Example: height
    // 600 gives the list 440.
    splitter_->setSizes({bounds.height() - 160, 60});
    // Resets the Preferences' info lines to index 2, the setting the default layout matches.
    if (auto* lines = qobject_cast<QComboBox*>(configuration_->Control(QStringLiteral("infolines"))))
        lines->setCurrentIndex(2);
}

void Tlumbra::AlwaysOnTop() {
    QAction* item = Action(QStringLiteral("menualways"));
    // The action toggled its own tick already; the window follows it.
    setWindowFlag(Qt::WindowStaysOnTopHint, item->isChecked());
    show();
}

void Tlumbra::OpenHelp() {
    const QString help = HelpFile();
    // A missing help file is reported without trying the desktop opener.
    if (!QFileInfo::exists(help)) {
        ui_->ShowInfo(Tr("Mainmessages", "46", "Can not find Help file") + QStringLiteral(" !"));
        return;
    }
    OpenWithDesktop(
        QUrl::fromLocalFile(help), this,
        [this] {
            ui_->ShowInfo(Tr("Mainmessages", "47", "Can not find a Program to display Help file") +
                          QStringLiteral(" !"));
        },
        ProgramDir());
}

void Tlumbra::OpenHomepage() {
    const QString address = QString::fromLatin1(kHomepage);
    OpenWithDesktop(QUrl(address), this, [this, address] {
        ui_->ShowInfo(QStringLiteral("Can not find a web browser to show ") + address + QStringLiteral(" !"));
    });
}

void Tlumbra::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Runs only when no bounds were saved, and only on the first show.
    if (restoreOnShow_) {
        restoreOnShow_ = false;
        RestoreWindowSettings();
    }
    // Queued so the window finishes showing first; activation may queue the same call, and the
    // flag in RunFirstActivation lets it run once.
    if (!firstActivation_) QTimer::singleShot(0, this, &Tlumbra::RunFirstActivation);
}

void Tlumbra::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Covers the case where the window becomes active without a new show event.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !firstActivation_)
        QTimer::singleShot(0, this, &Tlumbra::RunFirstActivation);
}

void Tlumbra::RunFirstActivation() {
    if (firstActivation_) return;
    // Set before any work, so a later activation during a long start mode finds it set and
    // returns.
    firstActivation_ = true;
    // For benchmarks only: the repair of the archive named on the command line, then the end.
    if (qEnvironmentVariableIsSet("PELLORA_BENCH_REPAIR") && controller_->operations.recover)
        controller_->operations.recover();
    const bool benchmark = qEnvironmentVariableIsSet("PELLORA_BENCH_LIST");
    StallWatch stalls;
    if (benchmark) stalls.Start();
    // Loads the history and runs the start mode of the command line; errors are handled inside the
    // controller.
    controller_->FirstActivation(arguments_);
    // From here ZIP library messages reach the last-output log, once the controller reports
    // start-up done.
    zipState_.StartupFinished = controller_->StartupDone;
    if (benchmark) EndBenchmarkRun(stalls);
    // For benchmarks only: one command of the window on the archive just opened (each of these
    // start modes ends the program).
    const OperationHooks& ops = controller_->operations;
    if (qEnvironmentVariableIsSet("PELLORA_BENCH_VIEW") && ops.view) ops.view();
    if (qEnvironmentVariableIsSet("PELLORA_BENCH_DELETE") && ops.del) ops.del();
    if (qEnvironmentVariableIsSet("PELLORA_BENCH_TEST") && ops.test) ops.test();
}

void Tlumbra::EndBenchmarkRun(StallWatch& stalls) {
    // For benchmarks only: the archive named on the command line is open and listed once the
    // start mode returns; draw the list once so the rows on screen are made, then end at once so
    // that a timer outside measures start-up to the full list and nothing after it.
    vst_->viewport()->repaint();
    // Grabbing renders the whole window once, so the rows on screen exist before the clock stops.
    grab();
    // Stop adds the stretch since the last tick, so a stall still running at the end counts.
    const qint64 longestStall = stalls.Stop();
    // Prints two lines to stdout, for example "rows listed: 5000" and "longest stall ms: 12".
    std::fprintf(stdout, "rows listed: %d\nlongest stall ms: %lld\n", controller_->Model().Count(),
                 static_cast<long long>(longestStall));
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
}

void Tlumbra::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The bar takes the width the window has beyond 230 pixels, at least zero. Example: a
    // 900-pixel window gives 670.
    if (progress_) progress_->setFixedWidth(qMax(0, width() - 230));
    // The overlay covers the list, so it follows the list's size on each resize.
    if (redirectList_ && redirectList_->isVisible()) redirectList_->setGeometry(vst_->rect());
    // With SaveOnExit off, the list's height follows the InfoLines setting on every resize instead
    // of the user's splitter position.
    if (controller_ && !controller_->Program().SaveOnExit) ApplyInfoLines(controller_->Program().InfoLines);
}

void Tlumbra::closeEvent(QCloseEvent* event) {
    // The window leaves the maximized state before cleanup; the destructor later reads its bounds.
    if (isMaximized()) showNormal();
    controller_->CleanUpOnClose();
    event->accept();
}

namespace {

// The local files of a drop, in the order given; empty when it carries none.
QStringList DroppedFiles(const QMimeData* data) {
    // Non-local URLs, such as web links, are skipped; a drop of those alone gives an empty list.
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

}  // namespace

void Tlumbra::dragEnterEvent(QDragEnterEvent* event) {
    // Drags are taken only while the controller accepts drops, a drop handler is installed and the
    // data carries URLs.
    if (controller_->DropAccepted() && controller_->operations.filesDropped && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void Tlumbra::dragMoveEvent(QDragMoveEvent* event) {
    // URLs were checked on enter; moves only recheck that drops are still accepted and handled.
    if (controller_->DropAccepted() && controller_->operations.filesDropped)
        event->acceptProposedAction();
    else
        event->ignore();
}

void Tlumbra::dropEvent(QDropEvent* event) {
    const QStringList paths = DroppedFiles(event->mimeData());
    // A drop with no local files is refused even when drops are accepted, so the handler never
    // sees an empty list.
    if (paths.isEmpty() || !controller_->DropAccepted() || !controller_->operations.filesDropped) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The source's drag ends first; the drop's work runs after it.
    QMetaObject::invokeMethod(
        this,
        [this, paths] { controller_->RunCommand([this, paths] { controller_->operations.filesDropped(paths); }); },
        Qt::QueuedConnection);
}

}  // namespace pellora
