#pragma once
#include <QHash>
#include <QMainWindow>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "session/MainController.h"
#include "session/WidgetUserInterface.h"
#include "ZipMasterEvents.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QSplitter;
class QToolBar;
class QToolButton;

namespace pellora {

class EntryListView;
class StallWatch;
class SettingsStore;
class TConfiguration;
class Tlastoutput;
class TPassword;

// The main window. It only lays out controls and forwards to the MainController, which
// holds the session and every rule.
class Tlumbra : public QMainWindow {
    Q_OBJECT
public:
    // `libraryFolder`: where the archiver libraries are loaded from (empty: beside the program).
    Tlumbra(SettingsStore& settings, QStringList arguments, QWidget* parent = nullptr,
            const QString& libraryFolder = QString());
    ~Tlumbra() override;

    MainController& Controller() { return *controller_; }
    EntryListView* vst() const { return vst_; }
    QListWidget* contents() const { return contents_; }
    QListWidget* redirectlistbox() const { return redirectList_; }
    QAction* Action(const QString& name) const { return actions_.value(name); }
    QMenu* openpopup() const { return openPopup_; }
    QMenu* popm() const { return popm_; }
    QLabel* StatusLabel(int panel) const;
    QProgressBar* progress() const { return progress_; }
    QToolBar* ToolBar() const { return toolBar_; }
    TConfiguration* Configuration() const { return configuration_; }
    Tlastoutput* LastOutputWindow() const { return lastOutput_; }
    TPassword* PasswordWindow() const { return password_; }

    void RestoreWindowSettings();  // menuDefaultsize
    void AlwaysOnTop();            // menualways
    void OpenHelp();               // menuhelp1
    void OpenHomepage();           // menuHomepage

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QAction* AddAction(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& key,
                       std::function<void()> handler);
    void BuildMenus();
    void BuildToolBar();
    void BuildPopup();
    void BuildStatusBar();
    void ApplyCommandStates();
    bool Built(const QString& actionName) const;  // its operation is in this build
    void ApplyPendingCommands();
    void ApplyBusy(bool on);
    void RebuildHistoryMenu();
    void RunFirstActivation();
    void EndBenchmarkRun(StallWatch& stalls);
    void SetUpPreferences();
    void ConnectComponents();
    void ShowRedirectList(bool visible);  // "Show Redirecting window"
    void RefreshRedirectList();
    void ApplyInfoLines(int index);
    void FitColumns();

    SettingsStore& settings_;
    QStringList arguments_;
    QString language_;  // "selectedlanguage" at start-up
    std::unique_ptr<WidgetUserInterface> ui_;
    std::unique_ptr<MainController> controller_;

    QToolBar* toolBar_ = nullptr;
    EntryListView* vst_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QListWidget* contents_ = nullptr;
    QListWidget* redirectList_ = nullptr;
    qsizetype redirectShown_ = 0;  // captured lines already in redirectList_
    QLabel* status_[4] = {};
    QProgressBar* progress_ = nullptr;
    QTimer progressFlush_;            // shows the bar's latest position after a skipped move
    QElapsedTimer progressPainted_;   // since the bar last changed on screen
    QToolButton* cancel_ = nullptr;   // shown while an operation runs
    QHash<QString, QString> menuOf_;  // tool-bar and pop-up action -> the menu action it triggers
    QLabel* green_ = nullptr;
    QLabel* red_ = nullptr;
    QMenu* openPopup_ = nullptr;
    TConfiguration* configuration_ = nullptr;
    Tlastoutput* lastOutput_ = nullptr;
    TPassword* password_ = nullptr;
    ZipEventState zipState_;
    std::unique_ptr<ZipProgressBar> zipBar_;
    QMenu* popm_ = nullptr;
    QList<QMenu*> mainMenus_;
    QHash<QString, QAction*> actions_;
    bool firstActivation_ = false;
    bool restoreOnShow_ = true;
    bool closing_ = false;
    QMenu* recentMenu_ = nullptr;                       // "Recent" under "&File": the archive history
    int handWidth_[EntryListModel::kColumnCount] = {};  // widths the user chose; 0 = fitted
    bool sizingColumns_ = false;                        // the program, not the user, is resizing columns
    bool fitPending_ = false;
};

}  // namespace pellora
