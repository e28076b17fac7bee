/*
 * Runs each request as one ExtractJob built from this operation's references and folders, with
 * CancelRequested passed by reference so Esc reaches the running job, then copies the job's
 * command, switches and target so the Last getters still answer afterwards.
 */
#include "ExtractOperation.h"

#include "ExtractJob.h"

namespace pellora {

ExtractOperation::ExtractOperation(MainController& controller, SettingsStore& store, ExtractUi& ui, Backends& backends)
    : c_(controller), store_(store), ui_(ui), b_(backends) {}

void ExtractOperation::Run(const ExtractRequest& request) {
    ExtractJob job({c_, store_, ui_, b_, CancelRequested, ProgramFolder, AceLibraryFolder}, request);
    job.Run();
    lastArguments_ = job.lastArguments;
    lastCommandText_ = job.lastCommandText;
    lastSwitches_ = job.lastSwitches;
    target_ = job.target;
}

}  // namespace pellora
