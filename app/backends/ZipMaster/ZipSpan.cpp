/*
 * Converts a complete single-file ZIP into split volumes. It first locates the end record and
 * reads the central directory. It then copies the entries in data order through `VolumeWriter`,
 * patching each central record's start disk and local offset as it goes. Finally it writes the
 * directory and a patched end record, renames the temporary volumes into place, and deletes the
 * whole archive. `DiskFor`/`OffsetFor` must be asked before the matching `WriteWhole`, because
 * they predict the volume change it will make.
 */
#include "ZipSpan.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace pellora {
namespace {

// These read little-endian fields without bounds checks: callers keep `at`+2 (or +4 for `Get32`)
// within `b`.
std::uint16_t Get16(const QByteArray& b, qsizetype at) {
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}
std::uint32_t Get32(const QByteArray& b, qsizetype at) {
    return std::uint32_t(Get16(b, at)) | std::uint32_t(Get16(b, at + 2)) << 16;
}
// Only the low 16 bits of `v` are stored, low byte first; for example, 0x12345 writes 0x45, 0x23.
void Put16(QByteArray& b, qsizetype at, std::uint32_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
void Put32(QByteArray& b, qsizetype at, std::uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

struct CentralRecord {
    QByteArray bytes;           // the whole record, patched before it is written
    std::uint32_t localOffset;  // in the whole archive
};

// Volumes under temporary names beside the target; renamed at the end.
class VolumeWriter {
public:
    // `size` is the volume limit in bytes.
    VolumeWriter(const QString& zipPath, std::int64_t size) : zipPath_(zipPath), size_(size) {}
    // Any temporary still listed is deleted. `Finish` empties the list on success, so only a
    // failed run loses its volumes here.
    ~VolumeWriter() {
        for (const QString& t : temps_) QFile::remove(t);
    }

    bool Open() {
        // `setAutoRemove(false)` keeps each volume on disk after it is closed for the next one;
        // deletion is left to the destructor.
        auto file = std::make_unique<QTemporaryFile>(zipPath_ + QStringLiteral(".XXXXXX"));
        file->setAutoRemove(false);
        if (!file->open()) return false;
        temps_ << file->fileName();
        current_ = std::move(file);
        used_ = 0;
        return true;
    }
    // Bytes that must stay in one volume.
    bool WriteWhole(const QByteArray& bytes) {
        // A new volume starts only when the block does not fit and the current volume already
        // holds something. A block larger than a volume therefore still goes whole into an empty
        // volume. For example, with a 65536 limit, 65000 used and a 600-byte header, the header
        // goes to the next volume.
        if (used_ + bytes.size() > size_ && used_ > 0 && !Next()) return false;
        return Put(bytes.constData(), bytes.size());
    }
    // Bytes that may continue in the next volume.
    bool WriteSplit(const char* data, std::int64_t count) {
        while (count > 0) {
            // Data fills each volume to exactly `size_` before moving on.
            if (used_ >= size_ && !Next()) return false;
            const std::int64_t n = std::min(count, size_ - used_);
            if (!Put(data, n)) return false;
            data += n;
            count -= n;
        }
        return true;
    }
    // The volume and the offset in it where the next whole block goes.
    std::uint32_t DiskFor(std::int64_t blockSize) const {
        // These repeat `WriteWhole`'s test with the same size, so the disk and offset they return
        // are where that block will actually land.
        return used_ + blockSize > size_ && used_ > 0 ? disk_ + 1 : disk_;
    }
    std::uint32_t OffsetFor(std::int64_t blockSize) const {
        return used_ + blockSize > size_ && used_ > 0 ? 0 : std::uint32_t(used_);
    }
    std::uint32_t Disk() const { return disk_; }

    bool Finish(QStringList* written) {
        if (!current_->flush()) return false;
        current_->close();
        // The stem is `zipPath` minus its suffix and dot ("dir/data.zip" becomes "dir/data").
        // Earlier volumes become "dir/data.z01", ".z02" and so on (zero-padded to two digits), and
        // the last volume takes `zipPath` itself.
        const QString base = zipPath_.left(zipPath_.size() - QFileInfo(zipPath_).suffix().size() - 1);
        QStringList names;
        for (int i = 0; i < temps_.size(); ++i)
            names << (i + 1 == temps_.size() ? zipPath_
                                             : base + QStringLiteral(".z%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        for (int i = 0; i < temps_.size(); ++i) {
            if (std::rename(QFile::encodeName(temps_[i]).constData(), QFile::encodeName(names[i]).constData()) != 0) {
                // If a rename fails, the volumes already renamed are removed. The ones not yet
                // renamed are still in `temps_` for the destructor.
                for (int k = 0; k < i; ++k) QFile::remove(names[k]);
                return false;
            }
            temps_[i].clear();
        }
        temps_.clear();
        if (written) *written = names;
        return true;
    }

private:
    bool Next() {
        if (!current_->flush()) return false;
        current_->close();
        // Disk numbers count from 0, one per volume opened.
        ++disk_;
        return Open();
    }
    bool Put(const char* data, std::int64_t count) {
        // A short write counts as failure, and `used_` grows only by bytes actually written.
        if (current_->write(data, count) != count) return false;
        used_ += count;
        return true;
    }

    QString zipPath_;
    std::int64_t size_;
    std::unique_ptr<QTemporaryFile> current_;
    QStringList temps_;
    std::int64_t used_ = 0;
    std::uint32_t disk_ = 0;
};

bool Fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

bool WriteSplitZip(const QString& wholeZip, const QString& zipPath, std::int64_t volumeSize, QString* error,
                   QStringList* written) {
    QFile in(wholeZip);
    if (!in.open(QIODevice::ReadOnly)) return Fail(error, QStringLiteral("Cannot read ") + wholeZip);
    const std::int64_t total = in.size();
    // A non-positive size, or an archive no bigger than one volume, is just renamed into place and
    // yields a single name.
    if (volumeSize <= 0 || total <= volumeSize) {
        if (std::rename(QFile::encodeName(wholeZip).constData(), QFile::encodeName(zipPath).constData()) != 0)
            return Fail(error, QStringLiteral("Cannot write ") + zipPath);
        if (written) *written = {zipPath};
        return true;
    }
    if (volumeSize < 65536) return Fail(error, QStringLiteral("A volume must hold at least 64 KiB"));
    // The end record: the last 22 bytes plus a comment of up to 64 KiB.
    const std::int64_t tail = std::min<std::int64_t>(total, 22 + 65535);
    in.seek(total - tail);
    const QByteArray end = in.read(tail);
    qsizetype eocd = -1;
    // The scan runs backwards from the last place a 22-byte record fits. A signature is accepted
    // only if its comment length reaches exactly to the end of the file. For example, a 100-byte
    // file with no comment matches at i = 78.
    for (qsizetype i = end.size() - 22; i >= 0; --i)
        if (Get32(end, i) == 0x06054b50 && i + 22 + Get16(end, i + 20) == end.size()) {
            eocd = i;
            break;
        }
    if (eocd < 0) return Fail(error, QStringLiteral("Not a ZIP archive: ") + wholeZip);
    QByteArray endRecord = end.mid(eocd);
    const std::uint32_t count = Get16(endRecord, 10);
    const std::uint32_t cdSize = Get32(endRecord, 12);
    const std::uint32_t cdOffset = Get32(endRecord, 16);
    // Saturated counts or offsets signal ZIP64 values. A nonzero disk number at offset 4 means the
    // archive already spans disks.
    if (count == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF || Get16(endRecord, 4) != 0)
        return Fail(error, QStringLiteral("This archive is too large for a split archive"));
    in.seek(cdOffset);
    const QByteArray cd = in.read(cdSize);
    if (cd.size() != qsizetype(cdSize)) return Fail(error, QStringLiteral("The central directory cannot be read"));
    std::vector<CentralRecord> records;
    for (qsizetype at = 0; at < cd.size();) {
        if (at + 46 > cd.size() || Get32(cd, at) != 0x02014b50)
            return Fail(error, QStringLiteral("Damaged central directory"));
        // A record is 46 fixed bytes plus the name, extra and comment lengths stored at 28, 30 and
        // 32; the local header offset sits at 42.
        const qsizetype length = 46 + Get16(cd, at + 28) + Get16(cd, at + 30) + Get16(cd, at + 32);
        CentralRecord r{cd.mid(at, length), Get32(cd, at + 42)};
        if (r.localOffset == 0xFFFFFFFF)
            return Fail(error, QStringLiteral("This archive is too large for a split archive"));
        records.push_back(r);
        at += length;
    }
    // Entries in the order their data lies in the archive.
    std::vector<std::size_t> order(records.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return records[a].localOffset < records[b].localOffset; });

    VolumeWriter out(zipPath, volumeSize);
    if (!out.Open()) return Fail(error, QStringLiteral("Cannot write beside ") + zipPath);
    // The split signature occupies the first four bytes of volume 0. Every entry offset is
    // recomputed per volume, so this shift needs no other correction.
    const QByteArray marker("PK\x07\x08", 4);  // the split archive's signature
    if (!out.WriteWhole(marker)) return Fail(error, QStringLiteral("Cannot write ") + zipPath);
    std::vector<char> buffer(1 << 20);
    for (std::size_t k = 0; k < order.size(); ++k) {
        CentralRecord& r = records[order[k]];
        // The span of an entry runs to the next entry's header, or to the old directory for the
        // last entry, so data descriptors travel with their entry.
        const std::uint32_t next = k + 1 < order.size() ? records[order[k + 1]].localOffset : cdOffset;
        in.seek(r.localOffset);
        QByteArray header = in.read(30);
        if (header.size() != 30 || Get32(header, 0) != 0x04034b50)
            return Fail(error, QStringLiteral("Damaged local header"));
        header += in.read(Get16(header, 26) + Get16(header, 28));
        // Patching happens before the header is written, into central record fields 34 (start
        // disk) and 42 (offset within that volume).
        const std::uint32_t disk = out.DiskFor(header.size());
        const std::uint32_t offset = out.OffsetFor(header.size());
        Put16(r.bytes, 34, disk);
        Put32(r.bytes, 42, offset);
        if (!out.WriteWhole(header)) return Fail(error, QStringLiteral("Cannot write ") + zipPath);
        // This is what follows the header: data plus any descriptor. For a header at 1000, the
        // next entry at 5000 and a 50-byte header, it is 3950 bytes.
        std::int64_t left = std::int64_t(next) - std::int64_t(r.localOffset) - header.size();
        while (left > 0) {
            // Entry data is copied in chunks of up to 1 MiB and may straddle volumes.
            const qint64 n = in.read(buffer.data(), std::min<std::int64_t>(left, std::int64_t(buffer.size())));
            if (n <= 0) return Fail(error, QStringLiteral("Cannot read ") + wholeZip);
            if (!out.WriteSplit(buffer.data(), n)) return Fail(error, QStringLiteral("Cannot write ") + zipPath);
            left -= n;
        }
    }
    // `previous` starts at a value no disk has, so the first record begins the count at 1. With
    // records on disks 2, 2, 3, `onLastDisk` goes 1, 2, 1.
    std::uint32_t cdDisk = 0, cdStart = 0, onLastDisk = 0, previous = 0xFFFFFFFF;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::uint32_t disk = out.DiskFor(records[i].bytes.size());
        if (i == 0) {
            cdDisk = disk;
            cdStart = out.OffsetFor(records[i].bytes.size());
        }
        if (!out.WriteWhole(records[i].bytes)) return Fail(error, QStringLiteral("Cannot write ") + zipPath);
        onLastDisk = disk == previous ? onLastDisk + 1 : 1;
        previous = disk;
    }
    if (records.empty()) cdDisk = out.Disk(), cdStart = 0;
    // If the end record has to open a new volume, that volume holds no directory records, so its
    // count is 0.
    const std::uint32_t lastDisk = out.DiskFor(endRecord.size());
    if (lastDisk != out.Disk()) onLastDisk = 0;
    // Only the disk fields and the directory start offset change; the total count at 10, the size
    // at 12 and the comment are kept.
    Put16(endRecord, 4, lastDisk);
    Put16(endRecord, 6, cdDisk);
    Put16(endRecord, 8, onLastDisk);
    Put32(endRecord, 16, cdStart);
    if (!out.WriteWhole(endRecord) || !out.Finish(written))
        return Fail(error, QStringLiteral("Cannot write ") + zipPath);
    in.close();
    // The whole archive is deleted only after every volume has its final name.
    QFile::remove(wholeZip);
    return true;
}

}  // namespace pellora
