#pragma once
#include <QString>
#include <QStringList>

#include "host/Queries.h"

namespace pellora {

// Icon kinds of the message box.
enum MessageKind { mkWarning = 0, mkError = 1, mkInformation = 2, mkConfirmation = 3, mkWarningAlt = 4 };

// Button bits of the message box; the result is the 0-based position of the pressed button.
enum MessageButtons : unsigned {
    mbYesNo = 1,
    mbAbort = 2,
    mbOK = 4,
    mbOKCancel = 12,
    mbAll = 128,
    mbHelp = 1024,
};

// Everything the non-visual code shows to the user goes through this interface.
// The main window implements it with real dialogs; tests script the answers.
class UserInterface {
public:
    virtual ~UserInterface() = default;

    // Modal box; returns the 0-based index of the pressed button.
    virtual int ShowMessageBox(const QString& text, int kind, int helpTopic, unsigned buttons) = 0;
    int ShowInfo(const QString& text) { return ShowMessageBox(text, mkInformation, 0, mbOK); }

    // Open dialog: returns the chosen file, or an empty text on Cancel. `filterIndex` (1-based)
    // is in/out: the dialog keeps the user's choice of filter.
    virtual QString AskOpenArchive(const QString& initialFolder, int& filterIndex) = 0;

    // Unknown-extension window: returns the chosen list position (0..14) or -1 on Cancel.
    virtual int AskUnknownKind() = 0;

    // Pending window messages are processed (time-sliced by the caller).
    virtual void ProcessEvents() = 0;

    // The questions of a running operation. By default each is the message box that words it;
    // a test may answer the objects directly.
    virtual void Answer(OverwriteQuery& query);
    virtual void Answer(CrcErrorQuery& query);
    virtual void Answer(NextVolumeQuery& query);
    // Without a window nobody can type a password: the query stays unasked.
    virtual void Answer(PasswordQuery& query);
};

// Builds the button captions of a message box from the button bits, in the fixed order.
// `helpIndex` receives the position of the help button or -1.
QStringList MessageBoxButtons(unsigned buttons, int* helpIndex = nullptr);

// The button that Escape (or closing the box) stands for: No, Cancel or the only button.
int MessageBoxEscapeIndex(unsigned buttons);

// The kind of a message box as a word ("warning", "error", "information", "confirmation").
QString MessageKindWord(int kind);

}  // namespace pellora
