#pragma once
// `extractClick` of the main window: copies entries of the open archive into a folder, by
// the component, library or console archiver of the archive's kind.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

#include "ExtractTypes.h"
#include "ZipMasterEvents.h"

namespace pellora {

class MainController;
class SettingsStore;
class TRunProcess;
struct Backends;

class ExtractOperation {
public:
    ExtractOperation(MainController& controller, SettingsStore& store, ExtractUi& ui, Backends& backends);
    ~ExtractOperation();
    ExtractOperation(const ExtractOperation&) = delete;
    ExtractOperation& operator=(const ExtractOperation&) = delete;

    void extractClick();

    // Set by the callers that drive the extraction (view, install, drag-out, multi-archive),
    // which reset them afterwards.
    TExtractPurpose Purpose = epNormal;
    bool MultiExtractRunning = false;
    QString MultiExtractFolder;
    bool MultiExtractSameFolder = false;
    bool SkipSplitDetection = false;
    bool CancelRequested = false;  // set by the Esc question; read by the cabinet run
    // Where the console archivers and the ACE library are looked for (empty: beside the
    // program, then PATH).
    QString ProgramFolder;
    QString AceLibraryFolder;

    // `PurposeFolder`: the folder of a purpose other than epNormal.
    QString PurposeFolder() const;

    // What the last console run was given: its argument vector and the text shown and
    // logged (password masked).
    const QStringList& LastArguments() const { return lastArguments_; }
    const QString& LastCommandText() const { return lastCommandText_; }
    const QString& LastTarget() const { return target_; }
    // `OperationSwitches` of the last console run (holds the password: never log it).
    const QString& LastSwitches() const { return lastSwitches_; }

private:
    struct Run;  // state of one extraction
    void ChooseTarget(Run& run);
    bool PrepareKind(Run& run);
    void Execute(Run& run);
    void End(Run& run);

    void ExtractZip(Run& run);
    void ExtractRar(Run& run);
    void ExtractAce(Run& run);
    void ExtractCab(Run& run);
    void ExtractOwnFormat(Run& run);  // GZIP, UU and BZIP2; checksum lists hold nothing to extract
    void ExtractGzip(Run& run);
    void ExtractUue(Run& run);
    void ExtractBzip2(Run& run);
    void ExtractZuv(Run& run);
    void ExtractConsole(Run& run);
    bool ConfirmSafeNames(Run& run);
    void RemoveEscapingLinks();

    void AddOperationName(const QString& name);
    bool SaveSelectionListFile();
    QString SelectionListFile() const;
    bool AskPassword();
    void Log(const QString& line);

    MainController& c_;
    SettingsStore& store_;
    ExtractUi& ui_;
    Backends& b_;
    QStringList filelistbox_;
    QList<QByteArray> listFileLines_;
    QStringList lastArguments_;
    QString lastCommandText_;
    QString lastSwitches_;
    QString target_;
    QStringList createdFolders_;  // made by this run for its target, deepest first
    ZipEventState zipState_;
};

}  // namespace pellora
