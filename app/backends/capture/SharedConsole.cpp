/*
 * Implements the capture's host by forwarding each call to an optional sink, doing nothing or
 * returning a neutral value when that sink is unset. Runs go through capture_, which is bound to
 * runjar, and after each run the last-output log reaches the lastOutput sink once if it changed.
 */
#include "SharedConsole.h"

namespace pellora {

SharedConsole::SharedConsole() : capture_(runjar, *this) {}

SharedConsole::~SharedConsole() = default;

bool SharedConsole::Run(const QString& command, bool show, bool wait) {
    const bool started = capture_.RunConsoleCommand(command, show, wait);
    HandOverLastOutput();
    return started;
}

bool SharedConsole::Run(const QString& shownCommand, const QStringList& arguments, const QStringList& secrets,
                        bool show, bool wait) {
    // The argument vector and masked texts apply to this run only and are cleared afterwards, so a
    // later plain Run does not reuse them.
    runjar.ArgumentVector = arguments;
    runjar.MaskTexts = secrets;
    const bool started = Run(shownCommand, show, wait);
    runjar.ArgumentVector.clear();
    runjar.MaskTexts.clear();
    return started;
}

SharedConsole::ProgressRoute::ProgressRoute(SharedConsole& console, std::function<void(int)> sink)
    : console_(console), saved_(std::move(console.sinks.progress)) {
    console_.sinks.progress = std::move(sink);
}

SharedConsole::ProgressRoute::~ProgressRoute() { console_.sinks.progress = std::move(saved_); }

TArchiveKind SharedConsole::CurrentArchiveKind() const { return sinks.kind ? sinks.kind() : akNone; }

bool SharedConsole::HasRecoveryRecords() const { return sinks.hasRecoveryRecords && sinks.hasRecoveryRecords(); }

QString SharedConsole::Text(const char* section, const char* key, const char* english) {
    return sinks.text ? sinks.text(section, key, english) : QString::fromLatin1(english);
}

int SharedConsole::ShowMessageBox(const QString& text, int kind, unsigned buttons) {
    // Without a sink, the first button, index 0, counts as pressed.
    return sinks.messageBox ? sinks.messageBox(text, kind, buttons) : 0;
}

void SharedConsole::SetStatusText(const QString& text) {
    if (sinks.status) sinks.status(text);
}

void SharedConsole::SetProgressPosition(int position) {
    position_ = position;
    if (sinks.progress) sinks.progress(position_);
}

void SharedConsole::AdvanceProgress(int delta) {
    // Steps add to the stored position and the sink receives the absolute value: after
    // SetProgressStart(10), AdvanceProgress(5) reports 15.
    position_ += delta;
    if (sinks.progress) sinks.progress(position_);
}

void SharedConsole::RedirectLinesCleared() {
    if (sinks.redirectCleared) sinks.redirectCleared();
}

void SharedConsole::SetRedirectListVisible(bool visible) {
    if (sinks.redirectVisible) sinks.redirectVisible(visible);
}

// The log changes a line at a time (AddLastOutputLine) or all at once at the end of a run; the
// window gets it once, when it is next looked at.
void SharedConsole::LastOutputChanged() { logChanged_ = true; }

void SharedConsole::HandOverLastOutput() {
    // Nothing is handed over unless LastOutputChanged ran since the last hand-over.
    if (!logChanged_) return;
    logChanged_ = false;
    if (sinks.lastOutput) sinks.lastOutput(capture_.LastOutput());
}

void SharedConsole::ShowLastOutputWindow() {
    HandOverLastOutput();
    if (sinks.showLastOutput) sinks.showLastOutput();
}

void SharedConsole::ProcessEvents() {
    if (sinks.processEvents) sinks.processEvents();
}

}  // namespace pellora
