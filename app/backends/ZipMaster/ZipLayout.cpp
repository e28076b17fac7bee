/*
 * Reads the end records and central directory of a ZIP archive into a ZipLayout, and builds new
 * end records and relocated directory records. ReadEndRecords finds the classic end record,
 * follows a ZIP64 locator to the ZIP64 end record when one is present, and checks the directory's
 * bounds. ReadEnd stops there. Read also parses every directory record, resolving ZIP64 values
 * through TakeZip64Fields, and checks each local header's signature. shift carries the bytes that
 * lie in front of what the stored offsets count from. DirectoryEnd and MovedRecord go the other
 * way, producing bytes from offsets.
 */
#include "ZipLayout.h"

#include <QFile>
#include <algorithm>
#include <limits>

#include "ZipMaster.h"

namespace pellora {

namespace {

constexpr uint32_t kWide32 = 0xFFFFFFFF;  // "the value is in the ZIP64 field"
// The 16-bit counterpart of kWide32, used for the entry count and disk numbers.
constexpr uint16_t kWide16 = 0xFFFF;
// Fixed part of a central directory record; the name, extra field and comment follow it in that
// order.
constexpr int kRecordSize = 46;
constexpr int kLocatorSize = 20;
constexpr int kZip64RecordSize = 56;  // without extensible data
// Written as both "made by" and "needed" version in ZIP64 end records; MovedRecord raises a
// record's needed version to at least this.
constexpr uint16_t kZip64Version = 45;

// The ZIP64 end record named by the locator at `locatorAt`: right before the locator, or where
// the locator says (counted from the file's start). -1 when neither holds one.
qint64 FindZip64Record(QFile& f, qint64 locatorAt, const QByteArray& locator, QByteArray& record) {
    const uint64_t named = Get64(locator.constData() + 8);
    // The first candidate assumes the record has no extensible data and so sits right before the
    // locator. The second is the locator's own offset, used only when it lies before the locator;
    // otherwise -1 makes the loop skip it.
    const qint64 candidates[2] = {locatorAt - kZip64RecordSize,
                                  named < uint64_t(locatorAt) ? qint64(named) : qint64(-1)};
    for (qint64 at : candidates) {
        // Skips a candidate that leaves less than a whole record before the locator.
        if (at < 0 || locatorAt - at < kZip64RecordSize || !f.seek(at)) continue;
        record = f.read(kZip64RecordSize);
        if (record.size() != kZip64RecordSize || !record.startsWith(QByteArray("PK\x06\x06", 4))) continue;
        // The record (with any extensible data) ends where the locator begins.
        if (Get64(record.constData() + 4) != uint64_t(locatorAt - at - 12)) continue;
        // For example, with the locator at 1000 and the record at 944, the size field must read
        // 1000 - 944 - 12 = 44, which is exactly what DirectoryEnd writes.
        return at;
    }
    return -1;
}

// Takes the values of the fields marked wide from the record's ZIP64 field (order: size, packed
// size, offset, disk); notes where the offset is. False when a marked value is missing.
bool TakeZip64Fields(const char* h, ZipLayout::Record& r, uint64_t& local, uint64_t& disk) {
    // The sizes are tested in the record itself, while local and disk arrive already read from
    // their 32-bit and 16-bit fields. All four are therefore checked against their marker in the
    // same way.
    const bool wideSize = Get32(h + 24) == kWide32, widePacked = Get32(h + 20) == kWide32;
    const bool wideLocal = local == kWide32, wideDisk = disk == kWide16;
    // No marker means nothing needs the ZIP64 field, even if the record carries one.
    if (!wideSize && !widePacked && !wideLocal && !wideDisk) return true;
    const int nameLen = Get16(h + 28), extraLen = Get16(h + 30);
    const char* x = h + kRecordSize + nameLen;
    for (int k = 0; k + 4 <= extraLen;) {
        const int id = Get16(x + k), len = Get16(x + k + 2);
        // A block that claims more bytes than the extra field has left fails the record.
        if (len > extraLen - k - 4) return false;
        if (id == 0x0001) {
            int at = k + 4;
            const int end = at + len;
            // The field holds values only for marked fields, in a fixed order. So an unmarked size
            // takes no room. For example, with only the packed size and the offset marked, the
            // offset sits at k + 4 + 8.
            if (wideSize) at += 8;
            if (widePacked) at += 8;
            if (wideLocal) {
                if (at + 8 > end) return false;
                local = Get64(x + at);
                // Stored relative to the start of the record bytes so that MovedRecord can
                // overwrite the offset in place.
                r.wideLocalAt = kRecordSize + nameLen + at;
                at += 8;
            }
            if (wideDisk) {
                if (at + 4 > end) return false;
                disk = Get32(x + at);
                at += 4;
            }
            return at <= end;
        }
        k += 4 + len;
    }
    // Marked fields with no 0x0001 block cannot be resolved.
    return false;
}

}  // namespace

// Little-endian writers into an array the caller has already sized to hold at + width bytes.
void Put16(QByteArray& b, int at, uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
void Put32(QByteArray& b, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}
void Put64(QByteArray& b, int at, uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}
// Little-endian readers. Each byte goes through uint8_t so that a negative char does not
// sign-extend into the higher bits.
uint16_t Get16(const char* p) { return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8); }
uint32_t Get32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}
uint64_t Get64(const char* p) { return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32; }

QByteArray EndRecord(uint16_t thisDisk, uint16_t directoryDisk, uint16_t entriesHere, uint16_t entries,
                     uint32_t directorySize, uint32_t directoryAt, const QByteArray& comment) {
    QByteArray e(22, '\0');
    e.replace(0, 4, QByteArray("PK\x05\x06", 4));
    Put16(e, 4, thisDisk);
    Put16(e, 6, directoryDisk);
    Put16(e, 8, entriesHere);
    Put16(e, 10, entries);
    Put32(e, 12, directorySize);
    Put32(e, 16, directoryAt);
    Put16(e, 20, uint16_t(comment.size()));
    return e + comment;
}

QByteArray DirectoryEnd(uint64_t entries, uint64_t directorySize, uint64_t directoryAt, const QByteArray& comment,
                        bool zip64) {
    // Uses >= because a value equal to a marker would be read back as "look in ZIP64", so it has
    // to go wide as well.
    const bool wide = zip64 || entries >= kWide16 || directorySize >= kWide32 || directoryAt >= kWide32;
    QByteArray out;
    if (wide) {
        QByteArray record(kZip64RecordSize, '\0');
        record.replace(0, 4, QByteArray("PK\x06\x06", 4));
        // The size counts the bytes after the signature and this field: 56 - 12 = 44, as
        // FindZip64Record expects.
        Put64(record, 4, kZip64RecordSize - 12);
        Put16(record, 12, kZip64Version);
        Put16(record, 14, kZip64Version);
        Put64(record, 24, entries);
        Put64(record, 32, entries);
        Put64(record, 40, directorySize);
        Put64(record, 48, directoryAt);
        QByteArray locator(kLocatorSize, '\0');
        locator.replace(0, 4, QByteArray("PK\x06\x07", 4));
        // The ZIP64 record is emitted right after the directory, so its position is directoryAt +
        // directorySize.
        Put64(locator, 8, directoryAt + directorySize);
        Put32(locator, 16, 1);
        out = record + locator;
    }
    // The classic record gets values clamped to the markers, which sends readers to the ZIP64
    // record. For example, 70000 entries are written as 0xFFFF.
    const auto n = uint16_t(std::min<uint64_t>(entries, kWide16));
    return out + EndRecord(0, 0, n, n, uint32_t(std::min<uint64_t>(directorySize, kWide32)),
                           uint32_t(std::min<uint64_t>(directoryAt, kWide32)), comment);
}

QByteArray MovedRecord(const ZipLayout::Record& r, uint64_t localAt) {
    QByteArray record = r.bytes;
    // An offset that already lives in the ZIP64 field is overwritten there, and the record keeps
    // its length.
    if (r.wideLocalAt >= 0) {
        Put64(record, r.wideLocalAt, localAt);
        return record;
    }
    // An offset that fits 32 bits replaces the offset field of the fixed part.
    if (localAt < kWide32) {
        Put32(record, 42, uint32_t(localAt));
        return record;
    }
    // The offset moves into the ZIP64 field, after the sizes it holds for marked fields and
    // before a marked disk number; the field is written anew after the other extra fields.
    const char* h = record.constData();
    const int nameLen = Get16(h + 28), extraLen = Get16(h + 30), commentLen = Get16(h + 32);
    const QByteArray extra = record.mid(kRecordSize + nameLen, extraLen);
    QByteArray old, others;
    for (int k = 0; k + 4 <= extra.size();) {
        const int id = Get16(extra.constData() + k), len = Get16(extra.constData() + k + 2);
        // An empty array signals failure, here for an extra block that runs past the field.
        if (len > extra.size() - k - 4) return {};
        if (id == 0x0001)
            old = extra.mid(k + 4, len);
        else
            others += extra.mid(k, 4 + len);
        k += 4 + len;
    }
    // The number of size bytes that precede the offset: 16 when both sizes are marked, so the new
    // offset goes at position 16 of the values.
    const int sizes = 8 * (int(Get32(h + 24) == kWide32) + int(Get32(h + 20) == kWide32));
    const int disk = Get16(h + 34) == kWide16 ? 4 : 0;
    // The old ZIP64 field must hold every value its markers promise.
    if (old.size() < sizes + disk) return {};
    QByteArray wide(8, '\0');
    Put64(wide, 0, localAt);
    const QByteArray values = old.left(sizes) + wide + old.mid(sizes, disk);
    QByteArray field(4, '\0');
    Put16(field, 0, 0x0001);
    Put16(field, 2, uint16_t(values.size()));
    const QByteArray newExtra = others + field + values;
    // The extra length must fit its 16-bit field.
    if (newExtra.size() > 0xFFFF) return {};
    QByteArray moved = record.left(kRecordSize) + record.mid(kRecordSize, nameLen) + newExtra +
                       record.mid(kRecordSize + nameLen + extraLen, commentLen);
    Put16(moved, 6, std::max<uint16_t>(Get16(h + 6), kZip64Version));
    Put16(moved, 30, uint16_t(newExtra.size()));
    // The marker tells readers to take the offset from the ZIP64 field just written.
    Put32(moved, 42, kWide32);
    return moved;
}

namespace {

// The end records of the archive open in `f`: everything of `layout` but its records.
int ReadEndRecords(QFile& f, ZipLayout& layout) {
    layout.fileSize = uint64_t(f.size());
    // The end record is 22 bytes plus a comment of at most 65535 bytes, so only this tail can hold
    // it.
    const qint64 tail = std::min<qint64>(f.size(), 22 + 65535);
    if (tail < 22 || !f.seek(f.size() - tail)) return ZipErrNotZip;
    const QByteArray end = f.read(tail);
    if (end.size() != tail) return ZipErrOpen;
    int at = -1;
    // Scans backward, so the last signature whose stated comment fits inside the file wins.
    for (int i = int(end.size()) - 22; i >= 0; --i)
        if (end.at(i) == 'P' && end.mid(i, 4) == QByteArray("PK\x05\x06", 4) &&
            i + 22 + Get16(end.constData() + i + 20) <= end.size()) {
            at = i;
            break;
        }
    if (at < 0) return ZipErrNotZip;
    const char* e = end.constData() + at;
    const uint64_t endAt = uint64_t(f.size() - tail + at);
    uint64_t disk = Get16(e + 4), directoryDisk = Get16(e + 6), here = Get16(e + 8), entries = Get16(e + 10);
    uint64_t size = Get32(e + 12), offset = Get32(e + 16);
    uint64_t directoryEnd = endAt;
    // A ZIP64 locator, when present, sits directly before the classic end record.
    if (endAt >= uint64_t(kLocatorSize) && f.seek(qint64(endAt) - kLocatorSize)) {
        const QByteArray locator = f.read(kLocatorSize);
        if (locator.size() == kLocatorSize && locator.startsWith(QByteArray("PK\x06\x07", 4))) {
            // A ZIP64 archive: its ZIP64 end record has the true values.
            layout.zip64 = true;
            // The locator's disk of the ZIP64 record must be 0, and the total number of disks at
            // most 1.
            if (Get32(locator.constData() + 4) != 0 || Get32(locator.constData() + 16) > 1) return ZipErrMultiDisk;
            QByteArray record;
            const qint64 recordAt = FindZip64Record(f, qint64(endAt) - kLocatorSize, locator, record);
            if (recordAt < 0) return ZipErrZip64;
            const char* z = record.constData();
            disk = Get32(z + 16);
            directoryDisk = Get32(z + 20);
            here = Get64(z + 24);
            entries = Get64(z + 32);
            size = Get64(z + 40);
            offset = Get64(z + 48);
            // The directory is taken to end where the ZIP64 record starts.
            directoryEnd = uint64_t(recordAt);
        }
    }
    // Marker values without a locator cannot be resolved.
    if (!layout.zip64 && (entries == kWide16 || size == kWide32 || offset == kWide32)) return ZipErrZip64;
    if (disk != 0 || directoryDisk != 0 || here != entries) return ZipErrMultiDisk;
    // The directory must fit before its end, and the stated offset cannot exceed where the
    // directory actually starts.
    if (size > directoryEnd || directoryEnd - size < offset) return ZipErrNotZip;
    // Each record needs at least 46 bytes.
    if (entries > size / kRecordSize) return ZipErrNotZip;  // more records than fit
    // The directory is placed by where it ends, not by its stated offset. For example, with an end
    // of 5000, a size of 1000 and a stated offset of 3000, directoryAt is 4000 and shift is 1000.
    layout.directoryAt = directoryEnd - size;
    layout.directorySize = size;
    layout.comment = end.mid(at + 22, Get16(e + 20));
    layout.entries = entries;
    layout.shift = layout.directoryAt - offset;
    return 0;
}

}  // namespace

// Resets layout and reads only the end records, leaving records empty.
int ZipLayout::ReadEnd(const QString& path, ZipLayout& layout) {
    layout = ZipLayout();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return ZipErrOpen;
    return ReadEndRecords(f, layout);
}

int ZipLayout::Read(const QString& path, ZipLayout& layout) {
    layout = ZipLayout();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return ZipErrOpen;
    if (const int error = ReadEndRecords(f, layout)) return error;
    const uint64_t delta = layout.shift;  // bytes in front of what the offsets count from
    const uint64_t entries = layout.entries, size = layout.directorySize;
    if (!f.seek(qint64(layout.directoryAt))) return ZipErrOpen;
    const QByteArray dir = f.read(qint64(size));
    if (dir.size() != qint64(size)) return ZipErrOpen;
    qsizetype p = 0;
    layout.dataStart = layout.directoryAt;
    layout.records.reserve(size_t(entries));
    for (uint64_t i = 0; i < entries; ++i) {
        // Every record must start inside the directory with its own signature.
        if (p + kRecordSize > dir.size() || dir.mid(p, 4) != QByteArray("PK\x01\x02", 4)) return ZipErrNotZip;
        const char* h = dir.constData() + p;
        const qsizetype length = kRecordSize + Get16(h + 28) + Get16(h + 30) + Get16(h + 32);
        if (p + length > dir.size()) return ZipErrNotZip;
        // wideLocalAt changes only when TakeZip64Fields reads the offset from the ZIP64 field;
        // localAt is set below, once shifted.
        Record r{dir.mid(p, length), 0, -1};
        uint64_t local = Get32(h + 42), entryDisk = Get16(h + 34);
        if (!TakeZip64Fields(r.bytes.constData(), r, local, entryDisk)) return ZipErrZip64;
        // A single record using ZIP64 values marks the whole layout as ZIP64, even without ZIP64
        // end records.
        if (r.wideLocalAt >= 0 || Get32(h + 20) == kWide32 || Get32(h + 24) == kWide32) layout.zip64 = true;
        if (entryDisk != 0) return ZipErrMultiDisk;
        // The offset, still unshifted, must point before the directory.
        if (local >= layout.directoryAt - delta) return ZipErrNotZip;
        r.localAt = local + delta;
        // dataStart ends as the lowest local header position, or directoryAt when there are no
        // records.
        layout.dataStart = std::min(layout.dataStart, r.localAt);
        layout.records.push_back(std::move(r));
        p += length;
    }
    // Every local header must be where the directory says.
    for (const Record& r : layout.records)
        if (!f.seek(qint64(r.localAt)) || f.read(4) != QByteArray("PK\x03\x04", 4)) return ZipErrNotZip;
    return 0;
}

}  // namespace pellora
