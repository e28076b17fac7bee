/*
 * Writes a tar archive either to a QSaveFile it owns or to a device the caller supplies. Each
 * AddFile or AddStream call writes the header records, then the data in whole 512-byte records.
 * Finalize writes two zero records and, for an owned file, commits it. A failed write marks the
 * writer broken: every later Write throws, and Finalize cancels the owned file.
 */
#include "formats/LibTar/TTarWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimeZone>
#include <algorithm>
#include <cstring>

namespace pellora {

namespace {
constexpr int kRecordSize = 512;
}

// QSaveFile only replaces the target file on commit in Finalize, so an archive that fails or is
// cancelled leaves no file behind.
TTarWriter::TTarWriter(const QString& fileName) : owned_(std::make_unique<QSaveFile>(fileName)) {
    if (!owned_->open(QIODevice::WriteOnly))
        throw ETarError(("Cannot create " + fileName + ": " + owned_->errorString()).toStdString());
    stream_ = owned_.get();
}

TTarWriter::TTarWriter(QIODevice& stream) : stream_(&stream) {}

TTarWriter::~TTarWriter() {
    if (!finalized_) {
        try {
            Finalize();
        } catch (...) {
            // Destruction cannot report; an unfinished owned archive is simply not created.
        }
    }
}

// Example: "\\srv\x" becomes "//srv/x" and then "srv/x"; "C:\a" becomes "C_/a".
QString TTarWriter::StoredName(const QString& fileName) {
    QString name = fileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name.replace(QLatin1Char(':'), QLatin1Char('_'));
    while (name.startsWith(QLatin1Char('/'))) name.remove(0, 1);
    return name;
}

void TTarWriter::Write(const char* data, qint64 count) {
    // Once a write has failed, nothing more reaches the stream, so a partly written entry is never
    // followed by further data.
    if (broken_) throw ETarError("The archive could not be written");
    if (stream_->write(data, count) != count) {
        broken_ = true;
        throw ETarError(("Write error: " + stream_->errorString()).toStdString());
    }
}

void TTarWriter::Write(const QByteArray& bytes) { Write(bytes.constData(), bytes.size()); }

void TTarWriter::AddFile(const QString& fileName, const QString& tarFilename) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ETarError(("Cannot open " + fileName + ": " + file.errorString()).toStdString());
    const QFileInfo info(fileName);
    const QDateTime time = info.exists() ? info.lastModified().toUTC() : QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    AddStream(file, tarFilename.isEmpty() ? StoredName(fileName) : tarFilename, time);
}

void TTarWriter::AddStream(QIODevice& stream, const QString& tarFilename, const QDateTime& fileDateGmt) {
    TTarDirRec rec;
    rec.Name = tarFilename;
    // The size counts from the current position; a sequential device only counts the bytes already
    // available.
    rec.Size = stream.isSequential() ? stream.bytesAvailable() : stream.size() - stream.pos();
    rec.DateTime = fileDateGmt.isValid() ? fileDateGmt.toSecsSinceEpoch() : 0;
    rec.Permissions = Permissions;
    rec.UID = UID;
    rec.GID = GID;
    rec.UserName = UserName;
    rec.GroupName = GroupName;
    rec.Mode = Mode;
    rec.Magic = Magic;
    Write(TarHeaderRecords(rec));

    char record[kRecordSize];
    std::int64_t left = rec.Size;
    bool shortRead = false;
    while (left > 0) {
        const qint64 want = std::min<std::int64_t>(left, kRecordSize);
        // After a short read the rest is zeros. For example, with Size 1000 and a first read of
        // 300, the first record is 300 bytes plus 212 zeros and the second is all zeros.
        qint64 got = shortRead ? 0 : stream.read(record, want);
        if (got < want) {
            // The source shrank while being read: keep the archive's layout intact with zeros
            // and report it after the entry is complete.
            shortRead = true;
            got = std::max<qint64>(got, 0);
        }
        std::memset(record + got, 0, kRecordSize - got);
        Write(record, kRecordSize);
        left -= want;
    }
    if (shortRead) throw ETarError(("Read error or file changed while being added: " + tarFilename).toStdString());
}

void TTarWriter::Finalize() {
    if (finalized_) return;
    // This is set before anything can throw, so the destructor never runs Finalize a second time.
    finalized_ = true;
    if (broken_) {
        if (owned_) owned_->cancelWriting();
        throw ETarError("The archive could not be written");
    }
    const QByteArray end(2 * kRecordSize, '\0');
    Write(end);
    // Only the owned file is committed; a stream supplied by the caller is left open for the
    // caller.
    if (owned_ && !owned_->commit())
        throw ETarError(("Cannot write " + owned_->fileName() + ": " + owned_->errorString()).toStdString());
}

}  // namespace pellora
