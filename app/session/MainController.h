#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "host/ArchiveSession.h"
#include "session/CommandLine.h"
#include "session/EntryListModel.h"
#include "session/EntryPathCheck.h"
#include "host/ListerHost.h"
#include "host/UserInterface.h"
#include "settings/Preferences.h"

namespace pellora {

class ConsoleLines;

class SettingsStore;
class SharedConsole;
struct Backends;

// Enabled (and shown) state of the archive commands; the window mirrors it.
struct CommandStates {
    bool add = false;
    bool del = false;
    bool changeMenu = false;    // "&Change archive settings / SFX (.EXE)"
    bool changeButton = false;  // "   Change   "
    bool view = false;
    bool extract = false;
    bool properties = false;
    bool test = false;
    bool search = false;
    bool select = false;
    bool close = false;
    bool install = false;             // menu item enabled
    bool installButtonShown = false;  // shown instead of the Close button
};

// Commands of other subsystems that start modes and menus run. An empty function means the
// command is not part of this build; running it then says so.
struct OperationHooks {
    std::function<void()> extract;
    std::function<void()> newArchive;
    std::function<void()> add;
    std::function<void()> test;
    std::function<void()> del;  // "&Delete"
    std::function<void()> multiArchiveExtract;
    std::function<void()> recover;     // "&Recover / repair archive "
    std::function<void()> search;      // "&Searching in Ace's, Cab's"
    std::function<void()> change;      // "&Change archive settings / SFX (.EXE)"
    std::function<void()> makeJarCfg;  // "Restore default &jar.cfg"
    std::function<void()> preferences;
    std::function<void(const QString&)> encryption;        // a ".PLR" file named on the command line
    std::function<void()> view;                            // `viewClick`
    std::function<void()> install;                         // `toolinstallClick`
    std::function<void()> properties;                      // `menuInformationClick`
    std::function<void(const QStringList&)> filesDropped;  // paths dropped on the window
};

// A setup program that Install offers to run: "setup.exe" or "install.exe", and on Linux the
// shell scripts "setup.sh" and "install.sh"; case is ignored.
bool IsSetupProgramName(const QString& name);

// Cancel requests that the Esc question reaches, per kind.
struct CancelHooks {
    std::function<bool()> cancelConsoleRun;  // true = a console program was found and told
    std::function<void()> aceCancel;
    std::function<void()> rarStop;
    std::function<bool()> zipBusy;  // adding or extracting
    std::function<void()> zipCancel;
    std::function<void()> cabCancel;
    std::function<void()> operationCancel;  // the running operation's own flag
    std::function<void()> sfvStop;
};

// The non-visual main window: archive session, detection, Open/Close, the entry list's
// state, history, start modes and persisted state. Windows observe it and forward to it.
class MainController : public QObject, public ListerHost {
    Q_OBJECT
public:
    MainController(UserInterface& ui, SettingsStore& settings, QObject* parent = nullptr);
    ~MainController() override;

    static QString BaseCaption() { return QStringLiteral("Pellora v1.94  "); }

    // ---- session ----
    ArchiveSession& Session() override { return session_; }
    UserInterface& Ui() override { return ui_; }
    EntryListModel& Model() { return model_; }

    void Open();
    void Close();

    // The error boundary: every command of the window (menus, tool bar, history, start modes)
    // runs through it. An exception that escapes the command becomes a message box with its
    // text; the window is left usable, and a failed Open leaves it as a fresh start does.
    // False when the command failed so.
    bool RunCommand(const std::function<void()>& command);
    void SetCommandsEnabled(bool on) override;
    bool RequireProgramFile(const QString& path);
    // A console archive that lists empty: Add and Close stay usable.
    void EnableEmptyArchiveCommands();
    void SetLister(TArchiveKind kind, ListerFunction lister) { listers_[kind] = std::move(lister); }

    // The archiver back-ends of this window, made on first use from BackendLibraryFolder.
    Backends& Back();
    QString BackendLibraryFolder;  // empty: beside the program

    // ---- list host ----
    void ExpectRows(int count) override { model_.Reserve(count); }
    void AddListEntry(const QString& name, const QString& dir, double date, const QString& ratio,
                      const QString& dateText, const QString& attr, const QString& size) override;
    void AddContentsLine(const QString& line) override;
    void InsertContentsLine(int position, const QString& line) override;
    void ClearContents() override;
    int ContentsLineCount() const override { return int(contents_.size()); }
    void SetCommentText(const QString& text) override;
    void SetColumn(int column, const QString& caption, int width) override;
    void SetCaption(const QString& caption) override;
    void SetStatusPanel(int panel, const QString& text) override;
    void ShowTotals(const QString& sizeText, const QString& ratioText) override;
    void ShowSelectedCount() override;
    void SetBusy(bool on) override;
    void SetDropAccepted(bool accepted) override;
    void ProcessEvents() override;
    void AddLastOutputLine(const QString& line) override;
    int RowCount() const override { return model_.Count(); }
    void StandardEnd() override;
    void ShowProgress(int maximum) override;
    void SetProgress(int position) override;
    void HideProgress() override;
    // For operations that set the bar's maximum and visibility apart: the window has one bar,
    // and every operation drives it through these, never the widget itself.
    void SetProgressMaximum(int maximum);
    void SetProgressShown(bool shown);

    // The progress bar's state (the window mirrors it).
    bool ProgressVisible() const { return progressVisible_; }
    int ProgressMaximum() const { return progressMax_; }  // 0: busy, no known end
    int ProgressPosition() const { return progressPos_; }

    // The last-output log as a whole (the end of a console run replaces it).
    void SetLastOutput(QStringList lines);
    // The same from a console run's capture: the text lines are made only when the log is read
    // (a listing of 100,000 entries would otherwise make 100,000 strings nobody looks at).
    void SetCapturedOutput(const ConsoleLines& captured);

    // ---- state read by windows and tests ----
    const QStringList& Contents() const { return contents_; }
    const QStringList& CommentLines() const { return contentsListBox_; }
    const QStringList& LastOutput() const;
    const QStringList& History() const { return history_; }
    const QStringList& Names() const { return names_; }  // `filelistbox`
    void SetNames(const QStringList& names) { names_ = names; }
    QStringList& NamesList() { return names_; }            // `filelistbox`, for the drop handler
    QStringList& DeleteOnClose() { return delViewList_; }  // `delviewlistbox`
    QString Caption() const { return caption_; }
    QString StatusPanel(int panel) const;
    const CommandStates& Commands() const { return commands_; }
    bool Busy() const { return busyOn_; }
    bool DropAccepted() const { return dropAccepted_; }
    int ColumnWidth(int column) const;
    int OpenFilterIndex() const { return openFilterIndex_; }
    void SetOpenFilterIndex(int index) { openFilterIndex_ = index; }
    QString PathWarningShown() const { return lastPathWarning_; }

    // ---- program-wide state ----
    int StartMode = smNone;
    bool Unattended = false;
    bool OperationConfirmed = false;
    bool AutoAdd = false;
    bool AddRecursive = false;
    QString SourceFolder;
    QString DropFolder;
    bool StartupDone = false;
    QString NewArchiveName;   // proposed by the add start modes
    QString TempFolder;       // with trailing "/"
    QString SessionPassword;  // never logged or shown

    // Asks for the open archive's password (a PasswordQuery the user interface answers) and
    // makes the answer the session's password; true when one was given. Unanswered (no user):
    // the session's password stays as it was and the result is false.
    bool AskPassword();

    OperationHooks operations;
    CancelHooks cancels;
    std::function<int()> selectedCount;          // number of selected rows, from the view
    std::function<QList<int>()> selectedRows;    // selected rows (display order), from the view
    std::function<void()> pumpEvents;            // processes pending window messages
    std::function<void()> showLastOutputWindow;  // shows the last-output log to the user
    SharedConsole* console = nullptr;            // the process runner `runjar` and its output handler

    // ---- start-up, command line, history ----
    // First activation: history, then the start mode of `arguments` (without the program).
    void FirstActivation(const QStringList& arguments);
    bool FirstActivationDone() const { return firstActivation_; }
    void RunCommandLine(const QStringList& arguments);
    void HistoryClick(const QString& path);
    void LoadHistory();

    // ---- entry list commands ----
    void ToggleSorting();  // "&Sort "
    bool SortingTicked() const { return sortTicked_; }
    void SetSortingTicked(bool on);
    void HeaderClick(int column);
    void EscPressed();

    // ---- settings ----
    Preferences& Prefs() { return prefs_; }
    const ProgramSettings& Program() const { return prefs_.Program(); }
    // Start-up: the settings root is chosen and the settings loaded into the program state.
    void LoadPreferences();
    // The program state changed (Preferences OK or Cancel): folders follow it.
    void ApplyProgramSettings();
    void ClearHistoryMenu();

    // ---- persisted state ----
    struct WindowState {
        QRect bounds;
        int listHeight = 217;
    };
    // Saved bounds when they are to be restored, else empty (Restore window settings runs).
    std::optional<WindowState> SavedWindowState() const;
    void SaveState(const WindowState& state);
    bool SaveSettingsOn() const;

    // Closing: work files and temporary view/extract folders.
    void CleanUpOnClose();

signals:
    void captionChanged(const QString& caption);
    void statusChanged(int panel, const QString& text);
    void commandsChanged();
    void busyChanged(bool on);
    void contentsChanged();
    void historyChanged();
    void columnChanged(int column, const QString& caption, int width);
    void quitRequested();
    void sortingChanged(bool ticked);
    void progressChanged();

private:
    void RunStartSwitch(const QStringList& arguments);
    void RunStartMode(const ParsedSwitch& parsed, const QStringList& arguments);
    void RunHook(const std::function<void()>& hook, const char* what);
    void AddToHistory(const QString& path);
    void FinishOpen();
    void RecoverAfterFailure(const QString& text);
    void EndProgram() { emit quitRequested(); }
    void MissingShellList();
    void ResetColumns();
    void ShowListingCount();
    void ShowBusyProgress();
    void EndListingStatus(const QString& panelBeforeListing);

    UserInterface& ui_;
    SettingsStore& settings_;
    Preferences prefs_;
    ArchiveSession session_;
    EntryListModel model_;
    EntryPathCheck pathCheck_;
    std::array<ListerFunction, kArchiveKindCount> listers_{};
    std::unique_ptr<Backends> backends_;

    QStringList contents_;
    QStringList contentsListBox_;
    mutable QStringList lastOutput_;
    mutable std::shared_ptr<const ConsoleLines> capturedOutput_;  // not yet made into lastOutput_
    QStringList names_;
    QStringList delViewList_;
    QStringList history_;
    QString caption_;
    QString status_[4];
    int columnWidths_[EntryListModel::kColumnCount] = {130, 114, 65, 39, 116, 56};
    CommandStates commands_;
    bool busyOn_ = true;
    bool dropAccepted_ = true;
    bool firstActivation_ = false;
    bool sortTicked_ = false;
    bool outputError_ = false;
    int openFilterIndex_ = 1;
    bool opening_ = false;                // a lister runs
    QElapsedTimer listingPump_;           // time since the window last handled its events while listing
    bool listingShowedProgress_ = false;  // the lister, or the busy bar, showed progress
    int listingCountShown_ = -1;          // rows the status bar shows while listing; -1: none shown
    bool progressVisible_ = false;
    int progressMax_ = 100;
    int progressPos_ = 0;
    QStringList arguments_;
    QString lastPathWarning_;
};

}  // namespace pellora
