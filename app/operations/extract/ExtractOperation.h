#pragma once
// `extractClick` of the main window: each press runs one extraction job over the route of the
// archive's back-end family. The view, install, drag-out and multi-archive callers run the
// same job with their request.
#include <QString>
#include <QStringList>

#include "ExtractRequest.h"
#include "ExtractTypes.h"

namespace pellora {

class MainController;
class SettingsStore;
struct Backends;

class ExtractOperation {
public:
    ExtractOperation(MainController& controller, SettingsStore& store, ExtractUi& ui, Backends& backends);
    ExtractOperation(const ExtractOperation&) = delete;
    ExtractOperation& operator=(const ExtractOperation&) = delete;

    void extractClick() { Run(ExtractRequest{}); }
    void Run(const ExtractRequest& request);

    bool CancelRequested = false;  // set by the Esc question; read by the run
    // Where the console archivers and the ACE library are looked for (empty: beside the
    // program, then PATH).
    QString ProgramFolder;
    QString AceLibraryFolder;

    // What the last console run was given: its argument vector and the text shown and
    // logged (password masked).
    const QStringList& LastArguments() const { return lastArguments_; }
    const QString& LastCommandText() const { return lastCommandText_; }
    const QString& LastTarget() const { return target_; }
    // `OperationSwitches` of the last console run (holds the password: never log it).
    const QString& LastSwitches() const { return lastSwitches_; }

private:
    MainController& c_;
    SettingsStore& store_;
    ExtractUi& ui_;
    Backends& b_;
    QStringList lastArguments_;
    QString lastCommandText_;
    QString lastSwitches_;
    QString target_;
};

}  // namespace pellora
