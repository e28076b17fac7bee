#pragma once
// `newarchiveClick` and `tooladdClick` of the main window: the New archive dialog, the add
// window and the execution of the add for the kind.
#include <QString>
#include <QStringList>

#include "AddTypes.h"

namespace pellora {

class MainController;

// What the add operation needs of the windows; tests script it.
class AddUi {
public:
    virtual ~AddUi() = default;
    // The "New archive" save dialog starting in `folder` with `proposedName` and the 1-based
    // `filter` (in/out). Returns the chosen file, empty on Cancel.
    virtual QString AskNewArchive(const QString& folder, const QString& proposedName, int& filter) = 0;
    // The add window, modal. True when confirmed: `options` and `plan` hold the result.
    virtual bool ShowAddWindow(const AddWindowSetup& setup, AddOptions& options, AddPlan& plan) = 0;
    virtual void SetProgressMax(int max) = 0;
    virtual void SetProgressPosition(int position) = 0;
    virtual void SetProgressVisible(bool visible) = 0;
};

class AddOperation {
public:
    AddOperation(MainController& controller, AddUi& ui);
    AddOperation(const AddOperation&) = delete;
    AddOperation& operator=(const AddOperation&) = delete;

    void newarchiveClick();
    void tooladdClick() { Add(false); }

    bool CancelRequested = false;  // set by the Esc question; read by the run
    QString ProgramFolder;         // where the console archivers are looked for (empty: the settings)

    // What the last add ran (tests and the log): the plan and the shown command line
    // (password masked).
    const AddPlan& LastPlan() const { return plan_; }
    const QString& LastCommandText() const { return lastCommandText_; }
    const AddOptions& LastOptions() const { return options_; }
    bool AddConfirmed = false;

private:
    void Add(bool newArchive);
    bool Execute();
    void Reopen(const QString& path);
    void AddFailed(const QString& why);
    QString Program(TArchiveKind kind) const;

    bool RunZip();
    bool RunCabinet();
    bool RunTar();
    bool RunGzip(const QString& source, const QString& headerName);
    bool RunGzipOfSelection();
    bool RunBzip2();
    bool RunUue();
    bool RunSfv();
    bool RunLha();
    bool RunConsole();

    MainController& c_;
    AddUi& ui_;
    AddWindowSetup setup_;
    AddOptions options_;
    AddPlan plan_;
    TArchiveKind kind_ = akNone;
    QString archive_;  // the archive to open again afterwards
    QString lastCommandText_;
    int progress_ = 0;
};

}  // namespace pellora
