/*
 * Answers the extract window and password prompt from the public script fields, and records every
 * window shown and every progress step.
 */
#include "support/ScriptedExtractUi.h"

namespace pellora::test {

bool ScriptedExtractUi::AskTarget(const ExtractWindowSetup& setup, ExtractChoice& result) {
    windows.push_back(setup);
    // The window is recorded even when cancelled, and a cancel leaves result untouched.
    if (!confirm) return false;
    result = choice;
    return true;
}

bool ScriptedExtractUi::AskPassword(QString& answer) {
    ++passwordWindows;
    answer = password;
    // An empty scripted password means Cancel; answer is still set to the empty string.
    return !password.isEmpty();
}

void ScriptedExtractUi::SetProgressMax(int max) { progressMax = max; }

void ScriptedExtractUi::SetProgressPosition(int position) { positions.push_back(position); }

void ScriptedExtractUi::SetProgressVisible(bool visible) { progressVisible.push_back(visible); }

void ScriptedExtractUi::ShowLastOutputWindow() { ++lastOutputWindows; }

void ScriptedExtractUi::OpenFolder(const QString& folder) { openedFolders << folder; }

}  // namespace pellora::test
