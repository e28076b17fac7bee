#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <QString>

#include "platform/HugePages.h"

namespace pellora {

// One central-directory record, kept small: a million of them must fit in little memory.
// The name stays as bytes in the directory's shared name buffer until someone asks for text.
struct TZipDirEntry {
    std::uint64_t UncompressedSize = 0;
    std::uint64_t CompressedSize = 0;
    std::uint64_t HeaderOffset = 0;  // of the local header, from the start of the file
    std::uint32_t NameOffset = 0;    // into TZipDirectory's name buffer
    std::uint32_t DosDateTime = 0;   // date in the high 16 bits, time in the low 16 bits
    std::uint32_t CRC32 = 0;
    std::uint32_t ExternalAttributes = 0;
    std::uint16_t NameLength = 0;
    std::uint16_t Flags = 0;   // general-purpose bit flags
    std::uint16_t Method = 0;  // compression method (99 = WinZip AES)
    std::uint16_t VersionMadeBy = 0;

    bool Encrypted() const { return Flags & 0x0001; }
    bool Utf8Name() const { return Flags & 0x0800; }
};
static_assert(sizeof(TZipDirEntry) == 48, "keep the directory record compact");

// A packed DOS date-time as seconds since 1970 in local time; 0 when it is not a valid date.
std::int64_t DosDateTimeToUnix(std::uint32_t dosDateTime);

// Why reading a directory failed.
enum class TZipReadError {
    None,
    NotFound,      // the file cannot be opened
    NotZip,        // no end-of-central-directory record
    Damaged,       // the records contradict each other or are cut short
    Zip64Damaged,  // a ZIP64 record that cannot be read
    MultiDisk,     // part of a spanned or split set
};

// Reads the central directory of a ZIP file (leading data such as a self-extractor stub allowed).
class TZipDirectory {
public:
    // Bytes of the central directory read so far, and its size.
    using ReadProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;
    // Replaces the contents with the directory of `path`. On failure the directory is empty.
    // `progress`, when given, is called now and then while the records are read.
    TZipReadError Read(const QString& path, const ReadProgress& progress = {});
    void Clear();

    std::size_t Count() const { return entries_.size(); }
    const TZipDirEntry& Entry(std::size_t i) const { return entries_[i]; }
    std::string_view RawName(std::size_t i) const {
        const TZipDirEntry& e = entries_[i];
        return std::string_view(names_.data(), names_.size()).substr(e.NameOffset, e.NameLength);
    }
    // Stored name as text (UTF-8 when flagged or valid, else CP437).
    QString Name(std::size_t i) const;

    std::string_view RawComment() const { return comment_; }
    QString Comment() const;

    // Bytes in front of the archive data that the stored offsets do not count (an unadjusted
    // self-extractor); libzip must then read the archive through a window that skips them.
    std::uint64_t UnaccountedLeadingBytes() const { return shift_; }
    // Bytes before the first entry (any stub, adjusted or not).
    std::uint64_t LeadingBytes() const { return leading_; }
    bool IsZip64() const { return zip64_; }

private:
    // Both grow to tens of megabytes for a million entries.
    std::vector<TZipDirEntry, HugePageAllocator<TZipDirEntry>> entries_;
    std::basic_string<char, std::char_traits<char>, HugePageAllocator<char>> names_;
    std::string comment_;
    std::uint64_t shift_ = 0;
    std::uint64_t leading_ = 0;
    bool zip64_ = false;
};

}  // namespace pellora
