// Cabinets: every file is decoded through the cabinet reader, whose library checks each data
// block, into a private scratch folder that goes again at the end.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <exception>

#include "STCabReader.h"
#include "ScopedEvent.h"
#include "TestRun.h"
#include "session/Backends.h"
#include "session/MainController.h"
#include "settings/languageunit.h"

namespace pellora {

void TestCabinet(TestRun& run) {
    MainController& c = run.c;
    TSTCabReader& cab = run.b.cab;
    QTemporaryDir scratch((c.TempFolder.isEmpty() ? QDir::tempPath() + QLatin1Char('/') : c.TempFolder) +
                          QStringLiteral("test-XXXXXX"));
    if (!scratch.isValid()) {
        c.Ui().ShowInfo(QStringLiteral("Cannot create a scratch folder in ") + c.TempFolder);
        return;
    }
    c.ShowProgress(qMax(1, c.Model().Count()));
    int position = 0;
    int files = 0;
    bool cancelled = false;
    const ScopedEvent<decltype(cab.OnCopyFile)> onCopy(
        cab.OnCopyFile, [&](TSTCabReader*, const QString& src, int32_t, uint16_t, uint16_t, uint16_t, uint16_t,
                            QString& dest, bool& abort) {
            // One name per file, whatever the cabinet calls it: the data is checked, not kept.
            dest = scratch.path() + QStringLiteral("/f") + QString::number(++files);
            run.Log(QStringLiteral("Testing  ") + src);
            c.SetStatusPanel(1, src);
            c.SetProgress(++position);
            c.ProcessEvents();
            if (run.cancelRequested) {
                cancelled = true;
                abort = true;
            }
        });
    const ScopedEvent<decltype(cab.OnCloseFile)> onClose(
        cab.OnCloseFile, [&](TSTCabReader*, const QString&, uint16_t, uint16_t, uint16_t, uint16_t, bool& exec,
                             const QString& dest, bool&) {
            exec = false;  // never run anything from a test
            QFile::remove(dest);
        });
    try {
        cab.ExtractFiles(run.archive, scratch.path());
    } catch (const ESTCabinet& e) {
        if (cancelled || e.ErrorCode() == FDIERROR_USER_ABORT) return;
        run.Log(e.Message());
        run.ReportCrcErrors(1, true);
        return;
    } catch (const std::exception& e) {
        run.Log(QString::fromLocal8Bit(e.what()));
        run.ReportCrcErrors(1, true);
        return;
    }
    if (cancelled) return;
    run.ReportOk();
}

}  // namespace pellora
