/*
 * Builds a self-extracting program from a ZIP by writing the stub, then the MBZS properties block,
 * then the archive's data and a rebuilt central directory whose offsets are shifted by the stub
 * and block sizes. The reverse conversion rewrites the same archive with its offsets counted from
 * zero. ZipLayout::Read supplies the records and positions, while MovedRecord and DirectoryEnd
 * rebuild the directory. Every output goes through a safewrite::OutputFile created in the target's
 * folder and committed only after all writes succeeded.
 */
#include "ZipSfx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "ZipLayout.h"
#include "ZipMaster.h"
#include "platform/safewrite/OutputFile.h"
#include "platform/safewrite/UniqueFd.h"

namespace pellora {

namespace {

constexpr int kMaxValue = 259;  // the longest key or value the stub reads

// One line of the block: nothing when the value is empty; false when it cannot be stored.
bool AddLine(QByteArray& block, const char* key, const QString& value) {
    // An empty value is skipped but counts as success, so the && chain in ZipSfxBlock carries on.
    if (value.isEmpty()) return true;
    const QByteArray bytes = value.toUtf8();
    // The limit counts UTF-8 bytes, not characters: 130 two-byte characters make 260 bytes and are
    // refused. A raw CR or LF would end the line early, so it is refused too.
    if (bytes.size() > kMaxValue || bytes.contains('\r') || bytes.contains('\n')) return false;
    block += QByteArray(key) + '=' + bytes + "\r\n";
    return true;
}

// A temporary file beside `path` that becomes `path` on Commit.
bool CreateBeside(const QString& path, safewrite::OutputFile& out, unsigned mode) {
    const QFileInfo info(path);
    safewrite::UniqueFd folder(
        open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    safewrite::WriteError error;
    return folder.Valid() && out.Create(folder.Get(), QFile::encodeName(info.fileName()).toStdString(), mode, error);
}

bool CopyRange(QFile& in, uint64_t from, uint64_t to, safewrite::OutputFile& out) {
    if (!in.seek(qint64(from))) return false;
    QByteArray buffer;
    // Copies in chunks of at most 1 MiB. A read that returns nothing fails the copy, so a short
    // file cannot make the loop run forever.
    for (uint64_t left = to - from; left > 0;) {
        buffer = in.read(qint64(std::min<uint64_t>(left, 1 << 20)));
        if (buffer.isEmpty() || !out.Write(buffer.constData(), size_t(buffer.size()))) return false;
        left -= uint64_t(buffer.size());
    }
    return true;
}

// Writes the archive of `layout` (read from `in`) to `out` so that its offsets count from
// `base` bytes before the first local header. Offsets that the stub pushes beyond 4 GiB go into
// ZIP64 fields and records.
bool WriteMoved(QFile& in, const ZipLayout& layout, uint64_t base, safewrite::OutputFile& out) {
    if (!CopyRange(in, layout.dataStart, layout.directoryAt, out)) return false;
    // For example, with data starting at 1000 in the input and base 50000, a local header at 1200
    // moves to 50200.
    const auto moved = [&](uint64_t absolute) { return absolute - layout.dataStart + base; };
    QByteArray directory;
    uint64_t directorySize = 0;
    for (const ZipLayout::Record& r : layout.records) {
        const QByteArray record = MovedRecord(r, moved(r.localAt));
        if (record.isEmpty()) return false;
        directory += record;
        directorySize += uint64_t(record.size());
        // The directory buffer is written out once it reaches 1 MiB, which bounds memory;
        // directorySize keeps the running total because the buffer is cleared.
        if (directory.size() >= (1 << 20)) {
            if (!out.Write(directory.constData(), size_t(directory.size()))) return false;
            directory.clear();
        }
    }
    directory +=
        DirectoryEnd(layout.records.size(), directorySize, moved(layout.directoryAt), layout.comment, layout.zip64);
    return out.Write(directory.constData(), size_t(directory.size()));
}

unsigned ExecutableMode() {
    // The umask can only be read by setting it, so it is set to 0 and restored at once. With mask
    // 022 the mode is 0755; with mask 077 it is 0700.
    const mode_t mask = umask(0);
    umask(mask);
    return 0755u & ~unsigned(mask);
}

}  // namespace

QByteArray ZipSfxBlock(const ZipSfxProperties& p) {
    QByteArray block = "MBZS\r\n";
    QString message = p.SFXMessage;
    // Backslashes are doubled first, so the escapes added next are not doubled themselves. Then CR
    // LF and any lone LF become backslash-n, and any stray CR is dropped.
    message.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    message.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    message.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    message.remove(QLatin1Char('\r'));
    // If any value cannot be stored, the whole block is empty, and ConvertZipToSfx reports that as
    // ZipErrNotSupported.
    bool ok = AddLine(block, "Title", p.SFXCaption) && AddLine(block, "Text", message) &&
              AddLine(block, "Path", p.SFXDefaultDir) && AddLine(block, "Command", p.SFXCommandLine);
    if (!ok) return {};
    if (p.SFXOptions & SFXAutoRun) block += "AutoRun=1\r\n";
    if (p.SFXOptions & SFXAskCmdLine) block += "AskCommand=1\r\n";
    if (p.SFXOptions & SFXAskFiles) block += "AskFiles=1\r\n";
    if (p.SFXOptions & SFXNoSuccessMsg) block += "NoSuccessMsg=1\r\n";
    return block + "END=";
}

int ConvertZipToSfx(const QString& zipPath, const QString& stubPath, const ZipSfxProperties& p,
                    const QString& exePath) {
    ZipLayout layout;
    if (int e = ZipLayout::Read(zipPath, layout)) return e;
    const QByteArray block = ZipSfxBlock(p);
    if (block.isEmpty()) return ZipErrNotSupported;
    QFile stub(stubPath), in(zipPath);
    if (!stub.open(QIODevice::ReadOnly) || !in.open(QIODevice::ReadOnly)) return ZipErrOpen;
    safewrite::OutputFile out;
    // The file is created with 0777 and narrowed to the umask-based executable mode before Commit.
    if (!CreateBeside(exePath, out, 0777)) return ZipErrWrite;
    const QByteArray stubBytes = stub.readAll();
    // The stub and block come before the archive, so their combined size is where the first local
    // header now lies.
    const uint64_t base = uint64_t(stubBytes.size() + block.size());
    if (!out.Write(stubBytes.constData(), size_t(stubBytes.size())) ||
        !out.Write(block.constData(), size_t(block.size())) || !WriteMoved(in, layout, base, out))
        return ZipErrWrite;
    out.SetMode(ExecutableMode());
    safewrite::WriteError error;
    if (!out.Commit(error)) return ZipErrWrite;
    // The icon is written only after the program has been committed, and a failure there does not
    // change the returned 0.
    if (!p.SFXIcon.isEmpty()) {
        // A program file on this system has no place for an icon: it is kept beside it for a
        // desktop entry.
        const QFileInfo info(exePath);
        safewrite::OutputFile icon;
        if (CreateBeside(info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".ico"),
                         icon, 0666) &&
            icon.Write(p.SFXIcon.constData(), size_t(p.SFXIcon.size())))
            icon.Commit(error);
    }
    return 0;
}

int ConvertSfxToZip(const QString& exePath, const QString& zipPath) {
    ZipLayout layout;
    if (int e = ZipLayout::Read(exePath, layout)) return e;
    QFile in(exePath);
    if (!in.open(QIODevice::ReadOnly)) return ZipErrOpen;
    safewrite::OutputFile out;
    if (!CreateBeside(zipPath, out, 0666)) return ZipErrWrite;
    // A base of 0 drops whatever stood before the first local header, including the stub and
    // block.
    if (!WriteMoved(in, layout, 0, out)) return ZipErrWrite;
    safewrite::WriteError error;
    return out.Commit(error) ? 0 : ZipErrWrite;
}

bool ReadsAsZip(const QString& path, int expectedEntries) {
    ZipLayout layout;
    if (ZipLayout::Read(path, layout) != 0) return false;
    // A negative count skips the entry-count check and only asks that the file reads as a ZIP.
    return expectedEntries < 0 || int(layout.records.size()) == expectedEntries;
}

}  // namespace pellora
