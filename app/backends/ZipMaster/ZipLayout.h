#pragma once
// The parts of a ZIP archive that moving it needs: where its entries begin, its central
// directory records and the end record. Used to put a stub in front of a ZIP, take it away
// again and write the split form. ZIP64 archives (more than 65,534 entries, offsets or sizes
// beyond 4 GiB) are read; the split form does not take them.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace pellora {

struct ZipLayout {
    struct Record {
        QByteArray bytes;      // the whole central directory record
        uint64_t localAt = 0;  // absolute position of its local header in the file
        int wideLocalAt = -1;  // where in `bytes` the ZIP64 field holds the offset; -1: at 42
    };
    uint64_t fileSize = 0;
    uint64_t dataStart = 0;    // first local header (the end of any stub in front)
    uint64_t directoryAt = 0;  // absolute position of the central directory
    uint64_t directorySize = 0;
    QByteArray comment;
    uint64_t entries = 0;  // as the end records give it
    uint64_t shift = 0;    // bytes in front of what the stored offsets count from
    std::vector<Record> records;
    bool zip64 = false;  // ZIP64 end records or ZIP64 fields

    // Error numbers of the ZIP component: 0 read, else ZipErrOpen, ZipErrNotZip, ZipErrZip64
    // (ZIP64 values that are not there), ZipErrMultiDisk.
    static int Read(const QString& path, ZipLayout& layout);
    // Only the end records: everything but `records` and `dataStart`, without reading the
    // central directory (quick for an archive of a million entries).
    static int ReadEnd(const QString& path, ZipLayout& layout);
};

void Put16(QByteArray& b, int at, uint16_t v);
void Put32(QByteArray& b, int at, uint32_t v);
void Put64(QByteArray& b, int at, uint64_t v);
uint16_t Get16(const char* p);
uint32_t Get32(const char* p);
uint64_t Get64(const char* p);

// The end record for `entries` records of `directorySize` bytes at `directoryAt`.
QByteArray EndRecord(uint16_t thisDisk, uint16_t directoryDisk, uint16_t entriesHere, uint16_t entries,
                     uint32_t directorySize, uint32_t directoryAt, const QByteArray& comment);

// The end of a single-file archive's directory: the ZIP64 end record and its locator when
// `zip64` or a value does not fit the end record (which then holds the "see ZIP64" marks),
// then the end record.
QByteArray DirectoryEnd(uint64_t entries, uint64_t directorySize, uint64_t directoryAt, const QByteArray& comment,
                        bool zip64);

// The record `r` with its local header at `localAt`. An offset that no longer fits 32 bits
// goes into the record's ZIP64 field (added when it has none). Empty when the record cannot
// hold it (its extra fields would grow beyond 65,535 bytes).
QByteArray MovedRecord(const ZipLayout::Record& r, uint64_t localAt);

}  // namespace pellora
