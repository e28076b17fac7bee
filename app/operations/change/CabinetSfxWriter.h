#pragma once
// Writes a cabinet self-extractor: the stub, the script block and the cabinet, one after the
// other, into a temporary file beside the output that replaces it only when all was written.
#include <QByteArray>
#include <QString>
#include <functional>

namespace pellora {

constexpr qint64 kSfxChunk = 131072;

struct SfxWriteResult {
    bool ok = false;
    QString error;  // names the file that failed
};

// `progress` is called after each chunk of the cabinet with the bytes appended so far; it
// returns false to cancel (nothing is then left behind). The output is executable.
SfxWriteResult WriteCabinetSfx(const QString& stubPath, const QByteArray& script, const QString& cabinetPath,
                               const QString& outputPath, const std::function<bool(qint64 done)>& progress = {});

// The same frame for any stub and any archive: stub + block + archive into `outputPath`.
SfxWriteResult WriteStubbedFile(const QString& stubPath, const QByteArray& block, const QString& archivePath,
                                const QString& outputPath, const std::function<bool(qint64 done)>& progress = {});

}  // namespace pellora
