/*
 * Reads ARJ archives, including self-extractors and multi-volume sets. FindMainHeader scans the
 * first 256 KiB for a mark whose header reads back valid with type 2. CollectEntries walks every
 * volume's file headers, joining the sections of a split file into one LogicalEntry, and Scan
 * hands each entry to the visitor with an ArjSource. ArjSource reopens each section's volume at
 * the recorded data offset, undoes garbling with the password, decodes stored, method 1-3 or
 * method 4 data into the sink, and checks each section's CRC on its own.
 */
#include "ArjFormat.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "BitInput.h"
#include "Crc.h"
#include "LzhDecoder.h"
#include "ZuvArcApi.h"

namespace zuv {

namespace {

constexpr int kGarbled = 0x01;
constexpr int kVolume = 0x04;   // entry (or archive) continues in the next volume
constexpr int kExtFile = 0x08;  // entry continues from the previous volume
constexpr int kPathSym = 0x10;  // '\' already turned into '/'
constexpr int kTypeDirectory = 3;
constexpr int kTypeVolumeLabel = 4;
// Basic headers larger than this are rejected as damaged.
constexpr unsigned kMaxHeader = 2600;

// Closing through the deleter runs on every return path.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
// The top byte is widened before the shift by 24, since shifting an int-promoted byte of 0x80 or
// more that far would overflow int.
std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One header with its place in a volume.
struct ArjHeader {
    int flags = 0;
    int method = 0;
    int fileType = 0;
    int hostOs = 0;
    std::uint8_t garbleModifier = 0;
    std::uint32_t stamp = 0;
    std::uint32_t packed = 0;
    std::uint32_t size = 0;
    std::uint32_t crc = 0;
    unsigned accessMode = 0;
    std::string name;
    std::string volume;
    // Where the packed data starts, past any extended headers.
    long dataOffset = 0;
};

// End stands for a header of size 0, which closes a volume's header list.
enum class HeaderRead { Ok, End, Error };

// Reads one header (main or file) at the file's position.
HeaderRead ReadHeader(std::FILE* f, ArjHeader& h, std::string& error) {
    std::uint8_t id[4];
    if (std::fread(id, 1, 4, f) != 4) {
        error = "Damaged archive (unexpected end)";
        return HeaderRead::Error;
    }
    if (id[0] != 0x60 || id[1] != 0xEA) {
        error = "Damaged archive (no header mark)";
        return HeaderRead::Error;
    }
    const unsigned size = Le16(id + 2);
    if (size == 0) return HeaderRead::End;
    // The header must be at least 30 bytes, since the fixed fields reach offset 27 and the name
    // starts at offset first, which must be 30 or more.
    if (size > kMaxHeader || size < 30) {
        error = "Damaged header (size)";
        return HeaderRead::Error;
    }
    // The basic header is followed by its 4-byte CRC, which covers only the header bytes.
    std::vector<std::uint8_t> b(size + 4);
    if (std::fread(b.data(), 1, b.size(), f) != b.size()) {
        error = "Damaged header (unexpected end)";
        return HeaderRead::Error;
    }
    if (Crc32(0, b.data(), size) != Le32(b.data() + size)) {
        error = "Header CRC error";
        return HeaderRead::Error;
    }
    const unsigned first = b[0];
    if (first < 30 || first > size) {
        error = "Damaged header";
        return HeaderRead::Error;
    }
    h.hostOs = b[3];
    h.flags = b[4];
    h.method = b[5];
    h.fileType = b[6];
    h.garbleModifier = b[7];
    h.stamp = Le32(b.data() + 8);
    h.packed = Le32(b.data() + 12);
    h.size = Le32(b.data() + 16);
    h.crc = Le32(b.data() + 20);
    h.accessMode = Le16(b.data() + 26);
    // The name runs from offset first to a NUL or to the end of the header.
    size_t p = first;
    while (p < size && b[p] != 0) h.name += static_cast<char>(b[p++]);
    // Extended headers: skipped, each followed by its CRC.
    for (int guard = 0; guard < 64; ++guard) {
        std::uint8_t ext[2];
        if (std::fread(ext, 1, 2, f) != 2) {
            error = "Damaged header (unexpected end)";
            return HeaderRead::Error;
        }
        unsigned extSize = Le16(ext);
        if (extSize == 0) break;
        if (std::fseek(f, static_cast<long>(extSize) + 4, SEEK_CUR) != 0) {
            error = "Damaged extended header";
            return HeaderRead::Error;
        }
    }
    h.dataOffset = std::ftell(f);
    return HeaderRead::Ok;
}

// Finds the main header: at the start, or later in a self-extractor.
long FindMainHeader(std::FILE* f) {
    // Only the first 256 KiB are scanned. Each mark found is checked by a full header read with
    // CRC, so stray mark bytes in a stub are passed over.
    std::vector<std::uint8_t> buf(1 << 18);
    std::fseek(f, 0, SEEK_SET);
    size_t n = std::fread(buf.data(), 1, buf.size(), f);
    for (size_t p = 0; p + 4 < n; ++p) {
        if (buf[p] != 0x60 || buf[p + 1] != 0xEA) continue;
        std::fseek(f, static_cast<long>(p), SEEK_SET);
        ArjHeader h;
        std::string error;
        if (ReadHeader(f, h, error) == HeaderRead::Ok && h.fileType == 2) return static_cast<long>(p);
    }
    return -1;
}

struct Section {
    ArjHeader header;
};

struct LogicalEntry {
    Entry entry;
    std::vector<ArjHeader> sections;
};

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Collects every entry of the set; sections of a split file are joined into one entry.
int CollectEntries(const std::string& path, std::vector<LogicalEntry>& entries, std::string& message) {
    std::string volume = path;
    // Volume names come from ArjVolumeName, whose number wraps at 100.
    for (int index = 0; index < 1000; ++index) {
        FilePtr f(std::fopen(volume.c_str(), "rb"));
        if (!f) {
            // A first volume that cannot be opened is an open error; a later one is a missing
            // volume.
            message = index == 0 ? "Cannot open the archive " + volume : "Missing volume " + volume;
            return index == 0 ? ZUV_ERROR_ARC_FILE_OPEN : ZUV_ERROR_NOT_FIND_ARC_FILE;
        }
        long start = FindMainHeader(f.get());
        if (start < 0) {
            message = "Not an ARJ archive: " + volume;
            return ZUV_ERROR_NOT_ARC_FILE;
        }
        std::fseek(f.get(), start, SEEK_SET);
        ArjHeader main;
        // FindMainHeader already read this header successfully at this offset; here it only moves
        // the file past the header and supplies the flags tested at the end.
        ReadHeader(f.get(), main, message);
        for (;;) {
            ArjHeader h;
            HeaderRead r = ReadHeader(f.get(), h, message);
            if (r == HeaderRead::End) break;
            if (r == HeaderRead::Error) return ZUV_ERROR_HEADER_BROKEN;
            h.volume = volume;
            // Skipping the packed data lands on the next header; volume labels are skipped only
            // after this seek.
            if (std::fseek(f.get(), h.dataOffset + static_cast<long>(h.packed), SEEK_SET) != 0)
                return ZUV_ERROR_HEADER_BROKEN;
            if (h.fileType == kTypeVolumeLabel) continue;
            // A continuation joins the previous entry only when that entry's last section has the
            // same stored name. Sizes add up while the CRC stays the first section's, since each
            // section is checked against its own header.
            if ((h.flags & kExtFile) && !entries.empty() && entries.back().sections.back().name == h.name) {
                LogicalEntry& last = entries.back();
                last.entry.size += h.size;
                last.entry.packed += h.packed;
                last.sections.push_back(h);
                continue;
            }
            LogicalEntry le;
            Entry& e = le.entry;
            std::string name = h.name;
            if (!(h.flags & kPathSym))
                for (char& c : name)
                    if (c == '\\') c = '/';
            e.name = name;
            e.size = h.size;
            e.packed = h.packed;
            e.crc = h.crc;
            const bool unixHost = h.hostOs == 2 || h.hostOs == 8;
            // ARJ made on Unix (and NeXT) keeps the time as seconds since 1970, others as DOS.
            if (unixHost) {
                e.mtime = static_cast<std::int64_t>(h.stamp);
                // The other time form is derived, so both fields are filled either way.
                e.dosDateTime = UnixToDos(e.mtime);
            } else {
                e.dosDateTime = h.stamp;
                e.mtime = DosToUnix(h.stamp);
            }
            e.isDir = h.fileType == kTypeDirectory;
            e.encrypted = (h.flags & kGarbled) != 0;
            e.method = "Method" + std::to_string(h.method);  // fits the 8-byte method field
            e.osType = static_cast<std::uint32_t>(h.hostOs);
            if (unixHost) {
                // On Unix hosts the mode keeps the permission bits, a type of 0120000 marks a
                // symbolic link, and 'r' appears when the owner-write bit is clear, so 0444 gives
                // r--a.
                e.mode = h.accessMode & 0777;
                e.isLink = (h.accessMode & 0170000) == 0120000;
                e.attribute = std::string(e.mode & 0200 ? "-" : "r") + "--a";
            } else {
                // DOS attribute bits 0x01, 0x02, 0x04 and 0x20 give r, h, s and a, so 0x21 gives
                // r--a and mode 0444.
                e.mode = (h.accessMode & 0x01) ? 0444 : 0644;
                e.attribute = std::string(h.accessMode & 0x01 ? "r" : "-") + (h.accessMode & 0x02 ? "h" : "-") +
                              (h.accessMode & 0x04 ? "s" : "-") + (h.accessMode & 0x20 ? "a" : "-");
            }
            le.sections.push_back(h);
            entries.push_back(le);
        }
        // The set goes on while the volume says so and the next volume is there.
        if (!(main.flags & kVolume)) break;
        std::string next = ArjVolumeName(path, index + 1);
        if (!FileExists(next)) {
            // The set ends quietly when no next volume exists, unless the last section says it
            // continues.
            if (!entries.empty() && (entries.back().sections.back().flags & kVolume)) {
                message = "Missing volume " + next;
                return ZUV_ERROR_NOT_FIND_ARC_FILE;
            }
            break;
        }
        volume = next;
    }
    return 0;
}

// Holds references to the entry and the options, which Scan keeps alive while the visitor runs.
class ArjSource : public Source {
public:
    ArjSource(const LogicalEntry& e, const Options& o) : fEntry(e), fOptions(o) {}

    // Sections are decoded in order into the same sink, and the first failure stops the read.
    int Read(const DataSink& sink, std::string& message) override {
        for (const ArjHeader& h : fEntry.sections) {
            int rc = ReadSection(h, sink, message);
            if (rc != 0) return rc;
        }
        return 0;
    }

private:
    int ReadSection(const ArjHeader& h, const DataSink& sink, std::string& message) {
        if (h.fileType == kTypeDirectory) return 0;
        FilePtr f(std::fopen(h.volume.c_str(), "rb"));
        if (!f) {
            message = "Cannot open the volume " + h.volume;
            return ZUV_ERROR_ARC_FILE_OPEN;
        }
        std::fseek(f.get(), h.dataOffset, SEEK_SET);
        std::function<void(std::uint8_t*, std::size_t)> ungarble;
        if (h.flags & kGarbled) {
            if (fOptions.password.empty()) {
                message = "The entry is protected by a password";
                return ZUV_ERROR_PASSWORD_FILE;
            }
            // The key position lives in a shared counter so it carries across reads of one
            // section, and each section starts a new counter at 0. Key bytes are password bytes
            // plus the modifier, cycling, so with a 3-byte password they repeat every 3 bytes.
            auto index = std::make_shared<size_t>(0);
            const std::string password = fOptions.password;
            const std::uint8_t modifier = h.garbleModifier;
            ungarble = [index, password, modifier](std::uint8_t* p, std::size_t n) {
                for (std::size_t i = 0; i < n; ++i) {
                    p[i] ^= static_cast<std::uint8_t>(password[*index] + modifier);
                    if (++*index == password.size()) *index = 0;
                }
            };
        }
        std::uint32_t crc = 0;
        bool sinkStopped = false;
        // Wraps the sink to compute the section CRC and to note a refusal, so a write failure is
        // reported as such instead of as broken data.
        DataSink checked = [&](const std::uint8_t* p, std::size_t n) {
            crc = Crc32(crc, p, n);
            if (!sink(p, n)) {
                sinkStopped = true;
                return false;
            }
            return true;
        };
        bool ok = true;
        if (h.method == 0) {
            // Stored data reads exactly size bytes, and packed must cover them.
            if (h.packed < h.size) {
                message = "Damaged data (stored entry too short)";
                return ZUV_ERROR_BROKEN_DATA;
            }
            ByteReader reader = LimitedFileReader(f.get(), h.size, ungarble);
            std::vector<std::uint8_t> buf(1 << 16);
            std::uint64_t left = h.size;
            while (left > 0 && ok) {
                std::size_t got = reader(buf.data(), buf.size());
                if (got == 0) {
                    message = "Damaged data (unexpected end)";
                    return ZUV_ERROR_BROKEN_DATA;
                }
                ok = checked(buf.data(), got);
                left -= got;
            }
        } else if (h.method >= 1 && h.method <= 4) {
            // Methods 1 to 3 share the LZH decoder with ARJ settings, and the reader stops after
            // packed bytes.
            BitInput in(LimitedFileReader(f.get(), h.packed, ungarble));
            ok = h.method == 4 ? ArjMethod4Decode(in, h.size, checked, message)
                               : LzhDecode(kArj, in, h.size, checked, message);
        } else {
            message = "Unsupported method " + std::to_string(h.method);
            return ZUV_ERROR_METHOD;
        }
        if (!ok) {
            if (sinkStopped) {
                message = "Cannot write the file";
                return ZUV_ERROR_CANNOT_WRITE;
            }
            // Garbled data that fails to decode is reported with the password as a likely cause.
            if (h.flags & kGarbled) message = "Wrong password or damaged data";
            return ZUV_ERROR_BROKEN_DATA;
        }
        if (crc != h.crc) {
            message = (h.flags & kGarbled) ? "CRC error (wrong password?)" : "CRC error";
            return ZUV_ERROR_FILE_CRC;
        }
        return 0;
    }

    const LogicalEntry& fEntry;
    const Options& fOptions;
};

}  // namespace

// Replaces the extension with 'a', or 'A' when the first path's extension starts with 'A', plus
// two digits of index mod 100, so set.ARJ and 1 give set.A01. A dot before the last slash is not
// an extension, so /my.dir/set gives /my.dir/set.a01.
std::string ArjVolumeName(const std::string& first, int index) {
    size_t dot = first.find_last_of('.');
    size_t slash = first.find_last_of('/');
    std::string base =
        (dot == std::string::npos || (slash != std::string::npos && dot < slash)) ? first : first.substr(0, dot);
    bool upper = dot != std::string::npos && dot + 1 < first.size() && first[dot + 1] == 'A';
    char number[8];
    std::snprintf(number, sizeof number, "%02d", index % 100);
    return base + "." + (upper ? "A" : "a") + number;
}

bool ArjFormat::Check(const std::string& path) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    // A file is recognised when a valid main header is found in its first 256 KiB.
    return f && FindMainHeader(f.get()) >= 0;
}

int ArjFormat::Scan(const std::string& path, const Options& options, const EntryVisitor& visit, std::string& message) {
    std::vector<LogicalEntry> entries;
    int rc = CollectEntries(path, entries, message);
    // Entries collected before an error are still visited, and the error is returned afterwards; a
    // visitor that returns false ends the scan with 0.
    if (rc != 0 && entries.empty()) return rc;
    for (const LogicalEntry& le : entries) {
        ArjSource source(le, options);
        if (!visit(le.entry, source)) return 0;
    }
    return rc;
}

}  // namespace zuv
