#pragma once
// One extraction, from the press of Extract to the window being ready again: it chooses the
// target, builds the switches the kind's row asks for, hands the run to the route of the
// kind's back-end family and, however the run ends, resets what it set.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "ExtractRequest.h"
#include "ExtractTypes.h"
#include "ZipMasterEvents.h"

namespace pellora {

class MainController;
class SettingsStore;
struct Backends;

// What a job needs of the program around it.
struct ExtractContext {
    MainController& c;
    SettingsStore& store;
    ExtractUi& ui;
    Backends& b;
    bool& cancelRequested;     // set by the Esc question while the run goes on
    QString programFolder;     // where console archivers are looked for (empty: the settings)
    QString aceLibraryFolder;  // where the ACE library is looked for (empty: the default)
};

class ExtractJob {
public:
    ExtractJob(const ExtractContext& context, const ExtractRequest& request);
    ExtractJob(const ExtractJob&) = delete;
    ExtractJob& operator=(const ExtractJob&) = delete;

    void Run();

    // The context and the request, for the routes.
    MainController& c;
    SettingsStore& store;
    ExtractUi& ui;
    Backends& b;
    bool& cancelRequested;
    const ExtractContext context;
    const ExtractRequest request;

    // State of the run, filled in before the route is called.
    TArchiveKind kind = akNone;
    QString archive;
    QList<int> selectedRows;
    QString firstEntry;  // names the output file of GZIP, UUE and BZIP2
    QString program;     // console archiver of the kind
    bool overwriteAll = false;
    ExtractChoice choice;
    QString target;  // the fixed-up target folder, with its separator
    // `OperationSwitches` as text (what the archiver's command line reads) and the same
    // switches as separate arguments (a password with blanks stays one argument).
    QString switches;
    QStringList switchArgs;
    QStringList filelistbox;  // the entries asked for, as stored
    ZipEventState zipState;

    // What the console route ran (password masked in the text).
    QStringList lastArguments;
    QString lastCommandText;
    QString lastSwitches;

    // Helpers of the routes.
    void Log(const QString& line);
    bool AskPassword();  // the password window; the answer becomes the session password
    void AddOperationName(const QString& name);
    QString SelectionListFile() const;
    bool SaveSelectionListFile();
    QString PurposeFolder() const;
    // Entries whose names lead out of the target are left out, after a question.
    bool ConfirmSafeNames();
    // Links among the extracted entries that point out of the target are removed.
    void RemoveEscapingLinks();

private:
    void AddSwitch(const QString& text, const QStringList& args);
    void PrefixSwitch(const QString& text, const QString& arg);
    void Start();
    bool PrepareKind();
    void ChooseTarget();
    void End();

    QList<QByteArray> listFileLines_;
    QStringList createdFolders_;  // made by this run for its target, deepest first
};

}  // namespace pellora
