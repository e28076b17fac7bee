/*
 * Builds a self-extracting file from three parts written one after another: a stub program, a
 * block of bytes, then an archive. The output is created as a pending file in the target's folder
 * and is committed only after every part is written and its mode is set. AppendFile copies each
 * source, moving through the same shared buffer when it has to read and write. Progress is
 * reported only for the archive part, and the caller may cancel there. Any failure discards the
 * output; WriteCabinetSfx supplies a script as the block.
 */
#include "CabinetSfxWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/safewrite/OutputFile.h"
#include "platform/safewrite/UniqueFd.h"

namespace pellora {

namespace {

// Appends the system's text for error number `number` to the message, so each open failure names
// both the path and the reason.
QString CannotOpen(const QString& path, int number) {
    return QStringLiteral("Cannot open file \"%1\". %2").arg(path, QString::fromLocal8Bit(std::strerror(number)));
}

// Appends the whole of `fd` to `out`, chunk by chunk; -1 read error, -2 write error, -3 cancel.
int AppendFile(int fd, safewrite::OutputFile& out, std::vector<char>& buffer, qint64& done,
               const std::function<bool(qint64)>& progress) {
    // The kernel copies file to file without the data passing through here (as `cat` does);
    // where it cannot (another file system, an old kernel), the loop below reads and writes.
    for (;;) {
        // Asks for up to 8 MiB (8 << 20 = 8388608 bytes) per call; null offsets mean both
        // descriptors' own file positions are used and advanced.
        const ssize_t copied = copy_file_range(fd, nullptr, out.Fd(), nullptr, 8u << 20, 0);
        if (copied < 0 && errno == EINTR) continue;
        // Any other error drops to the read/write loop; bytes already copied stay written and the
        // positions have moved, so reading resumes after them.
        if (copied < 0) break;
        if (copied == 0) return 0;
        done += copied;
        if (progress && !progress(done)) return -3;
    }
    for (;;) {
        ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) return 0;
        if (!out.Write(buffer.data(), size_t(got))) return -2;
        done += got;
        if (progress && !progress(done)) return -3;
    }
}

}  // namespace

SfxWriteResult WriteStubbedFile(const QString& stubPath, const QByteArray& block, const QString& archivePath,
                                const QString& outputPath, const std::function<bool(qint64 done)>& progress) {
    SfxWriteResult result;
    const QFileInfo target(outputPath);
    // The folder is opened first so the output is created relative to it; failing here reports the
    // output path, not the folder.
    safewrite::UniqueFd folder(
        open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid()) {
        result.error = CannotOpen(outputPath, errno);
        return result;
    }
    safewrite::UniqueFd stub(open(QFile::encodeName(stubPath).constData(), O_RDONLY | O_CLOEXEC));
    if (!stub.Valid()) {
        result.error = CannotOpen(stubPath, errno);
        return result;
    }
    safewrite::UniqueFd archive(open(QFile::encodeName(archivePath).constData(), O_RDONLY | O_CLOEXEC));
    if (!archive.Valid()) {
        result.error = CannotOpen(archivePath, errno);
        return result;
    }
    safewrite::OutputFile out;
    safewrite::WriteError error;
    if (!out.Create(folder.Get(), QFile::encodeName(target.fileName()).toStdString(), 0777, error)) {
        // An error number of 0 is reported as EINVAL so the message still carries a reason.
        result.error = CannotOpen(outputPath, error.number ? error.number : EINVAL);
        return result;
    }
    std::vector<char> buffer(static_cast<size_t>(kSfxChunk));
    qint64 stubDone = 0;
    // The stub gets no progress callback and its own counter, so progress counts archive bytes
    // only, from 0.
    int r = AppendFile(stub.Get(), out, buffer, stubDone, {});
    // The block goes in only if the stub was copied whole, keeping stub, block, archive in order.
    if (r == 0 && !out.Write(block.constData(), size_t(block.size()))) r = -2;
    qint64 done = 0;
    if (r == 0) r = AppendFile(archive.Get(), out, buffer, done, progress);
    if (r != 0) {
        out.Discard();
        if (r == -1) result.error = QStringLiteral("Read error on file \"%1\".").arg(archivePath);
        if (r == -2) result.error = QStringLiteral("Write error on file \"%1\".").arg(outputPath);
        return result;  // -3: cancelled, nothing left behind
    }
    // Executable for everyone who may read it, as the umask allows.
    const mode_t mask = umask(0);
    umask(mask);
    out.SetMode(0755u & ~unsigned(mask));
    if (!out.Commit(error)) {
        result.error =
            QStringLiteral("Write error on file \"%1\". %2").arg(outputPath, QString::fromStdString(error.Text()));
        return result;
    }
    // `ok` is set only here, after Commit succeeds; every earlier return leaves it false.
    result.ok = true;
    return result;
}

SfxWriteResult WriteCabinetSfx(const QString& stubPath, const QByteArray& script, const QString& cabinetPath,
                               const QString& outputPath, const std::function<bool(qint64 done)>& progress) {
    return WriteStubbedFile(stubPath, script, cabinetPath, outputPath, progress);
}

}  // namespace pellora
