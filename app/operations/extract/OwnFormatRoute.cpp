// GZIP, UUE and BZIP2: one file each, decoded by Pellora itself.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>
#include <vector>

#include "ExtractNames.h"
#include "ExtractJob.h"
#include "ExtractRoute.h"
#include "formats/bzip2/TBZip2.h"
#include "formats/gzip/TGzip.h"
#include "UUCode.h"
#include "platform/safewrite/EntryName.h"
#include "platform/safewrite/OutputFile.h"
#include "platform/safewrite/Target.h"
#include "session/MainController.h"

namespace pellora {

namespace {

// The output file of a one-file archive: the first entry's name, reduced to its file-name
// part so that a stored name can never lead out of the folder.
QString SingleOutputFile(const QString& folder, const QString& firstEntry, const QString& archive, const char* suffix) {
    QString name = firstEntry;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = QFileInfo(name).fileName();
    if (!safewrite::IsPlainStep(QFile::encodeName(name).toStdString())) {
        name = QFileInfo(archive).fileName();
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) name.chop(int(qstrlen(suffix)));
        if (name.isEmpty()) name = QStringLiteral("unpacked");
    }
    return folder + name;
}

void ExtractGzip(ExtractJob& job) {
    job.ui.SetProgressMax(100);
    job.ui.SetProgressPosition(0);
    job.ui.SetProgressVisible(true);
    QDir().mkpath(job.target);
    TGzip gz;
    gz.FileSource = job.archive;
    gz.FileDestination = SingleOutputFile(job.target, job.firstEntry, job.archive, ".gz");
    gz.WindowOnError = true;
    gz.ProgressStep = 5;
    int position = 0;
    gz.OnProgress = [&](TGzip&) { job.ui.SetProgressPosition(position += 5); };
    gz.OnProcessEvents = [&job, &gz] {
        job.c.ProcessEvents();
        if (job.cancelRequested) gz.Abort = true;
    };
    gz.OnErrorMessage = [&job](const QString& text) { job.c.Ui().ShowMessageBox(text, mkError, 0, mbAbort); };
    gz.Decompress();
    if (gz.LastRunCode() != TGzip::rcOk) job.Log(gz.LastErrorText());
}

void ExtractUue(ExtractJob& job) {
    QDir().mkpath(job.target);
    const QString out = SingleOutputFile(job.target, job.firstEntry, job.archive, ".uue");
    UUDecode(QFile::encodeName(job.archive).toStdString(), QFile::encodeName(out).toStdString(),
             [&job](const std::string& message) { job.c.Ui().ShowInfo(QString::fromStdString(message)); });
}

void ExtractBzip2(ExtractJob& job) {
    QDir().mkpath(job.target);
    QFile source(job.archive);
    // Through the safe writer: a temporary file in the target that replaces the output name
    // only when the whole stream was decompressed.
    const QString output = SingleOutputFile(job.target, job.firstEntry, job.archive, ".bz2");
    safewrite::Target folder;
    safewrite::OutputFile file;
    safewrite::WriteError error;
    try {
        if (!source.open(QIODevice::ReadOnly)) throw std::runtime_error(source.errorString().toStdString());
        QFile dest;
        if (!folder.Open(QFile::encodeName(job.target).toStdString(), true, error) ||
            !file.Create(folder.Fd(), QFile::encodeName(QFileInfo(output).fileName()).toStdString(), 0666, error) ||
            !dest.open(file.Fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            throw std::runtime_error(error.SystemText());
        TBZip2 bz;
        bz.OnContinue = [&job] {
            job.c.ProcessEvents();
            return !job.cancelRequested;
        };
        bz.Decompress(source, dest);
        if (!dest.flush()) throw std::runtime_error(dest.errorString().toStdString());
        dest.close();
        if (!file.Commit(error)) throw std::runtime_error(error.SystemText());
    } catch (const EBZip2Cancelled&) {
        job.Log(QStringLiteral("Cancelled by the user"));  // the partial output goes with its temporary file
    } catch (const std::exception& e) {
        job.c.Ui().ShowInfo(QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace

void OwnFormatRoute::Extract(ExtractJob& job) const {
    switch (job.kind) {
        case akGzip:
            ExtractGzip(job);
            break;
        case akUue:
            ExtractUue(job);
            break;
        case akBzip2:
            ExtractBzip2(job);
            break;
        default:
            break;  // checksum lists hold nothing to extract
    }
}

}  // namespace pellora
