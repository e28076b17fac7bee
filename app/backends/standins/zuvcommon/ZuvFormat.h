#pragma once
// What Pellora's own common-archiver libraries share: one entry of an archive, a way to
// read its data, and the reader of one archive format.
#include <cstdint>
#include <functional>
#include <string>

namespace zuv {

struct Entry {
    std::string name;          // stored name, '/' between folders
    std::uint64_t size = 0;    // uncompressed
    std::uint64_t packed = 0;  // compressed
    std::uint32_t crc = 0;
    std::uint32_t dosDateTime = 0;  // DOS date in the high half, DOS time in the low half
    std::int64_t mtime = 0;         // seconds since 1970
    std::string method;             // "-lh5-", "Method 1", "tar" ...
    std::string attribute;          // attribute letters shown in the list
    unsigned mode = 0644;           // permission bits to give an extracted file
    std::uint32_t osType = 0;
    bool isDir = false;
    bool isLink = false;         // symbolic link: never extracted
    std::string hardLinkTarget;  // hard link: a copy of this earlier entry is made
    bool encrypted = false;
};

// Sink for decoded data; returns false to stop (for example on a write error).
using DataSink = std::function<bool(const std::uint8_t* data, std::size_t size)>;

// The data of the entry being visited. Read returns 0, or an error code of the interface
// with `message` set; it checks the entry's CRC where the format stores one.
class Source {
public:
    virtual ~Source() = default;
    virtual int Read(const DataSink& sink, std::string& message) = 0;
    // Where the data lies unchanged in a file (a member of a TAR that is not compressed): the
    // caller copies it from `fd` (valid while the walk goes on) itself, and the data counts as
    // read. False when it must be read through Read.
    virtual bool StoredRange(int& fd, std::uint64_t& offset, std::uint64_t& size) {
        (void)fd;
        (void)offset;
        (void)size;
        return false;
    }
};

struct Options {
    std::string password;  // for garbled entries
};

// Visits one entry; return false to stop the walk.
using EntryVisitor = std::function<bool(const Entry& entry, Source& data)>;

class Format {
public:
    virtual ~Format() = default;
    // Whether the file is an archive of this format at all.
    virtual bool Check(const std::string& path) = 0;
    // Walks every entry in archive order; returns 0 or an error code with `message` set.
    virtual int Scan(const std::string& path, const Options& options, const EntryVisitor& visit,
                     std::string& message) = 0;
};

// Converts seconds since 1970 (local time) to the packed DOS date-time, and back.
std::uint32_t UnixToDos(std::int64_t t);
std::int64_t DosToUnix(std::uint32_t dos);

}  // namespace zuv
