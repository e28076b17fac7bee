/*
 * Supplies the message-box helpers (button captions, the button Escape stands for, and the kind
 * word) and the default Answer methods. Each Answer method asks its query as a message box and
 * turns the pressed index into the query's answer.
 */
#include "host/UserInterface.h"

#include "settings/languageunit.h"

namespace pellora {

QStringList MessageBoxButtons(unsigned buttons, int* helpIndex) {
    QStringList list;
    if (buttons & mbOK) list << QStringLiteral("&") + Tr("Mainmessages", "89", "OK");
    // Yes/No replaces any OK already added; mbYesNo | mbAll (129) gives Yes, No, All, so index 2
    // means All.
    if (buttons & mbYesNo) list = QStringList{Tr("Mainmessages", "85", "Yes"), Tr("Mainmessages", "86", "No")};
    if (buttons & mbAll) list << Tr("Mainmessages", "87", "All");
    if (buttons & mbAbort) list << QStringLiteral("Abort");
    // mbOKCancel is 12 and contains the mbOK bit; only an exact 12 swaps in OK and Cancel, and
    // that OK has no ampersand.
    if (buttons == mbOKCancel) list = QStringList{Tr("Mainmessages", "89", "OK"), Tr("Mainmessages", "88", "Cancel")};
    int help = -1;
    if (buttons & mbHelp) {
        // Help always goes last, and its position goes back through helpIndex.
        help = int(list.size());
        list << Tr("Mainmessages", "90", "Hilfe");
    }
    if (helpIndex) *helpIndex = help;
    return list;
}

int MessageBoxEscapeIndex(unsigned buttons) {
    // Escape is the safe answer: No where there is one (never All), Cancel, else the only button.
    if (buttons & mbYesNo) return 1;
    if (buttons == mbOKCancel) return 1;
    return 0;
}

void UserInterface::Answer(OverwriteQuery& query) {
    switch (ShowMessageBox(query.question, mkConfirmation, 0, mbYesNo | mbAll)) {
        case 0:
            query.answer = OverwriteQuery::Yes;
            break;
        case 2:
            query.answer = OverwriteQuery::All;
            break;
        // No, Escape and any other index all mean No.
        default:
            query.answer = OverwriteQuery::No;
            break;
    }
}

void UserInterface::Answer(CrcErrorQuery& query) {
    // OK is index 0; Cancel or Escape leave extract false.
    query.extract = ShowMessageBox(query.question, mkError, 0, mbOKCancel) == 0;
}

void UserInterface::Answer(NextVolumeQuery& query) {
    query.retry = ShowMessageBox(query.question, query.warning ? mkWarning : mkConfirmation, 0, mbOKCancel) == 0;
}

void UserInterface::Answer(PasswordQuery&) {}

QString MessageKindWord(int kind) {
    switch (kind) {
        case mkError:
            return QStringLiteral("error");
        case mkInformation:
            return QStringLiteral("information");
        case mkConfirmation:
            return QStringLiteral("confirmation");
        default:
            return QStringLiteral("warning");
    }
}

}  // namespace pellora
