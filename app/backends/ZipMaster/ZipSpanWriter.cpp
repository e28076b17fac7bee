#include "ZipSpanWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <vector>

#include "ZipLayout.h"
#include "ZipMaster.h"
#include "platform/safewrite/OutputFile.h"
#include "platform/safewrite/UniqueFd.h"

namespace pellora {

namespace {

constexpr qint64 kSmallestPart = 65536;  // what `zip -s` accepts as the smallest split

// Writes parts one after another; a part is full at `limit` bytes.
class PartWriter {
public:
    PartWriter(const QString& target, qint64 limit, const std::function<bool(qint64)>& progress)
        : target_(target), limit_(limit), progress_(progress) {}

    bool Begin() {
        const QFileInfo info(target_);
        folder_ = safewrite::UniqueFd(
            open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return folder_.Valid() && Next();
    }
    int Disk() const { return int(parts_.size()) - 1; }
    qint64 Here() const { return used_; }
    qint64 Room() const { return limit_ - used_; }

    // A header is never cut: when it does not fit, the next part begins.
    bool Fit(qint64 size) { return size <= Room() || used_ == 0 || Next(); }
    bool Whole(const QByteArray& bytes) { return Fit(bytes.size()) && Put(bytes.constData(), bytes.size()); }
    bool Cancelled() const { return cancelled_; }
    // Data may run on into the next parts.
    bool Flowing(const char* data, qint64 size) {
        while (size > 0) {
            if (Room() == 0 && !Next()) return false;
            const qint64 n = std::min(size, Room());
            if (!Put(data, n)) return false;
            data += n;
            size -= n;
        }
        return true;
    }
    // Renames the parts into place: ".z01" ... and the target last.
    bool Commit(QStringList& names) {
        const int count = int(parts_.size());
        for (int i = 0; i < count; ++i) {
            safewrite::WriteError error;
            if (!parts_[size_t(i)]->Commit(error)) return false;
            names << tempNames_[size_t(i)];
        }
        // The parts were made under the names of a run of this many parts only now known.
        QStringList finals;
        for (int i = 0; i < count; ++i) {
            const QString final = SpanPartName(target_, i + 1, count);
            if (names[i] != final && !(QFile::remove(final), QFile::rename(names[i], final))) return false;
            finals << final;
        }
        names = finals;
        // Parts of an earlier, longer split of the same name would read as part of this one.
        for (int n = count; n < 100; ++n) {
            const QString stale = SpanPartName(target_, n, n + 1);
            if (!QFile::exists(stale)) break;
            QFile::remove(stale);
        }
        return true;
    }

private:
    bool Next() {
        auto part = std::make_unique<safewrite::OutputFile>();
        // Working names first: the last part's final name is known only at the end.
        const QString name = target_ + QStringLiteral(".part%1").arg(parts_.size() + 1);
        safewrite::WriteError error;
        if (!part->Create(folder_.Get(), QFile::encodeName(QFileInfo(name).fileName()).toStdString(), 0666, error))
            return false;
        parts_.push_back(std::move(part));
        tempNames_ << name;
        used_ = 0;
        return true;
    }
    bool Put(const char* data, qint64 size) {
        if (!parts_.back()->Write(data, size_t(size))) return false;
        used_ += size;
        total_ += size;
        if (progress_ && !progress_(total_)) cancelled_ = true;
        return !cancelled_;
    }

    QString target_;
    qint64 limit_;
    const std::function<bool(qint64)>& progress_;
    safewrite::UniqueFd folder_;
    std::vector<std::unique_ptr<safewrite::OutputFile>> parts_;
    QStringList tempNames_;
    qint64 used_ = 0, total_ = 0;
    bool cancelled_ = false;
};

}  // namespace

QString SpanPartName(const QString& target, int number, int count) {
    if (number >= count) return target;
    const QFileInfo info(target);
    const QString stem =
        info.fileName().contains(QLatin1Char('.'))
            ? target.left(target.size() - (info.fileName().size() - info.fileName().lastIndexOf(QLatin1Char('.'))))
            : target;
    return stem + QStringLiteral(".z%1").arg(number, 2, 10, QLatin1Char('0'));
}

SpanResult WriteSpannedCopy(const QString& source, const QString& target, qint64 maxVolumeSize,
                            const std::function<bool(qint64 done)>& progress) {
    SpanResult result;
    ZipLayout layout;
    if ((result.error = ZipLayout::Read(source, layout)) != 0) return result;
    // The split form keeps 32-bit offsets and counts.
    if (layout.zip64) {
        result.error = ZipErrZip64;
        return result;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        result.error = ZipErrOpen;
        return result;
    }
    const qint64 limit = std::max(maxVolumeSize, kSmallestPart);
    // Entries in the order their data lies in the archive.
    std::vector<size_t> order(layout.records.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return layout.records[a].localAt < layout.records[b].localAt; });

    PartWriter parts(target, limit, progress);
    if (!parts.Begin()) {
        result.error = ZipErrWrite;
        return result;
    }
    const bool split = qint64(layout.fileSize - layout.dataStart) > limit;
    std::vector<std::pair<int, qint64>> placed(layout.records.size());
    bool ok = !split || parts.Whole(QByteArray("PK\x07\x08", 4));
    for (size_t k = 0; ok && k < order.size(); ++k) {
        const size_t i = order[k];
        const ZipLayout::Record& r = layout.records[i];
        const uint64_t end = k + 1 < order.size() ? layout.records[order[k + 1]].localAt : layout.directoryAt;
        ok = in.seek(qint64(r.localAt));
        const QByteArray head = ok ? in.read(30) : QByteArray();
        ok = ok && head.size() == 30;
        if (!ok) break;
        const qint64 headSize = 30 + Get16(head.constData() + 26) + Get16(head.constData() + 28);
        const QByteArray header = head + in.read(headSize - 30);
        // The local header is never cut.
        ok = parts.Fit(header.size());
        placed[i] = {parts.Disk(), parts.Here()};
        ok = ok && parts.Whole(header);
        // The data and anything that follows it up to the next entry (a data descriptor).
        for (uint64_t at = r.localAt + uint64_t(headSize); ok && at < end;) {
            const QByteArray chunk = in.read(qint64(std::min<uint64_t>(end - at, 1 << 20)));
            if (chunk.isEmpty()) ok = false;
            ok = ok && parts.Flowing(chunk.constData(), chunk.size());
            at += uint64_t(chunk.size());
        }
    }
    // The central directory: records are never cut either.
    int directoryDisk = -1;
    qint64 directoryAt = 0, directorySize = 0;
    int onLastDisk = 0;
    for (size_t i = 0; ok && i < layout.records.size(); ++i) {
        QByteArray record = layout.records[i].bytes;
        if (split) Put16(record, 34, uint16_t(placed[i].first));
        Put32(record, 42, uint32_t(placed[i].second));
        const int diskBefore = parts.Disk();
        ok = parts.Whole(record);
        if (parts.Disk() != diskBefore) onLastDisk = 0;
        if (directoryDisk < 0) {
            directoryDisk = parts.Disk();
            directoryAt = parts.Here() - record.size();
        }
        ++onLastDisk;
        directorySize += record.size();
    }
    if (directoryDisk < 0) {
        directoryDisk = parts.Disk();
        directoryAt = parts.Here();
    }
    if (ok) {
        const int diskBefore = parts.Disk();
        const auto n = uint16_t(layout.records.size());
        QByteArray endRecord = EndRecord(0, 0, 0, n, uint32_t(directorySize), uint32_t(directoryAt), layout.comment);
        ok = parts.Fit(endRecord.size());
        const int endDisk = parts.Disk();
        if (endDisk != diskBefore) onLastDisk = 0;
        Put16(endRecord, 4, uint16_t(endDisk));
        Put16(endRecord, 6, uint16_t(directoryDisk));
        Put16(endRecord, 8, uint16_t(onLastDisk));
        ok = ok && parts.Whole(endRecord);
    }
    if (!ok || !parts.Commit(result.parts)) {
        result.error = parts.Cancelled() ? ZipErrCancelled : ZipErrWrite;
        result.parts.clear();
    }
    return result;
}

}  // namespace pellora
