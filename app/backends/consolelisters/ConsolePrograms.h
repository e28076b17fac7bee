#pragma once
// The console archivers' program files and list command lines.
#include <QString>
#include <QStringList>

#include "session/ArchiveKind.h"

namespace pellora {

// The program file `baseName` ("jar32", "rkive", "unhki", "7za") in `folder`, else on PATH
// (absolute PATH folders only); empty when neither has it.
QString FindConsoleProgram(const QString& folder, const QString& baseName);
// Same with PATH given (tests).
QString FindConsoleProgram(const QString& folder, const QString& baseName, const QString& pathValue);

// The path RequireProgramFile names when the program is missing: the folder's program file.
QString ExpectedProgramPath(const QString& folder, const QString& baseName);

struct ListCommandInput {
    TArchiveKind kind = akNone;
    QString program;        // full path of the program file
    QString archivePath;
    QString password;       // the session password; JAR and Rkive only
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

// Base name of the program that lists `kind`; empty for other kinds.
QString ListProgramName(TArchiveKind kind);

}  // namespace pellora
