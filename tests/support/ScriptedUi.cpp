/*
 * Replays scripted answers from the front of each queue and records everything shown. The hooks
 * let a test change the script or act while a run is in progress.
 */
#include "support/ScriptedUi.h"

namespace pellora::test {

namespace {

// An exhausted queue gives the default (0, an empty string or -1), so an unscripted prompt gets a
// fixed answer instead of failing.
template <class T>
T TakeFront(std::deque<T>& script, T whenEmpty) {
    if (script.empty()) return whenEmpty;
    T answer = std::move(script.front());
    script.pop_front();
    return answer;
}

}  // namespace

int ScriptedUi::ShowMessageBox(const QString& text, int kind, int helpTopic, unsigned buttons) {
    boxes.push_back({text, kind, helpTopic, buttons});
    // onBox runs after the box is recorded and before its answer is taken, so it can push the
    // answer for this very box.
    if (onBox) onBox(boxes.back());
    return TakeFront(answers, 0);
}

QString ScriptedUi::AskOpenArchive(const QString& initialFolder, int&) {
    openFolders.push_back(initialFolder);
    return TakeFront(openAnswers, QString());
}

int ScriptedUi::AskUnknownKind() {
    ++unknownDialogs;
    return TakeFront(unknownAnswers, -1);
}

void ScriptedUi::ProcessEvents() {
    ++eventCalls;
    if (onProcessEvents) onProcessEvents();
}

QStringList ScriptedUi::Texts() const {
    QStringList texts;
    for (const ShownBox& box : boxes) texts << box.text;
    return texts;
}

void ScriptedUi::Answer(PasswordQuery& query) {
    ++passwordQuestions;
    // Without onPassword the query is only counted: asked stays as it was and nothing is filled
    // in.
    if (!onPassword) return;
    query.asked = true;
    onPassword(query);
}

}  // namespace pellora::test
