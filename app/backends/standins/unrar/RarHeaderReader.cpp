/*
 * Reads the headers of a RAR archive, in format 2.9–4 or 5, across a set of volumes. OpenVolume
 * finds the signature, takes the archive flags and comment from the main header, and leaves `pos_`
 * on the first block. ReadFileHeader then walks blocks from `pos_`, skipping non-file blocks and
 * jumping over the previous entry's data via `dataEnd_`. At the end of a volume it opens the next
 * one through EndOfVolume and OpenNextVolume, which can ask `volumeHandler_` for it. Encrypted
 * headers are decrypted with keys derived from the password, cached and re-derived after
 * SetPassword. Open must come first, and Next, FollowSplit and NextPart all advance the same
 * position.
 */
#include "RarHeaderReader.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "RarComment.h"
#include "RarCompressionInfo.h"
#include "RarCrypt.h"
#include "RarText.h"
#include "RarVolumeName.h"
#include "backends/RARArc/UnrarInterface.h"

namespace plr_unrar {

namespace {

// The six signature bytes. A following 0 means format 4 (a 7-byte signature), and 1 then 0 means
// format 5 (8 bytes).
const std::uint8_t kMarker[] = {'R', 'a', 'r', '!', 0x1A, 0x07};
const std::size_t kSfxSearch = 4u << 20;        // self-extractors carry their archive after the program
const std::uint64_t kMaxRar5Header = 2u << 20;  // the format's own limit
const int kMaxAsks = 50;                        // a handler that always says "retry" must not hang us

// RAR 1.5 to 4 block types and flags.
enum : std::uint8_t { kMainHead = 0x73, kFileHead = 0x74, kNewSubHead = 0x7A, kEndArcHead = 0x7B };
// kFileDictMask covers bits 5 to 7 of a file header's flags. All three set marks a directory; any
// other value selects the dictionary size.
enum : unsigned {
    kLongBlock = 0x8000,
    kFileComment = 0x08,
    kFileSalt = 0x400,
    kFileExtTime = 0x1000,
    kFileDictMask = 0xE0,
    kFileLarge = 0x100,
    kFileUnicode = 0x200,
    kMainComment = 0x02,
    kMainEncryptVer = 0x200,
    kEndNextVolume = 0x01,
};
// RAR 5 header types and flags.
enum : std::uint64_t { k5Main = 1, k5File = 2, k5Service = 3, k5Encryption = 4, k5End = 5 };
// Header flags (the first four) and file flags (the last three) are separate fields, which is why
// their values overlap.
enum : std::uint64_t {
    k5HasExtra = 0x01,
    k5HasData = 0x02,
    k5SplitBefore = 0x08,
    k5SplitAfter = 0x10,
    k5Directory = 0x01,
    k5HasMtime = 0x02,
    k5HasCrc = 0x04,
};

// All multi-byte fields in both formats are little-endian.
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t Get64(const std::uint8_t* p) { return Get32(p) | (static_cast<std::uint64_t>(Get32(p + 4)) << 32); }

// Reads fields of a RAR 5 header with bounds checks; any overrun marks it bad.
struct Cursor {
    const std::uint8_t* p;
    std::size_t size;
    std::size_t at = 0;
    bool bad = false;

    // Variable-length integer: seven bits per byte, low bits first, with the top bit set on every
    // byte but the last. For example, 0x85 0x01 gives 5 + (1 << 7) = 133. Running out of input, or
    // more than ten bytes, marks the cursor bad and yields 0.
    std::uint64_t Vint() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (at >= size) {
                bad = true;
                return 0;
            }
            const std::uint8_t b = p[at++];
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        bad = true;
        return 0;
    }
    std::uint32_t U32() {
        if (at + 4 > size) {
            bad = true;
            return 0;
        }
        at += 4;
        return Get32(p + at - 4);
    }
    std::uint64_t U64() {
        if (at + 8 > size) {
            bad = true;
            return 0;
        }
        at += 8;
        return Get64(p + at - 8);
    }
    // The test compares `n` with the bytes left, not `at + n` with `size`, so a huge length from
    // the archive cannot overflow the sum.
    std::string Bytes(std::uint64_t n) {
        if (n > size - at) {
            bad = true;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(p + at), static_cast<std::size_t>(n));
        at += static_cast<std::size_t>(n);
        return s;
    }
};

// Only a regular file counts as a volume that exists.
bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

RarHeaderReader::~RarHeaderReader() {
    if (file_) std::fclose(file_);
}

// The range is checked as `size > fileSize_ - offset`, so the sum can never overflow. A short read
// also fails.
bool RarHeaderReader::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
    if (!file_ || offset > fileSize_ || size > fileSize_ - offset) return false;
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(buffer, 1, size, file_) == size;
}

int RarHeaderReader::Open(const std::string& path) {
    info_ = ArchiveInfo{};
    volumes_.clear();
    return OpenVolume(path, true);
}

// The new file replaces `file_` only after it opened and proved to be a regular file, so a failure
// keeps the previous volume open. The per-volume end state is reset for every volume.
int RarHeaderReader::OpenVolume(const std::string& path, bool first) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return ERAR_EOPEN;
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return ERAR_EOPEN;
    }
    if (file_) std::fclose(file_);
    file_ = f;
    fileSize_ = static_cast<std::uint64_t>(st.st_size);
    haveCurrent_ = false;
    sawEnd_ = false;
    endSaysNextVolume_ = false;

    // Find the marker; only the first volume may have a program in front of it.
    const std::size_t window = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize_, first ? kSfxSearch : 16));
    // The first volume is searched up to 4 MiB (or the whole file, if smaller). Later volumes must
    // have the signature within their first 16 bytes, and the loop below needs 8 of them.
    std::vector<std::uint8_t> head(window);
    if (!ReadAt(0, head.data(), window)) return ERAR_BAD_ARCHIVE;
    // A file starting with these four bytes is reported as an unknown format, not as a damaged
    // archive.
    if (window >= 4 && std::memcmp(head.data(), "RE~^", 4) == 0) return ERAR_UNKNOWN_FORMAT;
    std::size_t at = 0;
    bool found = false;
    // Stops 8 bytes before the window's end, so the byte after the signature and the one after
    // that are always readable.
    for (; at + 8 <= window; ++at) {
        if (std::memcmp(head.data() + at, kMarker, sizeof kMarker) == 0 &&
            (head[at + 6] == 0 || (head[at + 6] == 1 && head[at + 7] == 0))) {
            found = true;
            break;
        }
    }
    if (!found) return ERAR_BAD_ARCHIVE;
    const int format = head[at + 6] == 0 ? 4 : 5;
    // Every later volume must use the same format as the first.
    if (!first && format != info_.format) return ERAR_BAD_ARCHIVE;
    info_.format = format;
    pos_ = at + (format == 4 ? 7 : 8);

    if (format == 4) {
        std::uint8_t h[13];
        // The format 4 main header is at least 13 bytes: CRC (2), type (1), flags (2), size (2),
        // then reserved fields.
        if (!ReadAt(pos_, h, sizeof h) || h[2] != kMainHead) return ERAR_BAD_ARCHIVE;
        const unsigned flags = Get16(h + 3);
        const unsigned size = Get16(h + 5);
        if (size < 13) return ERAR_BAD_ARCHIVE;
        const std::uint64_t mainStart = pos_;
        pos_ += size;
        if (first) {
            // Keeps the low nine flag bits but clears the comment flag, which is set again at the
            // end only when a comment was actually read.
            info_.flags = flags & 0x1FF;
            info_.flags &= ~static_cast<unsigned>(ROADF_COMMENT);
            encryptedHeaders_ = (flags & ROADF_ENCHEADERS) != 0;
            // Old archives keep their comment inside the main header.
            const unsigned cmtAt = 13 + ((flags & kMainEncryptVer) ? 1 : 0);
            if ((flags & kMainComment) && size >= cmtAt + 13) {
                std::vector<std::uint8_t> m(size);
                if (ReadAt(mainStart, m.data(), size)) {
                    const std::uint8_t* c = m.data() + cmtAt;
                    // The embedded comment has a 13-byte subheader with its method at byte 10, and
                    // the text follows. Method 0x30 is copied as it stands; any other method is
                    // only recorded as unsupported.
                    const unsigned method = c[10];
                    const std::size_t dataSize = size - cmtAt - 13;
                    if (method == 0x30) {
                        info_.comment.assign(reinterpret_cast<const char*>(c + 13), dataSize);
                        info_.commentState = 1;
                    } else {
                        info_.commentState = ERAR_UNKNOWN_FORMAT;  // packed with the 1.5 method
                    }
                }
            }
            // The sub-block comment after the main header can only be found while headers are
            // readable without a password.
            if (!encryptedHeaders_) ReadRar4Comment(pos_);
        }
    } else {
        // Four CRC bytes plus a size vint of up to 10 bytes. A file shorter than that is read only
        // as far as it goes, and fewer than 6 bytes cannot hold a header.
        std::uint8_t raw[4 + 10];
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof raw, fileSize_ - pos_));
        if (n < 6 || !ReadAt(pos_, raw, n)) return ERAR_BAD_ARCHIVE;
        Cursor c{raw + 4, n - 4};
        const std::uint64_t headerSize = c.Vint();
        if (c.bad || headerSize == 0 || headerSize > kMaxRar5Header) return ERAR_BAD_ARCHIVE;
        std::vector<std::uint8_t> hdr(static_cast<std::size_t>(headerSize));
        // The header proper starts after the CRC and the size vint, whose length the cursor has
        // counted in `c.at`.
        if (!ReadAt(pos_ + 4 + c.at, hdr.data(), hdr.size())) return ERAR_BAD_ARCHIVE;
        Cursor h{hdr.data(), hdr.size()};
        const std::uint64_t type = h.Vint();
        const std::uint64_t hflags = h.Vint();
        // The extra and data sizes are skipped to reach the type-specific fields.
        if (hflags & k5HasExtra) h.Vint();
        if (hflags & k5HasData) h.Vint();
        // An encryption header comes in place of a readable main header. Its salt, work factor and
        // optional check value are stored for LoadRar5Header. The main header behind it is read
        // later, in ReadRar5Block, once a password is set.
        if (type == k5Encryption) {
            // The key derivation parameters of every following header.
            const std::uint64_t version = h.Vint();
            const std::uint64_t encFlags = h.Vint();
            const std::string kdf = h.Bytes(1);
            const std::string salt = h.Bytes(16);
            std::string check;
            if (encFlags & 0x01) check = h.Bytes(12);
            // `kdf` is indexed only after this test, since a failed Bytes(1) returns an empty
            // string.
            if (h.bad || version != 0) return ERAR_UNKNOWN_FORMAT;
            rar5KdfCount_ = static_cast<std::uint8_t>(kdf[0]);
            std::memcpy(rar5Salt_, salt.data(), 16);
            rar5HasCheck_ = (encFlags & 0x01) != 0;
            if (rar5HasCheck_) std::memcpy(rar5Check_, check.data(), 12);
            if (first) {
                encryptedHeaders_ = true;
                info_.flags |= ROADF_ENCHEADERS;
            }
            encryptedHeaders_ = true;
            // Moves `pos_` past the encryption header to the first encrypted header. The comment
            // flag stays unset because no comment can be read yet.
            pos_ += 4 + c.at + headerSize;
            volumes_.push_back(path);
            return 0;
        }
        if (type != k5Main || h.bad) return ERAR_BAD_ARCHIVE;
        const std::uint64_t arcFlags = h.Vint();
        pos_ += 4 + c.at + headerSize;
        if (first) {
            unsigned flags = 0;
            // Archive flag 0x01 marks a volume, and a volume without 0x02 counts as the first one.
            // 0x04, 0x08 and 0x10 map to solid, recovery record and lock.
            if (arcFlags & 0x01) flags |= ROADF_VOLUME | ROADF_NEWNUMBERING;
            if ((arcFlags & 0x01) && !(arcFlags & 0x02)) flags |= ROADF_FIRSTVOLUME;
            if (arcFlags & 0x04) flags |= ROADF_SOLID;
            if (arcFlags & 0x08) flags |= ROADF_RECOVERY;
            if (arcFlags & 0x10) flags |= ROADF_LOCK;
            info_.flags = flags;
            ReadRar5Comment();
        }
    }
    // ROADF_COMMENT is set only when a comment was really read (state 1), not merely announced by
    // a flag.
    if (first && info_.commentState == 1) info_.flags |= ROADF_COMMENT;
    volumes_.push_back(path);
    return 0;
}

// A comment of versions 2.9 to 4 is a sub-block named "CMT" right after the main header.
void RarHeaderReader::ReadRar4Comment(std::uint64_t from) {
    // Looks at no more than 16 blocks. It stops at the first file or end block, because the
    // comment block comes before those.
    std::uint64_t at = from;
    for (int blocks = 0; blocks < 16 && at + 7 <= fileSize_; ++blocks) {
        std::uint8_t h[7 + 4];
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof h, fileSize_ - at));
        if (!ReadAt(at, h, n)) return;
        const unsigned flags = Get16(h + 3);
        const unsigned size = Get16(h + 5);
        if (size < 7 || h[2] == kFileHead || h[2] == kEndArcHead) return;
        // A long block has a 32-bit data size right after the 7-byte base header. That size is
        // used only when the short read returned those bytes.
        const std::uint64_t add = (flags & kLongBlock) && n >= 11 ? Get32(h + 7) : 0;
        // A sub-block keeps its name length at offset 26 and its name at offset 32.
        if (h[2] == kNewSubHead && size >= 32) {
            std::vector<std::uint8_t> header(size);
            if (!ReadAt(at, header.data(), size)) return;
            const unsigned nameSize = Get16(header.data() + 26);
            if (nameSize == 3 && 32 + 3 <= size && std::memcmp(header.data() + 32, "CMT", 3) == 0) {
                // Packed comments over 256 KiB are refused with ERAR_SMALL_BUF, before any memory
                // is allocated for them.
                if (add > 0x40000) {
                    info_.commentState = ERAR_SMALL_BUF;
                    return;
                }
                std::vector<std::uint8_t> packed(static_cast<std::size_t>(add));
                if (!ReadAt(at + size, packed.data(), packed.size())) {
                    info_.commentState = ERAR_BAD_DATA;
                    return;
                }
                info_.commentState = UnpackRar4Comment(header, packed, info_.comment);
                info_.comment = NarrowComment(info_.comment);
                return;
            }
        }
        // The next block begins after this header and its data.
        at += size + add;
    }
}

// A comment of version 5 is a service header named "CMT" with its text stored as data.
void RarHeaderReader::ReadRar5Comment() {
    // The scan starts at `pos_`, which OpenVolume has just placed after the main header.
    std::uint64_t at = pos_;
    for (int blocks = 0; blocks < 16 && at + 6 <= fileSize_; ++blocks) {
        std::uint8_t raw[4 + 10];
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof raw, fileSize_ - at));
        if (!ReadAt(at, raw, n)) return;
        Cursor c{raw + 4, n - 4};
        const std::uint64_t headerSize = c.Vint();
        if (c.bad || headerSize == 0 || headerSize > kMaxRar5Header) return;
        std::vector<std::uint8_t> hdr(static_cast<std::size_t>(headerSize));
        if (!ReadAt(at + 4 + c.at, hdr.data(), hdr.size())) return;
        Cursor h{hdr.data(), hdr.size()};
        const std::uint64_t type = h.Vint();
        const std::uint64_t hflags = h.Vint();
        if (hflags & k5HasExtra) h.Vint();
        // A header without the data flag has no data, so the next header follows right after it.
        const std::uint64_t dataSize = (hflags & k5HasData) ? h.Vint() : 0;
        // Comments precede the first file, so reaching a file or end header ends the search.
        if (h.bad || type == k5File || type == k5End) return;
        const std::uint64_t dataAt = at + 4 + c.at + headerSize;
        if (type == k5Service) {
            // Service headers lay out the same fields as file headers; they are read only to reach
            // the name.
            const std::uint64_t fileFlags = h.Vint();
            h.Vint();  // unpacked size
            h.Vint();  // attributes
            if (fileFlags & k5HasMtime) h.U32();
            if (fileFlags & k5HasCrc) h.U32();
            const std::uint64_t compression = h.Vint();
            h.Vint();  // host
            const std::string name = h.Bytes(h.Vint());
            if (!h.bad && name == "CMT") {
                // Bits 7 to 9 of the compression field give the method. Only 0 (stored) can be
                // read here; anything packed is reported as an unknown format.
                if (((compression >> 7) & 7) != 0) {
                    info_.commentState = ERAR_UNKNOWN_FORMAT;
                } else if (dataSize > 0x40000 || dataAt + dataSize > fileSize_) {
                    info_.commentState = ERAR_BAD_DATA;
                } else {
                    std::string text(static_cast<std::size_t>(dataSize), '\0');
                    if (ReadAt(dataAt, text.data(), text.size())) {
                        info_.comment = text;
                        info_.commentState = 1;
                    } else {
                        info_.commentState = ERAR_EREAD;
                    }
                }
                return;
            }
        }
        at = dataAt + dataSize;
    }
}

// Skips entry parts that continue from a previous volume, unless `includeContinuations_` is set.
// Those seen before the first returned entry are counted in `leadingContinuations_`.
int RarHeaderReader::Next(RarEntry& entry) {
    for (;;) {
        const int rc = ReadFileHeader(entry);
        if (rc != 0) return rc;
        if ((entry.flags & RHDF_SPLITBEFORE) && !includeContinuations_) {
            if (!returnedAny_) ++leadingContinuations_;
            continue;
        }
        returnedAny_ = true;
        return 0;
    }
}

// Reads part headers, possibly opening further volumes, until the current part no longer
// continues. Each part must carry the split-before flag. `lastPartCRC` ends up holding the CRC of
// the final part read.
int RarHeaderReader::FollowSplit(unsigned& lastPartCRC) {
    while (haveCurrent_ && currentSplitAfter_) {
        RarEntry part;
        const int rc = ReadFileHeader(part);
        // The end of the set in the middle of a split entry means a volume is missing, so
        // ERAR_EOPEN is returned rather than the end of the archive.
        if (rc == ERAR_END_ARCHIVE) return ERAR_EOPEN;  // the set ends in the middle of the entry
        if (rc != 0) return rc;
        if (!(part.flags & RHDF_SPLITBEFORE)) return ERAR_BAD_DATA;
        lastPartCRC = part.fileCRC;
    }
    return 0;
}

// Reads exactly one further part. It is valid only while the current entry still continues into
// another part.
int RarHeaderReader::NextPart(RarEntry& part) {
    if (!haveCurrent_ || !currentSplitAfter_) return ERAR_BAD_DATA;
    const int rc = ReadFileHeader(part);
    if (rc == ERAR_END_ARCHIVE) return ERAR_EOPEN;  // the set ends in the middle of the entry
    if (rc != 0) return rc;
    return (part.flags & RHDF_SPLITBEFORE) ? 0 : ERAR_BAD_DATA;
}

// Skips the current entry's data first, because `pos_` was left at its data start. The loop then
// reads blocks until a file header appears, moving on to the next volume whenever this one is used
// up.
int RarHeaderReader::ReadFileHeader(RarEntry& entry) {
    if (haveCurrent_) {
        pos_ = dataEnd_;
        haveCurrent_ = false;
    }
    // Limits how many non-file blocks and volume switches one call may go through before giving up
    // with ERAR_BAD_DATA.
    for (int guard = 0; guard < 1000000; ++guard) {
        if (!file_) return ERAR_END_ARCHIVE;
        // Fewer than 7 bytes left cannot hold a block header, so that counts as the end of the
        // volume, just like an end block.
        if (sawEnd_ || pos_ >= fileSize_ || fileSize_ - pos_ < 7) {
            const int rc = EndOfVolume();
            if (rc != 0) return rc;
            continue;
        }
        bool isFile = false;
        const int rc = info_.format == 4 ? ReadRar4Block(entry, isFile) : ReadRar5Block(entry, isFile);
        if (rc != 0) return rc;
        if (isFile) {
            // The entry records the volume that holds its header: the last one opened.
            entry.volume = volumes_.empty() ? std::string() : volumes_.back();
            haveCurrent_ = true;
            currentSplitAfter_ = (entry.flags & RHDF_SPLITAFTER) != 0;
            return 0;
        }
    }
    return ERAR_BAD_DATA;
}

// Clears the cached key so the next header derives it again. Clearing the verified mark makes the
// next failure read as a wrong password rather than damaged data.
void RarHeaderReader::SetPassword(const std::string& password) {
    password_ = password;
    haveHeaderKey_ = false;
    headerKeyChecked_ = false;
}

// The bytes of the block header at pos_, decrypted when the headers are, and where it ends.
int RarHeaderReader::LoadRar4Header(std::vector<std::uint8_t>& header, std::uint64_t& end) {
    // Plain format 4 header: read the 7 base bytes for the size, then the whole header.
    if (!encryptedHeaders_) {
        std::uint8_t h[7];
        if (fileSize_ - pos_ < 7 || !ReadAt(pos_, h, 7)) return ERAR_EREAD;
        const unsigned size = Get16(h + 5);
        if (size < 7) return ERAR_BAD_DATA;
        header.resize(size);
        if (!ReadAt(pos_, header.data(), size)) return ERAR_BAD_DATA;
        end = pos_ + size;
        return 0;
    }
    if (password_.empty()) return ERAR_MISSING_PASSWORD;
    std::uint8_t salt[8];
    // An encrypted format 4 header is an 8-byte salt followed by AES blocks. The key and IV are
    // derived again only when the salt differs from the cached one.
    if (fileSize_ - pos_ < 8 + 16 || !ReadAt(pos_, salt, 8)) return ERAR_EREAD;
    if (!haveHeaderKey_ || std::memcmp(salt, headerSalt_, 8) != 0) {
        DeriveRar3Key(password_, salt, headerKey_, headerIv_);
        std::memcpy(headerSalt_, salt, 8);
        haveHeaderKey_ = true;
    }
    // The first 16 bytes are decrypted only to learn the header size. The whole header is then
    // decrypted again from the start, because CBC needs the IV re-applied.
    std::uint8_t first[16];
    if (!ReadAt(pos_ + 8, first, 16)) return ERAR_EREAD;
    AesCbcDecryptor aes;
    aes.Init(headerKey_, 16, headerIv_);
    aes.Decrypt(first, 16);
    const unsigned size = Get16(first + 5);
    // Until one header has passed its CRC, any failure is taken as a wrong password; after that,
    // as damaged data.
    const int wrong = headerKeyChecked_ ? ERAR_BAD_DATA : ERAR_BAD_PASSWORD;
    if (size < 7) return wrong;
    // Rounds up to whole AES blocks: a 45-byte header occupies 48 bytes.
    const std::size_t total = (size + 15u) & ~15u;
    if (total > fileSize_ - pos_ - 8) return headerKeyChecked_ ? ERAR_BAD_DATA : wrong;
    header.resize(total);
    if (!ReadAt(pos_ + 8, header.data(), total)) return ERAR_EREAD;
    aes.Init(headerKey_, 16, headerIv_);
    aes.Decrypt(header.data(), total);
    header.resize(size);
    // The header CRC is the low 16 bits of the CRC-32 over every header byte after the CRC field
    // itself.
    if ((crc32(0, header.data() + 2, size - 2) & 0xFFFF) != Get16(header.data())) return wrong;
    headerKeyChecked_ = true;
    // The data begins after the salt and the padded header, not after `size`.
    end = pos_ + 8 + total;
    return 0;
}

int RarHeaderReader::ReadRar4Block(RarEntry& entry, bool& isFile) {
    std::vector<std::uint8_t> hdr;
    std::uint64_t headerEnd = 0;
    const int loaded = LoadRar4Header(hdr, headerEnd);
    if (loaded != 0) return loaded;
    const std::size_t size = hdr.size();
    const std::uint8_t type = hdr[2];
    const unsigned flags = Get16(hdr.data() + 3);
    // An end block only sets flags; the next pass of ReadFileHeader sees `sawEnd_` and moves to
    // the next volume or stops.
    if (type == kEndArcHead) {
        sawEnd_ = true;
        endSaysNextVolume_ = (flags & kEndNextVolume) != 0;
        return 0;
    }
    // Any other non-file block is skipped, together with its data when it is a long block.
    if (type != kFileHead) {
        std::uint64_t add = 0;
        if (flags & kLongBlock) {
            if (size < 11) return ERAR_BAD_DATA;
            add = Get32(hdr.data() + 7);
        }
        pos_ = headerEnd + add;
        return 0;
    }

    if (size < 32) return ERAR_BAD_DATA;
    // Headers with an embedded entry comment (version 1.5) are checked differently; skip those.
    if (!(flags & kFileComment) &&
        (crc32(0, hdr.data() + 2, static_cast<uInt>(size - 2)) & 0xFFFF) != Get16(hdr.data()))
        return ERAR_BAD_DATA;
    const std::uint8_t* p = hdr.data();
    // The sizes are 32-bit at offsets 7 and 11. With the large flag, their high halves follow the
    // fixed part at 32 and 36, and the name then starts at 40.
    std::uint64_t pack = Get32(p + 7);
    std::uint64_t unp = Get32(p + 11);
    std::size_t nameAt = 32;
    if (flags & kFileLarge) {
        if (size < 40) return ERAR_BAD_DATA;
        pack |= static_cast<std::uint64_t>(Get32(p + 32)) << 32;
        unp |= static_cast<std::uint64_t>(Get32(p + 36)) << 32;
        nameAt = 40;
    }
    const std::size_t nameSize = Get16(p + 26);
    if (nameAt + nameSize > size) return ERAR_BAD_DATA;

    entry = RarEntry{};
    entry.packSize = pack;
    entry.unpSize = unp;
    entry.hostOS = p[15];
    entry.fileCRC = Get32(p + 16);
    entry.hasCRC = true;
    entry.dosTime = Get32(p + 20);
    entry.unpVer = p[24];
    entry.method = p[25];
    entry.attr = Get32(p + 28);
    // Only the split, encrypted and solid bits of the header flags are passed on.
    entry.flags = flags & (RHDF_SPLITBEFORE | RHDF_SPLITAFTER | RHDF_ENCRYPTED | RHDF_SOLID);
    // Dictionary bits 0 to 6 give 64 KiB shifted by their value; for example 0x80 gives 4, so 1024
    // KiB.
    if ((flags & kFileDictMask) == kFileDictMask)
        entry.flags |= RHDF_DIRECTORY;
    else
        entry.dictSizeKiB = 64u << ((flags & kFileDictMask) >> 5);
    std::size_t at = nameAt + nameSize;
    // The 8-byte salt follows the name when the flag is set and the header has room for it.
    if ((flags & kFileSalt) && at + 8 <= size) {
        std::memcpy(entry.salt, p + at, 8);
        entry.hasSalt = true;
        at += 8;
    }

    const std::uint8_t* name = p + nameAt;
    // A Unicode name holds a byte-string name, a zero byte, then the encoded wide name. Without a
    // zero, the whole field is used as a byte string.
    const std::uint8_t* zero = static_cast<const std::uint8_t*>(std::memchr(name, 0, nameSize));
    std::string stored(reinterpret_cast<const char*>(name), zero ? static_cast<std::size_t>(zero - name) : nameSize);
    if ((flags & kFileUnicode) && zero) {
        entry.wideName = DecodeRar4UnicodeName(name, nameSize, static_cast<std::size_t>(zero - name));
        entry.name = Utf8Encode(entry.wideName);
    } else {
        entry.name = stored;
        entry.wideName = WideFromBytes(stored);
    }
    // This format keeps backslashes as folder separators, whatever system made the archive.
    {
        std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
        std::replace(entry.wideName.begin(), entry.wideName.end(), L'\\', L'/');
    }

    const std::uint64_t dataStart = headerEnd;
    // Data that claims to run past the end of the file is cut off at the file's end.
    dataEnd_ = pack > fileSize_ - std::min(dataStart, fileSize_) ? fileSize_ : dataStart + pack;
    entry.dataStart = dataStart;
    entry.dataEnd = dataEnd_;
    // `pos_` stays at the data start; the next ReadFileHeader call jumps to `dataEnd_`.
    pos_ = dataStart;
    isFile = true;
    return 0;
}

// The CRC field, size field and header of the format 5 block at pos_, decrypted when the
// headers are, and where the header ends.
int RarHeaderReader::LoadRar5Header(std::vector<std::uint8_t>& crcArea, std::size_t& vintSize, std::uint64_t& end) {
    std::uint64_t at = pos_;
    std::vector<std::uint8_t> plain;
    if (encryptedHeaders_) {
        if (password_.empty()) return ERAR_MISSING_PASSWORD;
        if (!haveHeaderKey_) {
            Rar5Keys keys;
            // Keys are derived once per password. A failure to derive them (for example, a work
            // factor that is not accepted) is reported as an unknown format.
            if (!DeriveRar5Keys(password_, rar5Salt_, rar5KdfCount_, keys)) return ERAR_UNKNOWN_FORMAT;
            // The stored check value is compared only when present and when its own checksum is
            // intact. A mismatch rejects the password before any decryption.
            if (rar5HasCheck_ && Rar5CheckValueIntact(rar5Check_, rar5Check_ + 8) &&
                std::memcmp(keys.check, rar5Check_, 8) != 0)
                return ERAR_BAD_PASSWORD;
            std::memcpy(headerKey_, keys.key, 32);
            haveHeaderKey_ = true;
        }
        // An encrypted format 5 header is a 16-byte IV followed by AES-256-CBC data. The first
        // block holds the CRC and size vint, which tell how much more to decrypt.
        std::uint8_t iv[16], first[16];
        if (fileSize_ - pos_ < 32 || !ReadAt(pos_, iv, 16) || !ReadAt(pos_ + 16, first, 16)) return ERAR_EREAD;
        AesCbcDecryptor aes;
        aes.Init(headerKey_, 32, iv);
        aes.Decrypt(first, 16);
        Cursor c{first + 4, 12};
        const std::uint64_t headerSize = c.Vint();
        if (c.bad || headerSize == 0 || headerSize > kMaxRar5Header)
            return headerKeyChecked_ ? ERAR_BAD_DATA : ERAR_BAD_PASSWORD;
        // Covers the CRC, the size vint and the header, rounded up to 16 bytes. For example, a
        // 1-byte vint and a 30-byte header give 35, so 48.
        const std::uint64_t total = (4 + c.at + headerSize + 15) & ~static_cast<std::uint64_t>(15);
        if (total > fileSize_ - pos_ - 16) return ERAR_BAD_DATA;
        plain.resize(static_cast<std::size_t>(total));
        if (!ReadAt(pos_ + 16, plain.data(), plain.size())) return ERAR_EREAD;
        aes.Init(headerKey_, 32, iv);
        aes.Decrypt(plain.data(), plain.size());
        vintSize = c.at;
        // The CRC covers the size vint and the header, which is exactly what `crcArea` returns.
        // Callers skip `vintSize` bytes to reach the header.
        crcArea.assign(plain.begin() + 4, plain.begin() + 4 + static_cast<std::ptrdiff_t>(c.at + headerSize));
        if (crc32(0, crcArea.data(), static_cast<uInt>(crcArea.size())) != Get32(plain.data()))
            return headerKeyChecked_ ? ERAR_BAD_DATA : ERAR_BAD_PASSWORD;
        headerKeyChecked_ = true;
        end = pos_ + 16 + total;
        return 0;
    }
    std::uint8_t raw[4 + 10];
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof raw, fileSize_ - at));
    // At least the 4 CRC bytes and one size byte are needed.
    if (n < 5 || !ReadAt(at, raw, n)) return ERAR_EREAD;
    Cursor c{raw + 4, n - 4};
    const std::uint64_t headerSize = c.Vint();
    if (c.bad || headerSize == 0 || headerSize > kMaxRar5Header) return ERAR_BAD_DATA;
    const std::uint64_t headerAt = at + 4 + c.at;
    // The whole header must lie inside the file before it is read.
    if (headerSize > fileSize_ - std::min(headerAt, fileSize_)) return ERAR_BAD_DATA;
    crcArea.resize(c.at + static_cast<std::size_t>(headerSize));
    if (!ReadAt(at + 4, crcArea.data(), crcArea.size())) return ERAR_EREAD;
    if (crc32(0, crcArea.data(), static_cast<uInt>(crcArea.size())) != Get32(raw)) return ERAR_BAD_DATA;
    vintSize = c.at;
    end = headerAt + headerSize;
    return 0;
}

int RarHeaderReader::ReadRar5Block(RarEntry& entry, bool& isFile) {
    std::vector<std::uint8_t> crcArea;
    std::size_t vintSize = 0;
    std::uint64_t headerEnd = 0;
    const int loaded = LoadRar5Header(crcArea, vintSize, headerEnd);
    if (loaded != 0) return loaded;
    const std::uint8_t* hdr = crcArea.data() + vintSize;
    const std::size_t hsize = crcArea.size() - vintSize;

    Cursor h{hdr, hsize};
    const std::uint64_t type = h.Vint();
    const std::uint64_t hflags = h.Vint();
    const std::uint64_t extraSize = (hflags & k5HasExtra) ? h.Vint() : 0;
    const std::uint64_t dataSize = (hflags & k5HasData) ? h.Vint() : 0;
    // The extra area sits at the end of the header, so it cannot be larger than the header.
    if (h.bad || extraSize > hsize) return ERAR_BAD_DATA;
    const std::uint64_t dataStart = headerEnd;
    // The next block's position, cut off at the end of the file.
    const std::uint64_t next = dataSize > fileSize_ - std::min(dataStart, fileSize_) ? fileSize_ : dataStart + dataSize;

    if (type == k5End) {
        sawEnd_ = true;
        // Bit 0 of the end header's flags says another volume follows.
        endSaysNextVolume_ = (h.Vint() & 0x01) != 0;
        return 0;
    }
    // Behind encrypted headers the archive flags are known only now, so they are added to those
    // already set.
    if (type == k5Main && encryptedHeaders_) {
        // Behind encrypted headers the archive flags are known only now.
        const std::uint64_t arcFlags = h.Vint();
        if (!h.bad) {
            if (arcFlags & 0x01) info_.flags |= ROADF_VOLUME | ROADF_NEWNUMBERING;
            if ((arcFlags & 0x01) && !(arcFlags & 0x02)) info_.flags |= ROADF_FIRSTVOLUME;
            if (arcFlags & 0x04) info_.flags |= ROADF_SOLID;
            if (arcFlags & 0x08) info_.flags |= ROADF_RECOVERY;
            if (arcFlags & 0x10) info_.flags |= ROADF_LOCK;
        }
    }
    // Other headers, service headers among them, are skipped together with their data.
    if (type != k5File) {
        pos_ = next;
        return 0;
    }

    entry = RarEntry{};
    const std::uint64_t fileFlags = h.Vint();
    entry.unpSize = h.Vint();
    entry.attr = static_cast<unsigned>(h.Vint());
    std::time_t mtime = 0;
    if (fileFlags & k5HasMtime) {
        mtime = static_cast<std::time_t>(h.U32());
        entry.hasMtime = true;
    }
    if (fileFlags & k5HasCrc) {
        entry.fileCRC = h.U32();
        entry.hasCRC = true;
    }
    const std::uint64_t compression = h.Vint();
    const std::uint64_t host = h.Vint();
    entry.name = h.Bytes(h.Vint());
    if (h.bad) return ERAR_BAD_DATA;

    // Extra records: encryption, times and links matter here.
    entry.rar5Extra.assign(reinterpret_cast<const char*>(hdr + (hsize - extraSize)),
                           static_cast<std::size_t>(extraSize));
    Cursor x{hdr + (hsize - extraSize), static_cast<std::size_t>(extraSize)};
    // Each extra record is a size vint followed by its type and body. The loop stops at the first
    // malformed record and keeps whatever it has already found.
    while (x.at < x.size && !x.bad) {
        const std::uint64_t recSize = x.Vint();
        if (x.bad || recSize == 0 || recSize > x.size - x.at) break;
        Cursor r{x.p + x.at, static_cast<std::size_t>(recSize)};
        x.at += static_cast<std::size_t>(recSize);
        const std::uint64_t recType = r.Vint();
        // Type 1 marks encryption. Type 3 carries times: flag 0x02 means a modification time,
        // stored as a 32-bit Unix time when 0x01 is set, else as a 64-bit file time. Type 5 is a
        // redirection.
        if (recType == 0x01) {
            entry.flags |= RHDF_ENCRYPTED;
        } else if (recType == 0x03) {
            const std::uint64_t tflags = r.Vint();
            if (tflags & 0x02) {
                if (tflags & 0x01)
                    mtime = static_cast<std::time_t>(r.U32());
                else
                    mtime = UnixFromFileTime(r.U64());
                entry.hasMtime = !r.bad;
            }
        } else if (recType == 0x05) {
            entry.hardLink = r.Vint() == 4;  // redirection type 4: hard link
        }
    }

    // Host 0 maps to Win32 and every other value to Unix.
    entry.hostOS = host == 0 ? RAR_HOST_WIN32 : RAR_HOST_UNIX;
    entry.dosTime = DosTimeFromUnix(mtime);
    entry.mtime = mtime;
    entry.unpVer = 50;
    // Reported in the format 4 style: 0x30 plus the 0 to 7 method from bits 7 to 9.
    entry.method = 0x30 + static_cast<unsigned>((compression >> 7) & 7);
    entry.dictSizeKiB = DictionaryKiBForRecord(ParseRar5CompressionInfo(compression).dictionarySize);
    entry.rar5Compression = compression;
    entry.packSize = dataSize;
    if (hflags & k5SplitBefore) entry.flags |= RHDF_SPLITBEFORE;
    if (hflags & k5SplitAfter) entry.flags |= RHDF_SPLITAFTER;
    // Compression bit 0x40 marks an entry that depends on earlier ones (solid).
    if (compression & 0x40) entry.flags |= RHDF_SOLID;
    if (fileFlags & k5Directory) entry.flags |= RHDF_DIRECTORY;
    entry.wideName = WideFromBytes(entry.name);

    pos_ = dataStart;
    dataEnd_ = next;
    entry.dataStart = dataStart;
    entry.dataEnd = next;
    isFile = true;
    return 0;
}

// An archive that is not a volume ends with its only file.
int RarHeaderReader::EndOfVolume() {
    if (!(info_.flags & ROADF_VOLUME)) return ERAR_END_ARCHIVE;
    // When an end block was seen, its next-volume flag alone decides whether to go on.
    if (sawEnd_) return endSaysNextVolume_ ? OpenNextVolume(true) : ERAR_END_ARCHIVE;
    // No end block (old volumes): a split entry needs the next volume; otherwise use it if present.
    return OpenNextVolume(currentSplitAfter_);
}

// When `required` is false, a missing or unreadable next volume just ends the archive. When true,
// the handler is asked up to kMaxAsks times to provide it.
int RarHeaderReader::OpenNextVolume(bool required) {
    if (volumes_.empty()) return ERAR_END_ARCHIVE;
    std::string name = NextVolumeName(volumes_.back(), (info_.flags & ROADF_NEWNUMBERING) != 0);
    for (int asks = 0;; ++asks) {
        if (FileExists(name)) {
            const int rc = OpenVolume(name, false);
            if (rc == 0) {
                // Clears the split mark so the new volume starts clean. The handler is then told
                // which file was opened, and it can refuse it.
                currentSplitAfter_ = false;
                std::string notified = name;
                if (volumeHandler_ && !volumeHandler_(notified, RAR_VOL_NOTIFY)) return ERAR_EOPEN;
                return 0;
            }
            if (!required) return ERAR_END_ARCHIVE;
            return rc;
        }
        if (!required) return ERAR_END_ARCHIVE;
        // With no handler, too many asks, or a handler refusal, the volume counts as missing.
        // Otherwise the loop checks `name` again.
        if (!volumeHandler_ || asks >= kMaxAsks || !volumeHandler_(name, RAR_VOL_ASK)) return ERAR_EOPEN;
    }
}

}  // namespace plr_unrar
