// LHA, ARJ and TAR: the library's command entry tests every entry ("t"); its output text is
// the last-output log.
#include <QFile>
#include <vector>

#include "TestRun.h"
#include "ZuvArcs.h"
#include "operations/CommonArchiverProgress.h"
#include "session/Backends.h"
#include "session/MainController.h"

namespace pellora {

namespace {

constexpr DWORD kOutputSize = 65536;

// Entries whose test line does not end in "OK" (the library names each one it reads).
int FailedEntries(const QStringList& lines) {
    int failed = 0;
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("Testing ")) && !line.endsWith(QLatin1String("  OK"))) ++failed;
    return failed;
}

}  // namespace

void TestWithCommonArchiver(TestRun& run) {
    MainController& c = run.c;
    TZuvArchive& lib = run.kind == akLha   ? static_cast<TZuvArchive&>(run.b.lha)
                       : run.kind == akArj ? static_cast<TZuvArchive&>(run.b.arj)
                                           : static_cast<TZuvArchive&>(run.b.tar);
    const QByteArray quoted = '"' + QFile::encodeName(run.archive) + '"';
    const QByteArray command = (run.kind == akArj ? QByteArray("t -v ") : QByteArray("t ")) + quoted;
    std::vector<char> output(kOutputSize, '\0');
    int rc = 0;
    try {
        if (!lib.IsLoaded()) lib.Load(true);
        const CommonArchiverProgress progress(lib, run.c, run.cancelRequested);
        rc = lib.Command(nullptr, command.constData(), output.data(), kOutputSize);
    } catch (const EZuvArchiveError& e) {
        const QString text = QString::fromLocal8Bit(e.what());
        run.Log(text);
        c.Ui().ShowInfo(text);
        return;
    }
    output.back() = '\0';
    QStringList lines = QString::fromUtf8(output.data()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    c.SetLastOutput(lines);
    // The user stopped it: what was read stays in the log, but a part is no verdict.
    if (rc == ZUV_ERROR_USER_CANCEL) return;
    // The verdict in the words every kind uses; a failure names its entries in the log.
    if (rc == 0) {
        run.ReportOk();
        return;
    }
    const int failed = FailedEntries(lines);
    if (failed > 0)
        run.ReportCrcErrors(failed, true);
    else
        run.ShowLastOutputWindow();
}

}  // namespace pellora
