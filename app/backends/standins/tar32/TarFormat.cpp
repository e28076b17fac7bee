#include "TarFormat.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "ZuvArcApi.h"

namespace zuv {

namespace {

struct ArchiveDeleter {
    void operator()(struct archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<struct archive, ArchiveDeleter>;

ArchivePtr OpenTar(const std::string& path) {
    ArchivePtr a(archive_read_new());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_gnutar(a.get());
    archive_read_support_filter_all(a.get());
    // Large reads: a TAR is read from end to end, and each read is one system call.
    if (archive_read_open_filename(a.get(), path.c_str(), 1 << 20) != ARCHIVE_OK) return nullptr;
    return a;
}

std::string ModeText(unsigned mode, bool dir) {
    std::string text = "----";
    if (!(mode & 0200)) text[0] = 'r';
    if (dir) text[2] = 'd';
    text[3] = 'a';
    return text;
}

// The archive file opened a second time, for copying stored members without reading them
// through libarchive.
struct RawFile {
    int fd = -1;
    std::uint64_t size = 0;
    explicit RawFile(const std::string& path) {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size = static_cast<std::uint64_t>(st.st_size);
    }
    ~RawFile() {
        if (fd >= 0) close(fd);
    }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;
};

// Smaller members are already in libarchive's buffer; only larger ones are worth a copy.
constexpr la_int64_t kDirectCopyMinimum = 64 * 1024;

class TarSource : public Source {
public:
    TarSource(struct archive* a, struct archive_entry* entry, const RawFile& raw)
        : fArchive(a), fEntry(entry), fRaw(raw) {}

    int Read(const DataSink& sink, std::string& message) override {
        const void* block;
        size_t size;
        la_int64_t offset;
        la_int64_t at = 0;
        // The holes of a sparse member come as gaps between blocks: they are zeros in the file.
        auto zeros = [&](la_int64_t upTo) {
            static const std::uint8_t kZeros[1 << 16] = {};
            while (at < upTo) {
                const size_t n = static_cast<size_t>(std::min<la_int64_t>(upTo - at, sizeof kZeros));
                if (!sink(kZeros, n)) return false;
                at += static_cast<la_int64_t>(n);
            }
            return true;
        };
        for (;;) {
            int r = archive_read_data_block(fArchive, &block, &size, &offset);
            if (r == ARCHIVE_EOF) {
                if (archive_entry_size_is_set(fEntry) && !zeros(archive_entry_size(fEntry))) {
                    message = "Cannot write the file";
                    return ZUV_ERROR_CANNOT_WRITE;
                }
                return 0;
            }
            if (r < ARCHIVE_WARN) {
                message = archive_error_string(fArchive) ? archive_error_string(fArchive) : "Damaged data";
                return ZUV_ERROR_BROKEN_DATA;
            }
            if (!zeros(offset) || (size && !sink(static_cast<const std::uint8_t*>(block), size))) {
                message = "Cannot write the file";
                return ZUV_ERROR_CANNOT_WRITE;
            }
            at += static_cast<la_int64_t>(size);
        }
    }

    // A member of a TAR that is not compressed lies in the file as it is, in one piece unless it
    // is sparse: it is copied from there, and libarchive skips over it.
    bool StoredRange(int& fd, std::uint64_t& offset, std::uint64_t& size) override {
        if (fRaw.fd < 0 || archive_filter_count(fArchive) != 1 ||
            archive_filter_code(fArchive, 0) != ARCHIVE_FILTER_NONE || archive_entry_filetype(fEntry) != AE_IFREG ||
            !archive_entry_size_is_set(fEntry) || archive_entry_sparse_count(fEntry) != 0)
            return false;
        const la_int64_t length = archive_entry_size(fEntry);
        const la_int64_t start = archive_filter_bytes(fArchive, 0);
        if (length < kDirectCopyMinimum || start < 0 ||
            static_cast<std::uint64_t>(start) + static_cast<std::uint64_t>(length) > fRaw.size)
            return false;  // a cut-off archive is read the usual way, which reports the damage
        if (archive_read_data_skip(fArchive) < ARCHIVE_WARN) return false;
        fd = fRaw.fd;
        offset = static_cast<std::uint64_t>(start);
        size = static_cast<std::uint64_t>(length);
        return true;
    }

private:
    struct archive* fArchive;
    struct archive_entry* fEntry;
    const RawFile& fRaw;
};

}  // namespace

bool TarFormat::Check(const std::string& path) {
    ArchivePtr a = OpenTar(path);
    if (!a) return false;
    struct archive_entry* entry;
    int r = archive_read_next_header(a.get(), &entry);
    // An archive of only the end blocks is an empty TAR.
    return r == ARCHIVE_OK || r == ARCHIVE_WARN || (r == ARCHIVE_EOF && archive_format(a.get()) != 0);
}

int TarFormat::Scan(const std::string& path, const Options&, const EntryVisitor& visit, std::string& message) {
    ArchivePtr a = OpenTar(path);
    if (!a) {
        message = "Cannot open the archive " + path;
        return ZUV_ERROR_ARC_FILE_OPEN;
    }
    const RawFile raw(path);
    for (;;) {
        struct archive_entry* ae;
        int r = archive_read_next_header(a.get(), &ae);
        if (r == ARCHIVE_EOF) return 0;
        if (r < ARCHIVE_WARN) {
            const char* text = archive_error_string(a.get());
            message = text ? text : "Damaged archive";
            return ZUV_ERROR_HEADER_BROKEN;
        }
        Entry e;
        const char* name = archive_entry_pathname(ae);
        e.name = name ? name : "";
        e.size = archive_entry_size_is_set(ae) ? static_cast<std::uint64_t>(archive_entry_size(ae)) : 0;
        e.packed = e.size;
        e.mtime = archive_entry_mtime(ae);
        e.dosDateTime = UnixToDos(e.mtime);
        unsigned type = archive_entry_filetype(ae);
        e.isDir = type == AE_IFDIR;
        e.isLink = type == AE_IFLNK;
        if (const char* target = archive_entry_hardlink(ae)) e.hardLinkTarget = target;
        e.mode = archive_entry_perm(ae) & 0777;
        e.method = "tar";
        e.attribute = ModeText(e.mode, e.isDir);
        if (e.isDir)
            while (!e.name.empty() && e.name.back() == '/') e.name.pop_back();
        if (type != AE_IFREG && !e.isDir && !e.isLink && e.hardLinkTarget.empty())
            continue;  // devices and fifos are neither listed nor extracted
        TarSource source(a.get(), ae, raw);
        if (!visit(e, source)) return 0;
    }
}

}  // namespace zuv
