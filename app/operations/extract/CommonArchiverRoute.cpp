// TAR, LHA and ARJ through the command entry of their libraries.
#include <exception>
#include <vector>

#include "ExtractJob.h"
#include "ExtractRoute.h"
#include "ZuvArcs.h"
#include "operations/CommonArchiverProgress.h"
#include "session/Backends.h"
#include "session/MainController.h"

namespace pellora {

void CommonArchiverRoute::Extract(ExtractJob& job) const {
    if (job.choice.allFiles) job.filelistbox << QStringLiteral("*.*");
    QString names;
    for (const QString& n : job.filelistbox) names += n + QStringLiteral("\r\n");
    // The folder is always quoted: a folder with blanks must stay one word.
    const QString quoted = QLatin1Char('"') + job.target + QLatin1Char('"');
    const QString archive = QLatin1Char('"') + job.archive + QLatin1Char('"');
    QString command;
    TZuvArchive* library = &job.b.tar;
    switch (job.kind) {
        case akTar:
            command = job.switches + archive + QLatin1Char(' ') + quoted + QLatin1Char(' ') + names;
            break;
        case akLha:
            library = &job.b.lha;
            command =
                job.switches + QStringLiteral("-m1 ") + archive + QLatin1Char(' ') + quoted + QLatin1Char(' ') + names;
            break;
        default:
            library = &job.b.arj;
            command =
                job.switches + QStringLiteral("-v ") + archive + QLatin1Char(' ') + quoted + QLatin1Char(' ') + names;
            break;
    }
    job.lastCommandText = command;
    std::vector<char> output(65536, 0);
    int result = 0;
    try {
        if (!library->IsLoaded()) library->Load(true);
        const CommonArchiverProgress progress(*library, job.c, job.cancelRequested);
        result = library->Command(nullptr, command.toUtf8().constData(), output.data(), DWORD(output.size()));
    } catch (const std::exception& e) {
        job.c.Ui().ShowInfo(QString::fromLocal8Bit(e.what()));
        return;
    }
    output.back() = 0;
    const QString text = QString::fromUtf8(output.data());
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString l = line;
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
        job.Log(l);
    }
    // An entry that could not be extracted (damaged, cut off, wrong password) must not pass
    // for success: the log that says which is shown. A cancel is the user's own doing.
    if (result != 0 && result != ZUV_ERROR_USER_CANCEL) job.ui.ShowLastOutputWindow();
}

}  // namespace pellora
