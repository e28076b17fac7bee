#include "TarFormat.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include "ZuvArcApi.h"

namespace zuv {

namespace {

struct ArchiveDeleter {
    void operator()(struct archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<struct archive, ArchiveDeleter>;

ArchivePtr OpenTar(const std::string& path)
{
    ArchivePtr a(archive_read_new());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_gnutar(a.get());
    archive_read_support_filter_all(a.get());
    if (archive_read_open_filename(a.get(), path.c_str(), 1 << 16) != ARCHIVE_OK)
        return nullptr;
    return a;
}

std::string ModeText(unsigned mode, bool dir)
{
    std::string text = "----";
    if (!(mode & 0200))
        text[0] = 'r';
    if (dir)
        text[2] = 'd';
    text[3] = 'a';
    return text;
}

class TarSource : public Source {
public:
    explicit TarSource(struct archive* a) : fArchive(a) {}

    int Read(const DataSink& sink, std::string& message) override
    {
        const void* block;
        size_t size;
        la_int64_t offset;
        for (;;) {
            int r = archive_read_data_block(fArchive, &block, &size, &offset);
            if (r == ARCHIVE_EOF)
                return 0;
            if (r < ARCHIVE_WARN) {
                message = archive_error_string(fArchive) ? archive_error_string(fArchive) : "Damaged data";
                return ZUV_ERROR_BROKEN_DATA;
            }
            if (size && !sink(static_cast<const std::uint8_t*>(block), size)) {
                message = "Cannot write the file";
                return ZUV_ERROR_CANNOT_WRITE;
            }
        }
    }

private:
    struct archive* fArchive;
};

}  // namespace

bool TarFormat::Check(const std::string& path)
{
    ArchivePtr a = OpenTar(path);
    if (!a)
        return false;
    struct archive_entry* entry;
    int r = archive_read_next_header(a.get(), &entry);
    // An archive of only the end blocks is an empty TAR.
    return r == ARCHIVE_OK || r == ARCHIVE_WARN || (r == ARCHIVE_EOF && archive_format(a.get()) != 0);
}

int TarFormat::Scan(const std::string& path, const Options&, const EntryVisitor& visit, std::string& message)
{
    ArchivePtr a = OpenTar(path);
    if (!a) {
        message = "Cannot open the archive " + path;
        return ZUV_ERROR_ARC_FILE_OPEN;
    }
    for (;;) {
        struct archive_entry* ae;
        int r = archive_read_next_header(a.get(), &ae);
        if (r == ARCHIVE_EOF)
            return 0;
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
        if (const char* target = archive_entry_hardlink(ae))
            e.hardLinkTarget = target;
        e.mode = archive_entry_perm(ae) & 0777;
        e.method = "tar";
        e.attribute = ModeText(e.mode, e.isDir);
        if (e.isDir)
            while (!e.name.empty() && e.name.back() == '/')
                e.name.pop_back();
        if (type != AE_IFREG && !e.isDir && !e.isLink && e.hardLinkTarget.empty())
            continue;  // devices and fifos are neither listed nor extracted
        TarSource source(a.get());
        if (!visit(e, source))
            return 0;
    }
}

}  // namespace zuv
