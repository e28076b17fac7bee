#include "platform/DesktopOpener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <memory>

namespace pellora {

void OpenWithDesktop(const QUrl& url, QObject* context, std::function<void()> onFailure, const QString& workingFolder) {
    auto report = std::make_shared<std::function<void()>>(std::move(onFailure));
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        // Without the desktop's opener Qt tries the other launchers it knows of.
        if (!QDesktopServices::openUrl(url) && *report) (*report)();
        return;
    }
    // No parent: where the opener runs the browser in the foreground, the browser must not end
    // with the window. The process deletes itself when it ends.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    if (!workingFolder.isEmpty()) process->setWorkingDirectory(workingFolder);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::finished, context, [report](int code, QProcess::ExitStatus status) {
        // Exit 3: no program for the address; 4: the program failed. A signal is no answer.
        if (status == QProcess::NormalExit && code != 0 && *report) (*report)();
    });
    QObject::connect(process, &QProcess::errorOccurred, context, [report](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && *report) (*report)();
    });
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) process->deleteLater();
    });
    process->start();
}

}  // namespace pellora
