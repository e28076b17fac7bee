// SFV and MD5 lists: every selected listed file is checked on disk against its stored
// checksum; the verdict goes into the entry's attribute column.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include "TestRun.h"
#include "formats/checksums/ArchiveAttributes.h"
#include "formats/checksums/MD5File.h"
#include "formats/checksums/TCrc32.h"
#include "session/MainController.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

// A listed name as a path below the list's folder (lists written on Windows use backslashes).
QString ListedPath(const QString& folder, QString name) {
    // Backslashes become slashes. The folder must already end in a slash; for example, /d/ and
    // sub\a.txt give /d/sub/a.txt.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return folder + name;
}

// Adds one trailing slash unless one is there: /d gives /d/, and /d/ stays as it is.
QString WithSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}  // namespace

// Hashes each selected listed file, using MD5 or CRC32 according to the list kind, and compares
// the result with the row's stored value. Each row's verdict goes into the attribute column, and a
// summary box follows the loop.
void TestChecksumList(TestRun& run) {
    MainController& c = run.c;
    EntryListModel& model = c.Model();
    // selectedRows is optional. If it is missing or the selection is empty, every row is tested.
    QList<int> rows = c.selectedRows ? c.selectedRows() : QList<int>();
    if (rows.isEmpty())
        for (int r = 0; r < model.Count(); ++r) rows << r;
    if (rows.isEmpty()) return;

    QString folder = WithSlash(QFileInfo(run.archive).absolutePath());
    // Only the first tested row decides whether the list's own folder holds the files. If that
    // file is missing and the operation is not confirmed, the user picks a folder, and an empty
    // choice (Cancel or headless) ends the test.
    if (!c.OperationConfirmed && !QFileInfo::exists(ListedPath(folder, model.Row(rows.front()).EntryName))) {
        const QString chosen = run.askFolder ? run.askFolder(folder) : QString();
        if (chosen.isEmpty()) return;
        folder = WithSlash(chosen);
    }

    c.ShowProgress(100);
    run.operationStopped = false;
    int errors = 0;
    int missing = 0;
    const QString ok = Tr("Mainmessages", "67", "file is OK");
    const QString crcError = Tr("Mainmessages", "07", "CRC-Error");
    const QString error = Tr("Mainmessages", "68", "ERROR");
    const QString notFound = Tr("Mainmessages", "05", "not found");
    const bool md5 = run.kind == akMd5;

    TCrc32 crc;
    crc.WindowOnError = false;
    crc.ProgressStep = 5;
    int position = 0;
    // The position restarts at 0 for each file and grows by 5 per progress callback, so 20
    // callbacks reach the bar's maximum of 100.
    crc.OnProgress = [&](TCrc32&) { c.SetProgress(position += 5); };
    QElapsedTimer pump;  // the window's events every few tens of milliseconds, not per block
    pump.start();
    crc.OnProcessEvents = [&] {
        // Events are pumped at most every 40 ms. A stop seen here sets crc.Abort, which is checked
        // after GetCrc32Text to leave the loop.
        if (pump.elapsed() < 40) return;
        c.ProcessEvents();
        pump.restart();
        if (run.operationStopped) crc.Abort = true;
    };

    for (const int row : std::as_const(rows)) {
        if (run.operationStopped) break;
        // EntryName holds the listed path and EntryDir the stored checksum.
        const TTreeData entry = model.Row(row);
        const QString path = ListedPath(folder, entry.EntryName);
        run.Log(path);
        QString verdict;
        if (QFileInfo(path).isFile()) {
            position = 0;
            c.SetProgress(0);
            c.SetStatusPanel(1, entry.EntryName);
            ResetToArchiveAttributes(path);
            QString actual;
            bool readable = true;
            if (md5) {
                try {
                    actual = MD5Text(MD5File(path));
                } catch (const EMD5Error& e) {
                    run.Log(QString::fromLocal8Bit(e.what()));
                    // A file that exists but cannot be read counts as an error, not as missing.
                    readable = false;
                }
            } else {
                crc.Crc32FileName = path;
                actual = crc.GetCrc32Text();
                if (crc.Abort) break;  // stopped inside the file: no verdict for it
                // A CRC run that read only part of the file is counted as an error instead of
                // being compared.
                if (crc.LastRunIncomplete()) {
                    run.Log(QStringLiteral("Could not read ") + path);
                    readable = false;
                }
            }
            // Lists written with lower-case digits are as good as upper-case ones.
            if (readable && actual.compare(entry.EntryDir.trimmed(), Qt::CaseInsensitive) == 0) {
                run.Log(ok);
                verdict = QStringLiteral("OK");
            } else {
                ++errors;
                run.Log(crcError);
                verdict = error;
            }
        } else {
            run.Log(notFound);
            verdict = notFound;
            ++missing;
        }
        // Each verdict is written as soon as it is known, so a stopped run keeps the verdicts
        // already given.
        model.SetAttrText(row, verdict);
        c.ProcessEvents();
    }

    // Any error or missing file brings up the counts box, even after a stop. The all-OK box
    // appears only when the run was not stopped.
    if (errors > 0 || missing > 0) {
        const QString files = Tr("Mainform", "51", "File(s)");
        c.Ui().ShowInfo(QString::number(errors) + QStringLiteral(" ") + files + QStringLiteral(" ") + crcError +
                        QStringLiteral(",  ") + QString::number(missing) + QStringLiteral(" ") + files +
                        QStringLiteral(" ") + notFound);
    } else if (!run.operationStopped) {
        c.Ui().ShowInfo(ArchiveOkText());
    }
    // Cleared so that the next run starts unstopped.
    run.operationStopped = false;
    c.HideProgress();
}

}  // namespace pellora
