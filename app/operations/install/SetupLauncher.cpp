/*
 * Starts setup programs for Install without waiting for them. Scripts run through /bin/sh, wrapped
 * in the command TerminalCommand builds when it returns one. Other programs go to the desktop
 * opener together with the launcher's context object.
 */
#include "SetupLauncher.h"

#include <QProcess>
#include <QUrl>

#include "platform/DesktopOpener.h"
#include "wexeclib.h"

namespace pellora {

bool DesktopSetupLauncher::RunScript(const QString& script, const QString& folder) {
    const QStringList program = {QStringLiteral("/bin/sh"), script};
    QStringList argv = wexec_detail::TerminalCommand(program);
    if (argv.isEmpty()) argv = program;  // no terminal: the script runs unseen
    // The first element is the program to start; the rest are its arguments.
    const QString first = argv.takeFirst();
    return QProcess::startDetached(first, argv, folder);
}

void DesktopSetupLauncher::OpenProgram(const QString& program, const QString& folder) {
    OpenWithDesktop(QUrl::fromLocalFile(program), context_, {}, folder);
}

}  // namespace pellora
