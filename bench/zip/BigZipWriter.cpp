/*
 * Writes a stored ZIP of tiny text entries directly through stdio, so even a very large entry
 * count is only sequential writes. For each entry a local header and its data go straight to the
 * file, while the matching central directory record is appended to an in-memory string together
 * with the running offset of that local header. Once every entry is written, the whole central
 * directory follows, then a ZIP64 end record, its locator and the classic end record. In the
 * classic end record, counts and sizes saturate to their all-ones maxima when they overflow 16 or
 * 32 bits.
 */
#include "BigZipWriter.h"

#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include <QFile>

namespace zipbench {
namespace {

// Little-endian, as every ZIP field is: v = 0x1234 appends 0x34 and then 0x12.
void Put16(std::string& s, unsigned v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}
void Put64(std::string& s, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) s += char((v >> (8 * i)) & 0xFF);
}

}  // namespace

bool WriteManyEntryZip(const QString& path, int folders, int perFolder) {
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out) return false;
    // A 1 MiB fully buffered stream turns the many small header writes into large disk writes; the
    // vector must outlive the FILE, and it does because fclose runs before return.
    std::vector<char> buffer(1 << 20);
    std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
    // A fixed DOS time and date, packed into the 16-bit DOS fields and shared by every entry, so
    // the output is identical on each run.
    const std::uint32_t dosTime = (12u << 11) | (30u << 5), dosDate = ((2024u - 1980u) << 9) | (6u << 5) | 15u;
    std::string central;
    std::uint64_t offset = 0;
    std::uint64_t count = 0;
    std::string local;
    for (int d = 0; d < folders; ++d) {
        for (int f = 0; f < perFolder; ++f) {
            char name[64];
            // The name is at most 27 characters for the widths used, such as
            // "folder00003/file0003000.txt", which fits in the 64-byte buffer.
            const int nameLength = std::snprintf(name, sizeof name, "folder%05d/file%07d.txt", d, d * perFolder + f);
            char data[32];
            const int dataLength = std::snprintf(data, sizeof data, "entry %d\n", d * perFolder + f);
            const auto crc = static_cast<std::uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(dataLength)));
            local.clear();
            // Local file header: version 10, no flags, method 0 (stored), so the compressed and
            // uncompressed sizes are both dataLength.
            Put32(local, 0x04034b50);
            Put16(local, 10);
            Put16(local, 0);
            Put16(local, 0);
            Put16(local, dosTime);
            Put16(local, dosDate);
            Put32(local, crc);
            Put32(local, static_cast<std::uint32_t>(dataLength));
            Put32(local, static_cast<std::uint32_t>(dataLength));
            Put16(local, static_cast<unsigned>(nameLength));
            Put16(local, 0);
            local.append(name, static_cast<std::size_t>(nameLength));
            local.append(data, static_cast<std::size_t>(dataLength));
            // Only the local part is written now; its size later advances offset to where the next
            // local header starts.
            std::fwrite(local.data(), 1, local.size(), out);

            Put32(central, 0x02014b50);
            // Made-by puts the Unix host in the high byte, so the high 16 bits of the external
            // attributes written below are read as a Unix mode (a regular file with mode 0644).
            Put16(central, (3u << 8) | 30u);
            Put16(central, 10);
            Put16(central, 0);
            Put16(central, 0);
            Put16(central, dosTime);
            Put16(central, dosDate);
            Put32(central, crc);
            Put32(central, static_cast<std::uint32_t>(dataLength));
            Put32(central, static_cast<std::uint32_t>(dataLength));
            Put16(central, static_cast<unsigned>(nameLength));
            Put16(central, 0);
            Put16(central, 0);
            Put16(central, 0);
            Put16(central, 0);
            Put32(central, 0100644u << 16);
            Put32(central, static_cast<std::uint32_t>(offset));
            central.append(name, static_cast<std::size_t>(nameLength));
            offset += local.size();
            ++count;
        }
    }
    // The central directory starts right after the last local entry, and the ZIP64 end record
    // starts right after the directory.
    const std::uint64_t cdOffset = offset;
    std::fwrite(central.data(), 1, central.size(), out);
    std::string tail;
    const std::uint64_t zip64Offset = cdOffset + central.size();
    Put32(tail, 0x06064b50);
    // This is the ZIP64 record's size counted after this field, which is 44 bytes for a record
    // with no extensible data.
    Put64(tail, 44);
    Put16(tail, 45);
    Put16(tail, 45);
    Put32(tail, 0);
    Put32(tail, 0);
    Put64(tail, count);
    Put64(tail, count);
    Put64(tail, central.size());
    Put64(tail, cdOffset);
    Put32(tail, 0x07064b50);
    Put32(tail, 0);
    Put64(tail, zip64Offset);
    Put32(tail, 1);
    Put32(tail, 0x06054b50);
    Put16(tail, 0);
    Put16(tail, 0);
    // With 1000 folders of 1000 entries, count is 1,000,000 > 0xFFFF, so 0xFFFF is written and
    // readers take the real count from the ZIP64 record.
    Put16(tail, count > 0xFFFF ? 0xFFFF : static_cast<unsigned>(count));
    Put16(tail, count > 0xFFFF ? 0xFFFF : static_cast<unsigned>(count));
    Put32(tail, central.size() >= 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(central.size()));
    Put32(tail, cdOffset >= 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(cdOffset));
    Put16(tail, 0);
    std::fwrite(tail.data(), 1, tail.size(), out);
    // Success depends only on fclose, which flushes the buffered tail.
    return std::fclose(out) == 0;
}

}  // namespace zipbench
