#include "RarDataReader.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>

namespace plr_unrar {

namespace {

bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// Entry names may not leave the target folder: no absolute names, no ".." steps.
bool SafeRelativeName(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

std::string TrimTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

unsigned ErrorCodeOf(struct archive* a, unsigned fallback) {
    const char* raw = a ? archive_error_string(a) : nullptr;
    std::string message = raw ? raw : "";
    std::transform(message.begin(), message.end(), message.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (Contains(message, "crc") || Contains(message, "checksum")) return ERAR_BAD_DATA;
    if (Contains(message, "solid") || Contains(message, "encrypt") || Contains(message, "unsupported") ||
        Contains(message, "not supported") || Contains(message, "unavailable"))
        return ERAR_UNKNOWN_FORMAT;
    if (Contains(message, "truncated") || Contains(message, "premature") || Contains(message, "unexpected end"))
        return ERAR_EREAD;
    return fallback;
}

RarDataReader::~RarDataReader() { Close(); }

void RarDataReader::Close() {
    if (a_) archive_read_free(a_);
    a_ = nullptr;
    current_ = nullptr;
    at_ = -1;
}

int RarDataReader::Reopen() {
    Close();
    a_ = archive_read_new();
    archive_read_support_format_rar(a_);
    archive_read_support_format_rar5(a_);
    std::vector<const char*> names;
    for (const auto& v : volumes_) names.push_back(v.c_str());
    names.push_back(nullptr);
    if (archive_read_open_filenames(a_, names.data(), 65536) != ARCHIVE_OK) {
        const int rc = static_cast<int>(ErrorCodeOf(a_, ERAR_EOPEN));
        Close();
        return rc;
    }
    return 0;
}

int RarDataReader::MoveTo(int ordinal) {
    // libarchive cannot go back, and a failed entry may leave it unusable: start again then.
    if (!a_ || at_ >= ordinal) {
        const int rc = Reopen();
        if (rc != 0) return rc;
    }
    while (at_ < ordinal) {
        const int r = archive_read_next_header(a_, &current_);
        if (r == ARCHIVE_EOF) {
            Close();
            return ERAR_BAD_DATA;
        }
        if (r < ARCHIVE_WARN) {
            const int rc = static_cast<int>(ErrorCodeOf(a_, ERAR_BAD_DATA));
            Close();
            return rc;
        }
        ++at_;
    }
    return 0;
}

int RarDataReader::Process(int ordinal, const RarEntry& entry, int operation, const std::string& destPath,
                           PROCESSDATAPROC dataProc) {
    int rc = MoveTo(ordinal);
    if (rc != 0) return rc;
    const bool regular = archive_entry_filetype(current_) == AE_IFREG && !archive_entry_hardlink(current_);
    // The two readers must agree on which entry this is before any data is written.
    // (A link to a folder may be a folder to one reader and a link to the other.)
    const bool folder = archive_entry_filetype(current_) == AE_IFDIR;
    const bool headerFolder = (entry.flags & RHDF_DIRECTORY) != 0;
    if ((folder && !headerFolder) || (regular && headerFolder) ||
        (regular && archive_entry_size_is_set(current_) &&
         static_cast<std::uint64_t>(archive_entry_size(current_)) != entry.unpSize)) {
        Close();
        return ERAR_UNKNOWN;
    }
    if (operation == RAR_EXTRACT)
        rc = Extract(entry, destPath, dataProc);
    else
        rc = regular ? CopyData(entry, nullptr, dataProc) : 0;
    if (rc != 0) Close();
    return rc;
}

int RarDataReader::Extract(const RarEntry& entry, const std::string& destPath, PROCESSDATAPROC dataProc) {
    const std::string name = TrimTrailingSlashes(entry.name);
    if (!SafeRelativeName(name)) return ERAR_ECREATE;
    const char* link = archive_entry_hardlink(current_);
    if (link && !SafeRelativeName(TrimTrailingSlashes(link))) return ERAR_ECREATE;

    // The real target folder: libarchive's symlink guard then only judges the entry's own path.
    std::error_code ec;
    std::filesystem::path base = destPath.empty() ? std::filesystem::current_path(ec) : std::filesystem::path(destPath);
    std::filesystem::create_directories(base, ec);
    base = std::filesystem::canonical(base, ec);
    if (ec) return ERAR_ECREATE;
    const std::string prefix = TrimTrailingSlashes(base.string()) + "/";

    struct archive_entry* out = archive_entry_clone(current_);
    archive_entry_copy_pathname(out, (prefix + name).c_str());
    if (link) archive_entry_copy_hardlink(out, (prefix + TrimTrailingSlashes(link)).c_str());

    struct archive* disk = archive_write_disk_new();
    archive_write_disk_set_options(disk, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                             ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    int rc = 0;
    if (archive_write_header(disk, out) < ARCHIVE_WARN) {
        rc = ERAR_ECREATE;
    } else {
        const bool regular = archive_entry_filetype(current_) == AE_IFREG && !link;
        if (regular) rc = CopyData(entry, disk, dataProc);
        if (archive_write_finish_entry(disk) < ARCHIVE_WARN && rc == 0) rc = ERAR_EWRITE;
    }
    archive_write_free(disk);
    archive_entry_free(out);
    return rc;
}

int RarDataReader::CopyData(const RarEntry& entry, struct archive* disk, PROCESSDATAPROC dataProc) {
    // libarchive does not check stored entries, so every entry's CRC is checked here.
    uLong crc = crc32(0, nullptr, 0);
    for (;;) {
        const void* buffer = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(a_, &buffer, &size, &offset);
        if (r == ARCHIVE_EOF) return entry.hasCRC && crc != entry.fileCRC ? ERAR_BAD_DATA : 0;
        if (r < ARCHIVE_WARN) return static_cast<int>(ErrorCodeOf(a_, ERAR_BAD_DATA));
        if (size == 0) continue;
        crc = crc32_z(crc, static_cast<const Bytef*>(buffer), size);
        if (disk && archive_write_data_block(disk, buffer, size, offset) < ARCHIVE_WARN) return ERAR_EWRITE;
        if (dataProc) {
            auto* bytes = static_cast<unsigned char*>(const_cast<void*>(buffer));
            for (size_t done = 0; done < size;) {
                const int part = static_cast<int>(std::min<size_t>(size - done, INT_MAX));
                if (dataProc(bytes + done, part) == 0) return ERAR_UNKNOWN;  // the caller asked to stop
                done += static_cast<size_t>(part);
            }
        }
    }
}

}  // namespace plr_unrar
