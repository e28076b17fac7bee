#include "RarComment.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include "RarDataReader.h"
#include "backends/RARArc/UnrarInterface.h"

namespace plr_unrar {

namespace {

void Put16(std::vector<std::uint8_t>& v, std::size_t at, unsigned value) {
    v[at] = static_cast<std::uint8_t>(value);
    v[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Header CRC of the old block format: low half of the CRC-32 from the type byte on.
void SealBlock(std::vector<std::uint8_t>& archive, std::size_t start, std::size_t size) {
    Put16(archive, start, crc32(0, archive.data() + start + 2, static_cast<uInt>(size - 2)) & 0xFFFF);
}

}  // namespace

unsigned UnpackRar4Comment(const std::vector<std::uint8_t>& header, const std::vector<std::uint8_t>& packed,
                           std::string& text) {
    if (header.size() < 32) return ERAR_BAD_DATA;
    const unsigned method = header[25];
    if (method == 0x30) {  // stored
        text.assign(packed.begin(), packed.end());
        return 1;
    }
    // The comment is packed like file data; the sub-block header has the layout of a file
    // header, so a one-entry archive around it lets libarchive do the unpacking and CRC check.
    std::vector<std::uint8_t> archive = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
    const std::size_t mainAt = archive.size();
    archive.insert(archive.end(), {0, 0, 0x73, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0});
    SealBlock(archive, mainAt, 13);
    const std::size_t fileAt = archive.size();
    archive.insert(archive.end(), header.begin(), header.end());
    archive[fileAt + 2] = 0x74;
    unsigned flags = archive[fileAt + 3] | (archive[fileAt + 4] << 8);
    flags &= ~0x1Fu;  // not split, not encrypted, no comment, not solid
    flags |= 0x8000;
    Put16(archive, fileAt + 3, flags);
    SealBlock(archive, fileAt, header.size());
    archive.insert(archive.end(), packed.begin(), packed.end());
    const std::size_t endAt = archive.size();
    archive.insert(archive.end(), {0, 0, 0x7B, 0x00, 0x40, 7, 0});
    SealBlock(archive, endAt, 7);

    struct archive* a = archive_read_new();
    archive_read_support_format_rar(a);
    unsigned state = ERAR_BAD_DATA;
    struct archive_entry* entry = nullptr;
    if (archive_read_open_memory(a, archive.data(), archive.size()) == ARCHIVE_OK &&
        archive_read_next_header(a, &entry) == ARCHIVE_OK) {
        std::string out;
        char buffer[8192];
        la_ssize_t got;
        while ((got = archive_read_data(a, buffer, sizeof buffer)) > 0 && out.size() < 0x40000)
            out.append(buffer, static_cast<std::size_t>(got));
        if (got == 0) {
            text = out;
            state = 1;
        } else {
            state = ErrorCodeOf(a, ERAR_BAD_DATA);
        }
    } else {
        state = ErrorCodeOf(a, ERAR_BAD_DATA);
    }
    archive_read_free(a);
    return state;
}

}  // namespace plr_unrar
