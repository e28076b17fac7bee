#include "RarDataReader.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>

#include "platform/safewrite/EntryName.h"

namespace plr_unrar {

namespace {

bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// The steps of an entry name below the target; false for names that would leave it: absolute
// names, ".." steps, or nothing left to name.
bool SafeSteps(const std::string& name, std::vector<std::string>& steps) {
    using namespace pellora::safewrite;
    EntryPath path = SplitEntryName(name, Separators::Slash);
    if (path.rooted || path.parentStep || path.zeroByte || path.steps.empty()) return false;
    steps = std::move(path.steps);
    return true;
}

// Writes a data block where libarchive places it (blocks may leave holes).
bool WriteAt(int fd, const char* p, std::size_t size, la_int64_t offset) {
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, p, size, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        p += done;
        size -= static_cast<std::size_t>(done);
        offset += done;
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
    using pellora::safewrite::WriteError;
    std::vector<std::string> steps;
    if (!SafeSteps(TrimTrailingSlashes(entry.name), steps)) return ERAR_ECREATE;
    const char* link = archive_entry_hardlink(current_);
    std::vector<std::string> linkSteps;
    if (link && !SafeSteps(TrimTrailingSlashes(link), linkSteps)) return ERAR_ECREATE;

    // Everything goes through the safe writer: folders walked from the target one step at a
    // time without following links, files under a temporary name renamed into place when
    // complete, links only where they stay inside the target.
    if (!target_.IsOpen() || targetPath_ != destPath) {
        WriteError error;
        if (!target_.Open(destPath, true, error)) return ERAR_ECREATE;
        targetPath_ = destPath;
    }
    WriteError error;
    if (link) return target_.MakeHardLink(linkSteps, steps, error) ? 0 : ERAR_ECREATE;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = archive_entry_mtime(current_);
    times[0].tv_nsec = times[1].tv_nsec = archive_entry_mtime_nsec(current_);
    switch (archive_entry_filetype(current_)) {
        case AE_IFDIR: {
            pellora::safewrite::UniqueFd folder = target_.OpenFolder(steps, error);
            if (!folder) return ERAR_ECREATE;
            if (archive_entry_mtime_is_set(current_)) ::futimens(folder.Get(), times);
            return 0;
        }
        case AE_IFLNK: {
            const char* text = archive_entry_symlink(current_);
            return text && target_.MakeSymlink(steps, text, error) ? 0 : ERAR_ECREATE;
        }
        case AE_IFREG: {
            pellora::safewrite::OutputFile file;
            if (!target_.CreateFile(steps, archive_entry_perm(current_) & 0777, file, error)) return ERAR_ECREATE;
            const int rc = CopyData(entry, &file, dataProc);
            if (rc != 0) return rc;  // the file is removed with `file`
            if (archive_entry_mtime_is_set(current_))
                file.SetModified(archive_entry_mtime(current_), archive_entry_mtime_nsec(current_));
            return file.Commit(error) ? 0 : ERAR_EWRITE;
        }
        default:
            return ERAR_ECREATE;  // devices and pipes are not made
    }
}

int RarDataReader::CopyData(const RarEntry& entry, pellora::safewrite::OutputFile* out, PROCESSDATAPROC dataProc) {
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
        if (out && !WriteAt(out->Fd(), static_cast<const char*>(buffer), size, offset)) return ERAR_EWRITE;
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
