#pragma once
// The console archivers' list command lines (the programs are found through the kind table).
#include <QString>
#include <QStringList>

#include "kinds/ArchiveKind.h"

namespace pellora {

struct ListCommandInput {
    TArchiveKind kind = akNone;
    QString program;  // full path of the program file
    QString archivePath;
    QString password;               // the session password; JAR and Rkive only
    bool skipEnvelopeTest = false;  // JAR
};

// A list command: the argument vector that is run and the command line as it reads (for
// texts and logs only, its password masked).
struct ListCommand {
    QStringList arguments;
    QString shownCommand;
};

// The list command of a console kind; empty arguments for other kinds.
ListCommand BuildListCommand(const ListCommandInput& input);

}  // namespace pellora
