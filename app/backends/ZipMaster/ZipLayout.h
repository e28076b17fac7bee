#pragma once
// The parts of a ZIP archive that moving it needs: where its entries begin, its central
// directory records and the end record. Used to put a stub in front of a ZIP, take it away
// again and write the split form.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace pellora {

struct ZipLayout {
    struct Record {
        QByteArray bytes;      // the whole central directory record
        uint64_t localAt = 0;  // absolute position of its local header in the file
    };
    uint64_t fileSize = 0;
    uint64_t dataStart = 0;    // first local header (the end of any stub in front)
    uint64_t directoryAt = 0;  // absolute position of the central directory
    uint64_t directorySize = 0;
    QByteArray comment;
    std::vector<Record> records;

    // Error numbers of the ZIP component: 0 read, else ZipErrOpen, ZipErrNotZip, ZipErrZip64,
    // ZipErrMultiDisk.
    static int Read(const QString& path, ZipLayout& layout);
};

void Put16(QByteArray& b, int at, uint16_t v);
void Put32(QByteArray& b, int at, uint32_t v);
uint16_t Get16(const char* p);
uint32_t Get32(const char* p);

// The end record for `entries` records of `directorySize` bytes at `directoryAt`.
QByteArray EndRecord(uint16_t thisDisk, uint16_t directoryDisk, uint16_t entriesHere, uint16_t entries,
                     uint32_t directorySize, uint32_t directoryAt, const QByteArray& comment);

}  // namespace pellora
