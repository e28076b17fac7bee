#include "ZipLayout.h"

#include <QFile>
#include <algorithm>

#include "ZipMaster.h"

namespace pellora {

void Put16(QByteArray& b, int at, uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
void Put32(QByteArray& b, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}
uint16_t Get16(const char* p) { return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8); }
uint32_t Get32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}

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

int ZipLayout::Read(const QString& path, ZipLayout& layout) {
    layout = ZipLayout();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return ZipErrOpen;
    layout.fileSize = uint64_t(f.size());
    const qint64 tail = std::min<qint64>(f.size(), 22 + 65535);
    if (tail < 22 || !f.seek(f.size() - tail)) return ZipErrNotZip;
    const QByteArray end = f.read(tail);
    if (end.size() != tail) return ZipErrOpen;
    int at = -1;
    for (int i = int(end.size()) - 22; i >= 0; --i)
        if (end.at(i) == 'P' && end.mid(i, 4) == QByteArray("PK\x05\x06", 4) &&
            i + 22 + Get16(end.constData() + i + 20) <= end.size()) {
            at = i;
            break;
        }
    if (at < 0) return ZipErrNotZip;
    const char* e = end.constData() + at;
    const uint64_t endAt = uint64_t(f.size() - tail + at);
    if (Get16(e + 4) != 0 || Get16(e + 6) != 0) return ZipErrMultiDisk;
    const uint16_t entries = Get16(e + 10);
    const uint32_t size = Get32(e + 12), offset = Get32(e + 16);
    if (entries == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF) return ZipErrZip64;
    if (endAt >= 20 && f.seek(qint64(endAt - 20)) && f.read(4) == QByteArray("PK\x06\x07", 4)) return ZipErrZip64;
    if (size > endAt || endAt - size < offset) return ZipErrNotZip;
    layout.directoryAt = endAt - size;
    layout.directorySize = size;
    layout.comment = end.mid(at + 22, Get16(e + 20));
    const uint64_t delta = layout.directoryAt - offset;  // bytes in front of what the offsets count from
    if (!f.seek(qint64(layout.directoryAt))) return ZipErrOpen;
    const QByteArray dir = f.read(qint64(size));
    if (dir.size() != qint64(size)) return ZipErrOpen;
    int p = 0;
    layout.dataStart = layout.directoryAt;
    for (unsigned i = 0; i < entries; ++i) {
        if (p + 46 > dir.size() || dir.mid(p, 4) != QByteArray("PK\x01\x02", 4)) return ZipErrNotZip;
        const char* h = dir.constData() + p;
        const int length = 46 + Get16(h + 28) + Get16(h + 30) + Get16(h + 32);
        if (p + length > dir.size()) return ZipErrNotZip;
        const uint32_t local = Get32(h + 42);
        if (local == 0xFFFFFFFF || Get32(h + 20) == 0xFFFFFFFF || Get32(h + 24) == 0xFFFFFFFF) return ZipErrZip64;
        if (Get16(h + 34) != 0) return ZipErrMultiDisk;
        Record r{dir.mid(p, length), local + delta};
        if (r.localAt >= layout.directoryAt) return ZipErrNotZip;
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
