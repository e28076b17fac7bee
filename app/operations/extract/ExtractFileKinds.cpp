// GZIP, UUE and BZIP2 (one file each) and TAR, LHA, ARJ through the library command entry.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>
#include <vector>

#include "ExtractNames.h"
#include "ExtractRun.h"
#include "formats/bzip2/TBZip2.h"
#include "formats/gzip/TGzip.h"
#include "UUCode.h"
#include "platform/safewrite/EntryName.h"
#include "platform/safewrite/OutputFile.h"
#include "platform/safewrite/Target.h"
#include "ZuvArcs.h"
#include "session/Backends.h"
#include "session/MainController.h"

namespace pellora {

namespace {

// The output file of a one-file archive: the first entry's name, reduced to its file-name
// part so that a stored name can never lead out of the folder.
QString SingleOutputFile(const QString& folder, const QString& firstEntry, const QString& archive,
                         const char* suffix) {
    // Backslashes become "/" first, so "dir\notes.txt" reduces to "notes.txt".
    QString name = firstEntry;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = QFileInfo(name).fileName();
    // If the name is not a single plain path step, the archive's own name is used without its
    // suffix: "data.txt.gz" gives "data.txt", and ".gz" alone gives "unpacked".
    if (!safewrite::IsPlainStep(QFile::encodeName(name).toStdString())) {
        name = QFileInfo(archive).fileName();
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) name.chop(int(qstrlen(suffix)));
        if (name.isEmpty()) name = QStringLiteral("unpacked");
    }
    // No separator is added, so `folder` must already end with one.
    return folder + name;
}

}  // namespace

void ExtractOperation::ExtractOwnFormat(Run& run) {
    switch (run.kind) {
        case akGzip: ExtractGzip(run); break;
        case akUue: ExtractUue(run); break;
        case akBzip2: ExtractBzip2(run); break;
        // Any other kind reaching here writes nothing.
        default: break;  // checksum lists hold nothing to extract
    }
}

void ExtractOperation::ExtractGzip(Run& run) {
    // The bar counts percent: each progress callback adds 5, so 20 callbacks reach 100.
    ui_.SetProgressMax(100);
    ui_.SetProgressPosition(0);
    ui_.SetProgressVisible(true);
    // The result is not checked here; a missing folder shows up as the decompressor's own error.
    QDir().mkpath(target_);
    TGzip gz;
    gz.FileSource = run.archive;
    gz.FileDestination = SingleOutputFile(target_, run.firstEntry, run.archive, ".gz");
    // Errors go to a message box through OnErrorMessage, and a failed run is also logged
    // afterwards.
    gz.WindowOnError = true;
    gz.ProgressStep = 5;
    int position = 0;
    gz.OnProgress = [&](TGzip&) { ui_.SetProgressPosition(position += 5); };
    gz.OnProcessEvents = [this] { c_.ProcessEvents(); };
    gz.OnErrorMessage = [this](const QString& text) { c_.Ui().ShowMessageBox(text, mkError, 0, mbOK); };
    gz.Decompress();
    if (gz.LastRunCode() != TGzip::rcOk) Log(gz.LastErrorText());
}

void ExtractOperation::ExtractUue(Run& run) {
    QDir().mkpath(target_);
    const QString out = SingleOutputFile(target_, run.firstEntry, run.archive, ".uue");
    // Paths are passed in the file system's encoding, and the decoder's messages appear in an info
    // box.
    UUDecode(QFile::encodeName(run.archive).toStdString(), QFile::encodeName(out).toStdString(),
             [this](const std::string& message) { c_.Ui().ShowInfo(QString::fromStdString(message)); });
}

void ExtractOperation::ExtractBzip2(Run& run) {
    QDir().mkpath(target_);
    QFile source(run.archive);
    // Through the safe writer: a temporary file in the target that replaces the output name
    // only when the whole stream was decompressed.
    const QString output = SingleOutputFile(target_, run.firstEntry, run.archive, ".bz2");
    // Declared outside the try block, so `error` can still supply text when a step throws.
    safewrite::Target folder;
    safewrite::OutputFile file;
    safewrite::WriteError error;
    try {
        // Each failing step throws, and the single catch below shows its text.
        if (!source.open(QIODevice::ReadOnly)) throw std::runtime_error(source.errorString().toStdString());
        QFile dest;
        // The file is created by its name alone, relative to the opened target folder. `dest`
        // writes to that descriptor without closing it.
        if (!folder.Open(QFile::encodeName(target_).toStdString(), true, error) ||
            !file.Create(folder.Fd(), QFile::encodeName(QFileInfo(output).fileName()).toStdString(), 0666, error) ||
            !dest.open(file.Fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            throw std::runtime_error(error.SystemText());
        TBZip2 bz;
        bz.Decompress(source, dest);
        // Flushing before close lets a write error surface. Commit is the last step, so a failed
        // or partial stream never takes the output name.
        if (!dest.flush()) throw std::runtime_error(dest.errorString().toStdString());
        dest.close();
        if (!file.Commit(error)) throw std::runtime_error(error.SystemText());
    } catch (const std::exception& e) {
        c_.Ui().ShowInfo(QString::fromLocal8Bit(e.what()));
    }
}

void ExtractOperation::ExtractZuv(Run& run) {
    // All files becomes the single name "*.*". Each name is followed by CRLF, including the last
    // one.
    if (run.choice.allFiles) filelistbox_ << QStringLiteral("*.*");
    QString names;
    for (const QString& n : filelistbox_) names += n + QStringLiteral("\r\n");
    // The folder is always quoted: a folder with blanks must stay one word.
    const QString quoted = QLatin1Char('"') + target_ + QLatin1Char('"');
    const QString archive = QLatin1Char('"') + run.archive + QLatin1Char('"');
    QString command;
    // TAR is the default library; LHA adds "-m1" and every other kind goes to ARJ with "-v".
    TZuvArchive* library = &b_.tar;
    switch (run.kind) {
        case akTar: command = run.switches + archive + QLatin1Char(' ') + quoted + QLatin1Char(' ') + names; break;
        case akLha:
            library = &b_.lha;
            command = run.switches + QStringLiteral("-m1 ") + archive + QLatin1Char(' ') + quoted + QLatin1Char(' ') + names;
            break;
        default:
            library = &b_.arj;
            command = run.switches + QStringLiteral("-v ") + archive + QLatin1Char(' ') + quoted + QLatin1Char(' ') + names;
            break;
    }
    lastCommandText_ = command;
    // A 64 KiB buffer receives the library's text output.
    std::vector<char> output(65536, 0);
    try {
        if (!library->IsLoaded()) library->Load(true);
        library->Command(nullptr, command.toUtf8().constData(), output.data(), DWORD(output.size()));
    } catch (const std::exception& e) {
        c_.Ui().ShowInfo(QString::fromLocal8Bit(e.what()));
        return;
    }
    // The last byte is zeroed, so the text is terminated even when the output fills the buffer.
    output.back() = 0;
    const QString text = QString::fromUtf8(output.data());
    // Lines are split on LF, a trailing CR is removed, and empty lines are skipped.
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString l = line;
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
        Log(l);
    }
}

}  // namespace pellora
