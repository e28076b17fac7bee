#pragma once
#include <cstdint>
#include <memory>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <stdexcept>

#include "formats/LibTar/TarHeader.h"

class QSaveFile;

namespace pellora {

// A file that cannot be read or an archive that cannot be written.
class ETarError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes a TAR archive: one header per entry, the data in 512-byte records, and two zero
// records at the end. Names longer than the 100-byte field and sizes of 8 GiB and more are
// carried by a pax extended header, so nothing is cut.
class TTarWriter {
public:
    // Creates the archive file. It is written under a temporary name and takes its place
    // only when finalized, so a failed run leaves an older archive untouched.
    explicit TTarWriter(const QString& fileName);
    // Writes into an open stream that the caller keeps.
    explicit TTarWriter(QIODevice& stream);
    ~TTarWriter();
    TTarWriter(const TTarWriter&) = delete;
    TTarWriter& operator=(const TTarWriter&) = delete;

    // Settings applied to every header.
    TTarPermissions Permissions = kAllTarPermissions;
    std::int32_t UID = 0;
    std::int32_t GID = 0;
    QString UserName;
    QString GroupName;
    TTarModes Mode = 0;
    QString Magic = QStringLiteral("ustar");

    // Adds a file from disk; an empty tarFilename stores StoredName(fileName).
    void AddFile(const QString& fileName, const QString& tarFilename = QString());
    // Adds the bytes from the stream's position to its end.
    void AddStream(QIODevice& stream, const QString& tarFilename, const QDateTime& fileDateGmt);
    void Finalize();
    bool Finalized() const { return finalized_; }

    // The name a file is stored under: backslashes become slashes, colons underscores, and a
    // leading "/" is dropped so that the archive never extracts to an absolute path.
    static QString StoredName(const QString& fileName);

private:
    void Write(const QByteArray& bytes);
    void Write(const char* data, qint64 count);

    std::unique_ptr<QSaveFile> owned_;
    QIODevice* stream_ = nullptr;
    bool finalized_ = false;
    bool broken_ = false;  // a write failed half-way: the archive must not be completed
};

}  // namespace pellora
