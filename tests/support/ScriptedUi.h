#pragma once
// A user who answers from a script and remembers everything shown to them: the stand-in for the
// main window's dialogs wherever non-visual code reaches the user.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

#include "host/UserInterface.h"

namespace pellora::test {

// One message box as it was shown.
struct ShownBox {
    QString text;
    int kind = 0;  // MessageKind
    int helpTopic = 0;
    unsigned buttons = 0;  // MessageButtons bits
};

class ScriptedUi : public UserInterface {
public:
    // What was shown, in order.
    std::vector<ShownBox> boxes;
    std::vector<QString> openFolders;  // the start folder of each Open dialog
    int unknownDialogs = 0;            // unknown-extension windows
    int eventCalls = 0;                // ProcessEvents

    // The script, one answer per call, taken from the front.
    std::deque<int> answers;          // button index per box; 0 (the first button) when it runs out
    std::deque<QString> openAnswers;  // file chosen in the Open dialog; "" (Cancel) when it runs out
    std::deque<int> unknownAnswers;   // unknown-extension window; -1 (Cancel) when it runs out

    // Called on each box after it is recorded, before it is answered (may change the script).
    std::function<void(const ShownBox&)> onBox;
    // Called on each ProcessEvents, after it is counted (for a user who acts while work runs).
    std::function<void()> onProcessEvents;
    // The password window: each question is counted and, when set, answered by this (which
    // fills in the password; empty is Cancel). Unset: nobody answers, as in a run without a user.
    std::function<void(PasswordQuery&)> onPassword;
    int passwordQuestions = 0;

    int ShowMessageBox(const QString& text, int kind, int helpTopic, unsigned buttons) override;
    QString AskOpenArchive(const QString& initialFolder, int& filterIndex) override;
    int AskUnknownKind() override;
    void ProcessEvents() override;
    using UserInterface::Answer;
    void Answer(PasswordQuery& query) override;

    int OpenDialogs() const { return int(openFolders.size()); }
    // The texts of the boxes shown, in order.
    QStringList Texts() const;
};

}  // namespace pellora::test
