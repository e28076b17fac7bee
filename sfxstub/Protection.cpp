/*
 * Derives the password key and runs one RC4 decryption stream per protected cabinet. The password
 * is decoded from UTF-8 and re-encoded in Windows-1252 where possible, then hashed with MD5, and
 * the first five digest bytes become the key. FindProtectedRegion locates the first data block of
 * the protected folder, and SetRegion records it. Reach keys the stream on first use, asking the
 * password once for all cabinets, and moves it forward to a read position. Apply then decrypts
 * each block read and advances the position.
 */
#include "Protection.h"

#include <nettle/md5.h>

#include <algorithm>
#include <vector>

namespace dorvex {

namespace {

// Unicode code points for bytes 0x80 to 0x9F in Windows-1252, where a zero marks a byte with no
// character; index 0 is U+20AC for byte 0x80.
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::optional<uint8_t> ToCp1252(char32_t c) {
    // Below 0x80 and from 0xA0 to 0xFF the code point equals the byte; others are looked up, so
    // U+20AC gives 0x80 and U+0100 gives nothing.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return uint8_t(c);
    for (unsigned i = 0; i < 32; ++i)
        if (kCp1252High[i] && kCp1252High[i] == c) return uint8_t(0x80 + i);
    return std::nullopt;
}

// Code points of a UTF-8 string; nothing when it is not UTF-8.
std::optional<std::vector<char32_t>> DecodeUtf8(const std::string& s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        auto c = uint8_t(s[i]);
        // n is the count of continuation bytes, read from the lead byte's high bits; a stray
        // continuation byte or a lead of 0xF8 and up gives 9, the invalid mark.
        size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
        // For n > 0 the sequence must fit, so a lone "\xC3" at the end fails because i + 1 >=
        // size; for n == 0 the test never fires.
        if (n == 9 || i + n >= s.size() + (n ? 0 : 1)) return std::nullopt;
        char32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k <= n; ++k) {
            auto cc = uint8_t(s[i + k]);
            if ((cc & 0xC0) != 0x80) return std::nullopt;
            cp = cp << 6 | (cc & 0x3F);
        }
        out.push_back(cp);
        i += n + 1;
    }
    return out;
}

}  // namespace

std::array<uint8_t, 16> DerivePasswordKey(const std::string& passwordBytes) {
    md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, passwordBytes.size(), reinterpret_cast<const uint8_t*>(passwordBytes.data()));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&md5, sizeof digest, digest);
    std::array<uint8_t, 16> key{};
    std::copy(digest, digest + 5, key.begin());  // 40 bits; the rest is the provider's zero salt
    return key;
}

std::string PasswordBytes(const std::string& utf8Password) {
    auto points = DecodeUtf8(utf8Password);
    // Input that is not UTF-8, or has a character outside Windows-1252, hashes the typed bytes
    // unchanged; otherwise "é" (C3 A9) becomes the single byte E9.
    if (!points) return utf8Password;
    std::string out;
    for (char32_t c : *points) {
        auto b = ToCp1252(c);
        if (!b) return utf8Password;
        out.push_back(char(*b));
    }
    return out;
}

std::optional<uint32_t> FindProtectedRegion(const ReadAt& readAt, uint16_t folderIndex) {
    uint8_t head[kCabHeaderSize];
    CabHeader h;
    if (readAt(0, head, sizeof head) != sizeof head || ParseCabHeader(head, sizeof head, h) != CabCheck::ok)
        return std::nullopt;
    CabDirectory dir;
    if (ReadCabDirectory(readAt, h.cabinetSize, dir) != CabCheck::ok) return std::nullopt;
    unsigned index = folderIndex;
    // Markers for a folder continued from the previous cabinet map to the first folder here, and
    // continued-to-next maps to the last; with 3 folders, kFolderContinuedToNext becomes 2.
    if (index == kFolderContinuedFromPrev || index == kFolderContinuedBoth) index = 0;
    if (index == kFolderContinuedToNext) index = h.folderCount ? h.folderCount - 1u : 0u;
    // When the first entry is protected, index 1 is taken as folder 0.
    if (index == 1 && !dir.entries.empty() && (dir.entries[0].attribs & kAttribProtected)) index = 0;
    if (index >= dir.folders.size()) return std::nullopt;
    uint32_t start = dir.folders[index].dataStart;
    // The region must start after the fixed header and inside the cabinet.
    if (start <= kCabHeaderSize || start >= h.cabinetSize) return std::nullopt;
    return start;
}

bool Protection::HasRegion(const std::string& cabinet) const { return streams_.count(cabinet) != 0; }

uint32_t Protection::RegionStart(const std::string& cabinet) const {
    auto it = streams_.find(cabinet);
    // Gives 0 when no region was set for this cabinet.
    return it == streams_.end() ? 0 : it->second.start;
}

void Protection::SetRegion(const std::string& cabinet, uint32_t start) {
    // Setting a region again restarts its stream at `start` and forces a new key schedule; seen_
    // records that some cabinet was protected.
    Stream& s = streams_[cabinet];
    s.start = start;
    s.pos = start;
    s.keyed = false;
    seen_ = true;
}

bool Protection::DeriveKey(Stream& stream) {
    // asked_ makes the question come once per Protection, even after a cancel. A cancel leaves
    // password_ empty, and every later keying then fails.
    if (!asked_) {
        asked_ = true;
        password_ = ask_();
    }
    if (!password_) return false;
    auto key = DerivePasswordKey(PasswordBytes(*password_));
    // Each stream gets its own RC4 state from the same key, so each cabinet's keystream starts
    // fresh at its region start.
    arcfour_set_key(&stream.rc4, key.size(), key.data());
    stream.keyed = true;
    return true;
}

bool Protection::Reach(const std::string& cabinet, uint64_t position, const std::function<bool(uint64_t)>& seekTo,
                       const ReadPlain& readPlain) {
    auto it = streams_.find(cabinet);
    if (it == streams_.end()) return false;
    Stream& s = it->second;
    // An RC4 keystream cannot be rewound, so a position before the current one fails; an equal
    // position needs no work.
    if (position < s.pos) return false;  // the stream cannot go back
    if (!s.keyed && !DeriveKey(s)) return false;
    if (position > s.pos) {
        // Run the stream up to the position, discarding what lies between.
        if (!seekTo(s.pos)) return false;
        uint8_t skip[8192];
        while (s.pos < position) {
            size_t n = size_t(std::min<uint64_t>(sizeof skip, position - s.pos));
            int64_t got = readPlain(skip, n);
            if (got <= 0) return false;
            arcfour_crypt(&s.rc4, size_t(got), skip, skip);
            s.pos += uint64_t(got);
        }
    }
    return true;
}

void Protection::Apply(const std::string& cabinet, uint8_t* data, size_t size) {
    // The caller must have read `data` at the stream position; the keystream and pos both move on
    // by `size`.
    Stream& s = streams_[cabinet];
    arcfour_crypt(&s.rc4, size, data, data);
    s.pos += size;
}

}  // namespace dorvex
