#include "formats/LibTar/TarHeader.h"

#include <algorithm>
#include <cstring>

namespace pellora {

namespace {

constexpr int kRecordSize = 512;
constexpr std::int64_t kLargestOctalSize = 077777777777LL;  // 11 octal digits: 8 GiB - 1

struct TypeFlagRow {
    TFileType type;
    char flag;
};

constexpr TypeFlagRow kTypeFlags[] = {
    {TFileType::ftNormal, '0'},      {TFileType::ftLink, '1'},         {TFileType::ftSymbolicLink, '2'},
    {TFileType::ftCharacter, '3'},   {TFileType::ftBlock, '4'},        {TFileType::ftDirectory, '5'},
    {TFileType::ftFifo, '6'},        {TFileType::ftContiguous, '7'},   {TFileType::ftDumpDir, 'D'},
    {TFileType::ftMultiVolume, 'M'}, {TFileType::ftVolumeHeader, 'V'},
};

void Put(QByteArray& header, int offset, const QByteArray& bytes, int width) {
    std::memcpy(header.data() + offset, bytes.constData(), std::min<qsizetype>(bytes.size(), width));
}

// 6 digit places, a blank and a zero byte (mode, ids, checksum, device numbers).
QByteArray ShortOctalField(std::int64_t value) { return TarOctal(value, 6) + QByteArray(" \0", 2); }

// 11 digit places and a blank (size, time).
QByteArray LongOctalField(std::int64_t value) { return TarOctal(value, 11) + ' '; }

// Sizes beyond 11 octal digits: a leading 0x80 byte, then the value in big-endian binary.
QByteArray Base256Field(std::int64_t value) {
    QByteArray field(12, '\0');
    field[0] = static_cast<char>(0x80);
    for (int i = 11; i >= 4; --i) {
        field[i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
    return field;
}

QByteArray PaxRecord(const QByteArray& key, const QByteArray& value) {
    // The record's length counts its own digits, so settle them by trying.
    const qsizetype body = key.size() + value.size() + 3;  // blank, '=', line feed
    qsizetype length = body + 1;
    while (QByteArray::number(length).size() + body != length) length = QByteArray::number(length).size() + body;
    return QByteArray::number(length) + ' ' + key + '=' + value + '\n';
}

QByteArray PaddedToRecords(QByteArray data) {
    const qsizetype rest = data.size() % kRecordSize;
    if (rest != 0) data.append(QByteArray(kRecordSize - rest, '\0'));
    return data;
}

}  // namespace

char TarTypeFlag(TFileType type) {
    for (const TypeFlagRow& row : kTypeFlags)
        if (row.type == type) return row.flag;
    return '0';
}

QByteArray TarOctal(std::int64_t value, int digits) {
    QByteArray text = QByteArray::number(static_cast<qlonglong>(std::max<std::int64_t>(value, 0)), 8);
    if (text.size() > digits) text = QByteArray(digits, '7');  // the largest value the field holds
    return QByteArray(digits - text.size(), ' ') + text;
}

namespace {

QByteArray BuildHeader(const TTarDirRec& rec, char typeFlag) {
    QByteArray header(kRecordSize, '\0');
    Put(header, 0, rec.Name.toLocal8Bit(), 100);
    Put(header, 100, ShortOctalField((rec.Permissions & 0777) | (rec.Mode & 07000)), 8);
    Put(header, 108, ShortOctalField(rec.UID), 8);
    Put(header, 116, ShortOctalField(rec.GID), 8);
    Put(header, 124, rec.Size > kLargestOctalSize ? Base256Field(rec.Size) : LongOctalField(rec.Size), 12);
    // Times before 1970 are not expected from the file system; they are stored as 0.
    Put(header, 136, LongOctalField(std::max<std::int64_t>(rec.DateTime, 0)), 12);
    Put(header, 148, QByteArray(8, ' '), 8);
    header[156] = typeFlag;
    Put(header, 157, rec.LinkName.toLocal8Bit(), 100);
    Put(header, 257, rec.Magic.toLatin1().leftJustified(8, ' ', true), 8);
    Put(header, 265, rec.UserName.toLocal8Bit(), 32);
    Put(header, 297, rec.GroupName.toLocal8Bit(), 32);
    Put(header, 329, ShortOctalField(rec.MajorDevNo), 8);
    Put(header, 337, ShortOctalField(rec.MinorDevNo), 8);

    unsigned sum = 0;
    for (char c : header) sum += static_cast<unsigned char>(c);
    Put(header, 148, ShortOctalField(sum), 8);
    return header;
}

}  // namespace

QByteArray TarHeaderRecord(const TTarDirRec& rec) { return BuildHeader(rec, TarTypeFlag(rec.FileType)); }

QByteArray TarHeaderRecords(const TTarDirRec& rec) {
    const QByteArray name = rec.Name.toLocal8Bit();
    QByteArray pax;
    if (name.size() > 100) pax += PaxRecord("path", name);
    if (rec.Size > kLargestOctalSize) pax += PaxRecord("size", QByteArray::number(static_cast<qlonglong>(rec.Size)));
    if (pax.isEmpty()) return TarHeaderRecord(rec);

    // A pax extended header carries the full name and size for the entry that follows;
    // readers that know it use those instead of the cut fields.
    TTarDirRec extended = rec;
    const QString baseName = rec.Name.section(QLatin1Char('/'), -1).left(80);
    extended.Name = QStringLiteral("PaxHeader/") + baseName;
    extended.Size = pax.size();
    QByteArray records = BuildHeader(extended, 'x');
    records += PaddedToRecords(pax);
    records += TarHeaderRecord(rec);
    return records;
}

}  // namespace pellora
