/*
 * Tests, skips or extracts one listed RAR entry. `PackedSource` pulls the packed bytes through the
 * header reader part after part across volumes, decrypting with AES or the 2.0 cipher. A plain
 * copy (stored data) or the unpacker turns those bytes into output for an `EntrySink`, which
 * writes the file or collects link text, feeds the callback, and keeps the CRC32 and the BLAKE2sp
 * digest. `Process` and `Extract` then check size, CRC and digest against the header, and use the
 * salts already proven to tell a wrong password from damaged data. Keys are cached per salt and
 * dropped when the password changes.
 */
#include "RarOwnDataReader.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>

#include "RarBlake2.h"
#include "RarCompressionInfo.h"
#include "RarCrypt.h"
#include "platform/safewrite/EntryName.h"

namespace plr_unrar {

namespace {

constexpr unsigned kHostUnix = 3;

bool SafeSteps(const std::string& name, std::vector<std::string>& steps) {
    using namespace pellora::safewrite;
    std::string trimmed = name;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    EntryPath path = SplitEntryName(trimmed, Separators::Slash);
    // The name is refused when it is rooted, has a parent step, holds a zero byte or has no steps
    // at all.
    if (path.rooted || path.parentStep || path.zeroByte || path.steps.empty()) return false;
    steps = std::move(path.steps);
    return true;
}

std::time_t TimeFromDos(std::uint32_t dos) {
    std::tm t{};
    // DOS layout: years since 1980 in bits 25-31, month 21-24, day 16-20, hour 11-15, minute 5-10,
    // and two-second units in bits 0-4. A year field of 44 gives tm_year 124, which is 2024.
    t.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
    t.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
    t.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
    t.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
    t.tm_min = static_cast<int>((dos >> 5) & 0x3F);
    t.tm_sec = static_cast<int>((dos & 0x1F) * 2);
    // The stamp is read as local time, and mktime is left to decide daylight saving.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Only Unix hosts are checked; their attributes carry the st_mode file type, and 0xA000 is the
// symbolic link type.
bool IsSymlink(const RarEntry& e) { return e.hostOS == kHostUnix && (e.attr & 0xF000) == 0xA000; }

// Reads format 5's variable-length integers from `at` on; false when the bytes run out.
bool ReadVint(std::string_view x, std::size_t& at, std::uint64_t& v) {
    v = 0;
    // Each byte gives 7 bits, lowest group first, and a set high bit means more follow. The bytes
    // 0x96 0x01 give 0x16 | 1<<7 = 150. After ten bytes the read gives up.
    for (int shift = 0; shift < 64 && at < x.size(); shift += 7) {
        const std::uint8_t b = static_cast<std::uint8_t>(x[at++]);
        v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}

// The body (after its type) of the first extra record of `type` in format 5's extra area.
bool FindExtraRecord(std::string_view x, std::uint64_t type, std::string_view& body) {
    std::size_t at = 0;
    while (at < x.size()) {
        std::uint64_t size = 0, found = 0;
        // Each record starts with a size that covers its type and body. A size of zero or one
        // running past the area ends the search.
        if (!ReadVint(x, at, size) || size == 0 || size > x.size() - at) return false;
        const std::size_t end = at + static_cast<std::size_t>(size);
        // The type must lie within the record's own size.
        if (!ReadVint(x, at, found) || at > end) return false;
        if (found == type) {
            body = x.substr(at, end - at);
            return true;
        }
        at = end;
    }
    return false;
}

// Format 5: the BLAKE2sp digest among the entry's extra records, when it has one.
bool Rar5BlakeDigest(const RarEntry& e, std::uint8_t digest[32]) {
    std::string_view body;
    // Only format 5 entries (unpVer 50) are searched, and record type 0x02 holds the hash.
    if (e.unpVer != 50 || !FindExtraRecord(e.rar5Extra, 0x02, body)) return false;
    std::size_t at = 0;
    std::uint64_t hashType = 0;
    // Only hash type 0 is used, and it must be followed by a full 32-byte digest.
    if (!ReadVint(body, at, hashType) || hashType != 0 || body.size() - at < 32) return false;
    std::memcpy(digest, body.data() + at, 32);
    return true;
}

// Sends the unpacked bytes to the file, the checksums and the progress callback.
class EntrySink : public ByteSink {
public:
    EntrySink(int fd, PROCESSDATAPROC proc, std::string* collect, const RarEntry& entry)
        : fd_(fd), proc_(proc), collect_(collect) {
        // The BLAKE2sp state exists only for entries that carry a digest, so `DigestMatches`
        // passes the rest.
        if (Rar5BlakeDigest(entry, expected_)) blake_ = std::make_unique<Blake2sp>();
    }
    bool Write(const std::uint8_t* data, std::size_t size) override {
        // CRC and total count every byte passed in, including those later refused by the text cap,
        // the file write or the callback.
        crc_ = crc32_z(crc_, data, size);
        if (blake_) blake_->Update(data, size);
        total_ += size;
        if (collect_) {
            // The collected text is capped at 64 KiB; going past the cap fails the write.
            if (collect_->size() + size > 65536) return false;  // a link text, not a file
            collect_->append(reinterpret_cast<const char*>(data), size);
        }
        if (fd_ >= 0) {
            for (std::size_t done = 0; done < size;) {
                const ssize_t n = ::write(fd_, data + done, size - done);
                // An interrupted write is retried; a zero or failing write marks the sink failed.
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    writeFailed_ = true;
                    return false;
                }
                done += static_cast<std::size_t>(n);
            }
        }
        if (proc_) {
            for (std::size_t done = 0; done < size;) {
                // The callback takes int sizes, so a large buffer is handed over in pieces of at
                // most INT_MAX bytes.
                const int part = static_cast<int>(std::min<std::size_t>(size - done, INT_MAX));
                if (proc_(const_cast<std::uint8_t*>(data) + done, part) == 0) {
                    stopped_ = true;  // the caller asked to stop
                    return false;
                }
                done += static_cast<std::size_t>(part);
            }
        }
        return true;
    }
    std::uint32_t Crc() const { return static_cast<std::uint32_t>(crc_); }
    // True when the entry keeps no BLAKE2sp digest or the data has it (as a MAC with `macKey`).
    bool DigestMatches(const std::uint8_t* macKey) {
        if (!blake_) return true;
        std::uint8_t digest[32];
        blake_->Final(digest);
        blake_.reset();
        // With a MAC key the digest is turned into the MAC in place before it is compared.
        if (macKey) Rar5DigestMac(digest, macKey, digest);
        return std::memcmp(digest, expected_, 32) == 0;
    }
    std::uint64_t Total() const { return total_; }
    bool WriteFailed() const { return writeFailed_; }
    bool Stopped() const { return stopped_; }

private:
    int fd_;
    PROCESSDATAPROC proc_;
    std::string* collect_;
    // The CRC starts from zlib's initial value, and each `Write` continues it.
    uLong crc_ = crc32(0, nullptr, 0);
    std::uint64_t total_ = 0;
    bool writeFailed_ = false;
    bool stopped_ = false;
    std::unique_ptr<Blake2sp> blake_;
    std::uint8_t expected_[32] = {};
};

}  // namespace

// The packed bytes of an entry, part after part across the volumes. Encrypted data is one
// cipher stream over all parts (a part need not end on a block boundary).
class PackedSource : public ByteSource {
public:
    // `key` (of `keySize` bytes) and `iv` decrypt the data; no key: plain data.
    PackedSource(RarOwnDataReader& owner, const RarEntry& entry, const std::uint8_t* key, std::size_t keySize,
                 const std::uint8_t* iv)
        : owner_(owner), part_(entry) {
        pos_ = part_.dataStart;
        encrypted_ = key != nullptr;
        if (encrypted_) aes_.Init(key, keySize, iv);
    }
    // Format 2.0 entries are encrypted with that format's own cipher instead.
    void UseRar20Cipher(const std::string& password) {
        rar20_ = std::make_unique<Rar20Decryptor>(password);
        encrypted_ = true;
    }

    std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
        if (!encrypted_) return ReadRaw(buffer, size);
        // Decryption needs at least one 16-byte block of room; a smaller buffer reads nothing.
        // Both callers here pass multiples of 16.
        if (size < 16) return 0;
        // Whole blocks only: gather the raw bytes, which may come from two parts.
        std::size_t want = size - size % 16;
        std::size_t got = 0;
        while (got < want) {
            const std::size_t n = ReadRaw(buffer + got, want - got);
            if (n == 0) break;
            got += n;
        }
        // Fewer than `want` bytes arrive only when the data runs out. Of 40 gathered bytes, 32 are
        // decrypted and returned.
        got -= got % 16;  // a cut last block cannot be decrypted
        if (rar20_)
            rar20_->Decrypt(buffer, got);
        else
            aes_.Decrypt(buffer, got);
        return got;
    }
    bool Failed() const override { return error_ != 0; }
    int Error() const { return error_; }
    std::uint32_t LastPartCrc() const { return part_.fileCRC; }

private:
    std::size_t ReadRaw(std::uint8_t* buffer, std::size_t size) {
        // An error is sticky: once set, every later read returns 0.
        while (error_ == 0) {
            // Reads are served from the current part, never past its `dataEnd`.
            if (pos_ < part_.dataEnd) {
                const std::uint64_t n = std::min<std::uint64_t>(size, part_.dataEnd - pos_);
                if (!owner_.reader_.ReadData(pos_, buffer, static_cast<std::size_t>(n))) {
                    error_ = ERAR_EREAD;
                    return 0;
                }
                pos_ += n;
                return static_cast<std::size_t>(n);
            }
            // Without the split-after flag the entry ends in this volume.
            if (!(part_.flags & RHDF_SPLITAFTER)) return 0;
            RarEntry next;
            // The header reader moves to the next volume. `part_` is replaced, so `LastPartCrc`
            // reports the last part reached.
            const int rc = owner_.reader_.NextPart(next);
            if (rc != 0) {
                error_ = rc;
                return 0;
            }
            part_ = next;
            pos_ = part_.dataStart;
        }
        return 0;
    }

    RarOwnDataReader& owner_;
    RarEntry part_;
    std::uint64_t pos_ = 0;
    bool encrypted_ = false;
    AesCbcDecryptor aes_;
    std::unique_ptr<Rar20Decryptor> rar20_;
    int error_ = 0;
};

void RarOwnDataReader::SetPassword(const std::string& password) {
    // Setting the same password keeps the key caches and the proven salts.
    if (password == password_) return;
    password_ = password;
    keys_.clear();
    rar5Keys_.clear();
    // Salts proven under the old password say nothing about the new one.
    provenSalts_.clear();
}

// The returned reference stays valid until `keys_` is next cleared, by a later miss or by
// `SetPassword`.
const RarOwnDataReader::KeyPair& RarOwnDataReader::KeyFor(const std::uint8_t salt[8]) {
    const std::string id(reinterpret_cast<const char*>(salt), 8);
    auto found = keys_.find(id);
    if (found != keys_.end()) return found->second;
    // The cache is bounded: once it holds more than 64 keys, all are dropped before the new one is
    // added.
    if (keys_.size() > 64) keys_.clear();
    KeyPair k;
    DeriveRar3Key(password_, salt, k.key, k.iv);
    return keys_.emplace(id, k).first->second;
}

// An encrypted entry that comes out wrong points at the password, unless the same key has
// already unpacked an entry whole (then the data is damaged).
int RarOwnDataReader::WrongData(const RarEntry& entry) const {
    if (!(entry.flags & RHDF_ENCRYPTED)) return ERAR_BAD_DATA;
    const std::string salt(reinterpret_cast<const char*>(entry.salt), 8);
    // An encrypted entry whose salt is not yet proven is reported as a bad password; a proven salt
    // means damaged data.
    return provenSalts_.count(salt) ? ERAR_BAD_DATA : ERAR_BAD_PASSWORD;
}

void RarOwnDataReader::Proven(const RarEntry& entry) {
    if (entry.flags & RHDF_ENCRYPTED) provenSalts_.insert(std::string(reinterpret_cast<const char*>(entry.salt), 8));
}

bool RarOwnDataReader::CrcMatches(std::uint32_t crc, const RarEntry& entry) const {
    if (!entry.hasCRC) return true;
    // `crcMacKey_` is set by a successful `Unpack` for format 5 entries that use a MAC. The
    // computed CRC is then turned into that MAC before comparing.
    return (crcMacKey_ ? Rar5CrcMac(crc, crcMacKey_) : crc) == entry.fileCRC;
}

// Format 5 data asks for its dictionary in the header; beyond Pellora's ceiling (4 GiB) the
// entry is refused before anything is allocated or written. Stored data needs none.
bool RarOwnDataReader::DictionaryAllowed(const RarEntry& entry) {
    // Directories and entries of formats before 5 pass without a check.
    if (entry.unpVer != 50 || (entry.flags & RHDF_DIRECTORY)) return true;
    const Rar5CompressionInfo info = ParseRar5CompressionInfo(entry.rar5Compression);
    // Method 0 stores the data and needs no window.
    return info.method == 0 || info.dictionarySize <= RarUnpacker::kMaxRar5Window;
}

bool RarOwnDataReader::Supports(const RarEntry& entry) {
    if (entry.flags & RHDF_DIRECTORY) return true;
    if (entry.unpVer == 50) return ParseRar5CompressionInfo(entry.rar5Compression).Known();
    // Entries below version 2.0 are refused only when encrypted.
    if ((entry.flags & RHDF_ENCRYPTED) && entry.unpVer < 20) return false;  // the ciphers of 1.3 and 1.5
    // Method 0x30 is stored data, which needs no unpacker version.
    return entry.method == 0x30 || RarUnpacker::KnowsVersion(entry.unpVer);
}

// The packed data is sent through `sink`. The `crc` and `size` arguments are left untouched;
// callers read the results from the sink.
int RarOwnDataReader::Unpack(RarEntry& entry, ByteSink& sink, std::uint32_t& crc, std::uint64_t& size,
                             bool& sinkStopped) {
    (void)crc;
    (void)size;
    sinkStopped = false;
    // This is cleared first so that a failing entry keeps no MAC key from the one before.
    crcMacKey_ = nullptr;
    const bool encrypted = (entry.flags & RHDF_ENCRYPTED) != 0;
    if (encrypted && password_.empty()) return ERAR_MISSING_PASSWORD;
    const std::uint8_t* key = nullptr;
    const std::uint8_t* iv = nullptr;
    // The AES key is 16 bytes for formats 2.9 to 4; format 5 switches to 32 below.
    std::size_t keySize = 16;
    Rar5File rar5;
    if (entry.unpVer == 50) {
        const int rc = Rar5Setup(entry, rar5);
        if (rc != 0) return rc;
        if (encrypted) {
            key = rar5.keys->key;
            iv = rar5.iv;
            keySize = 32;
        }
    } else if (encrypted && entry.unpVer >= 29) {
        const KeyPair& k = KeyFor(entry.salt);
        key = k.key;
        iv = k.iv;
    }
    PackedSource source(*this, entry, key, keySize, iv);
    if (encrypted && entry.unpVer < 29) source.UseRar20Cipher(password_);
    if (entry.method == 0x30) {
        std::vector<std::uint8_t> buffer(0x10000);
        // Stored data is copied up to `unpSize`; bytes beyond it are cut off.
        std::uint64_t left = entry.unpSize;
        while (left > 0) {
            const std::size_t n = source.Read(buffer.data(), buffer.size());
            if (n == 0) break;
            const std::size_t use = static_cast<std::size_t>(std::min<std::uint64_t>(n, left));
            if (!sink.Write(buffer.data(), use)) {
                sinkStopped = true;
                break;
            }
            left -= use;
        }
        // Read the rest of a split entry so that the header reader stands at its last part.
        std::uint8_t rest[4096];
        while (!sinkStopped && source.Read(rest, sizeof rest) > 0) {
        }
    } else {
        // The solid flag is handed to the unpacker with the data.
        const bool solid = (entry.flags & RHDF_SOLID) != 0;
        const RarUnpacker::Result r =
            entry.unpVer == 50 ? unpacker_.Unpack5(source, entry.unpSize, ParseRar5CompressionInfo(entry.rar5Compression),
                                                   solid, sink)
                               : unpacker_.Unpack(source, entry.unpSize, entry.unpVer, solid, sink);
        sinkStopped = r == RarUnpacker::Result::SinkStopped;
        std::uint8_t rest[4096];
        // As with stored data, the rest of the packed bytes is drained unless the sink stopped.
        while (!sinkStopped && source.Read(rest, sizeof rest) > 0) {
        }
    }
    // Read and volume errors take precedence over anything the sink reported.
    if (source.Error() != 0) return source.Error();
    // After draining, the source stands at the last part, whose CRC covers the whole file.
    entry.fileCRC = source.LastPartCrc();
    // The MAC key is set only here, after success, so `CrcMatches` and `DigestMatches` in the
    // callers use it.
    crcMacKey_ = rar5.useMac ? rar5.keys->hashKey : nullptr;
    return 0;
}

// Format 5: the entry's encryption record, its keys (derived once per salt) and the password check.
int RarOwnDataReader::Rar5Setup(const RarEntry& entry, Rar5File& file) {
    // Compression information that cannot be parsed is treated as an unknown format.
    if (!ParseRar5CompressionInfo(entry.rar5Compression).Known()) return ERAR_UNKNOWN_FORMAT;  // a later version
    if (!(entry.flags & RHDF_ENCRYPTED)) return 0;
    std::string_view x;
    if (!FindExtraRecord(entry.rar5Extra, 0x01, x)) return ERAR_UNKNOWN_FORMAT;
    std::size_t at = 0;
    std::uint64_t version = 0, flags = 0;
    // The record holds version 0, flags, a count byte, a 16-byte salt, a 16-byte IV and, with flag
    // 1, a 12-byte check. That is at least 33 or 45 bytes after the two integers.
    if (!ReadVint(x, at, version) || !ReadVint(x, at, flags) || version != 0 ||
        x.size() - at < 1 + 16 + 16 + ((flags & 1) ? 12 : 0))
        return ERAR_UNKNOWN_FORMAT;
    const unsigned count = static_cast<std::uint8_t>(x[at]);
    const std::string salt(x.substr(at + 1, 16));
    std::memcpy(file.iv, x.data() + at + 17, 16);
    const std::string check = (flags & 1) ? std::string(x.substr(at + 33, 12)) : std::string();
    file.useMac = (flags & 2) != 0;
    // Keys are cached by salt plus count, so the same salt with another count is derived again.
    const std::string id = salt + static_cast<char>(count);
    auto found = rar5Keys_.find(id);
    if (found == rar5Keys_.end()) {
        Rar5Keys keys;
        if (!DeriveRar5Keys(password_, reinterpret_cast<const std::uint8_t*>(salt.data()), count, keys))
            return ERAR_UNKNOWN_FORMAT;
        // This cache is bounded at 16 entries, all dropped at once. `file.keys` points into it, so
        // it holds only until the next clear.
        if (rar5Keys_.size() > 16) rar5Keys_.clear();
        found = rar5Keys_.emplace(id, keys).first;
    }
    file.keys = &found->second;
    const auto* c = reinterpret_cast<const std::uint8_t*>(check.data());
    // The first 8 check bytes are compared with the derived check value. The rest verify the check
    // bytes themselves; a damaged check is ignored instead of failing the password.
    if (!check.empty() && Rar5CheckValueIntact(c, c + 8) && std::memcmp(file.keys->check, c, 8) != 0)
        return ERAR_BAD_PASSWORD;
    return 0;
}

// RAR_EXTRACT writes to disk. Any other operation is a test, unless it is RAR_SKIP, which only
// consumes the data and always returns 0 once past the first checks.
int RarOwnDataReader::Process(RarEntry& entry, int operation, const std::string& destPath, PROCESSDATAPROC dataProc) {
    // Unsupported methods and oversized dictionaries are refused before anything is read or
    // allocated.
    if (!Supports(entry)) return ERAR_UNKNOWN_FORMAT;
    if (!DictionaryAllowed(entry)) return ERAR_LARGE_DICT;
    if (operation == RAR_EXTRACT) return Extract(entry, destPath, dataProc);
    if (entry.flags & RHDF_DIRECTORY) return 0;
    // Skipping an encrypted entry without a password reads none of its data.
    if (operation == RAR_SKIP && (entry.flags & RHDF_ENCRYPTED) && password_.empty()) return 0;
    // A test sends the data to the callback, a skip sends it nowhere, and neither writes a file.
    EntrySink sink(-1, operation == RAR_SKIP ? nullptr : dataProc, nullptr, entry);
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    bool stopped = false;
    const int rc = Unpack(entry, sink, crc, size, stopped);
    if (operation == RAR_SKIP) return 0;
    if (rc != 0) return rc;
    // Stopping at the callback's request is reported as ERAR_UNKNOWN.
    if (stopped) return ERAR_UNKNOWN;
    if (sink.Total() != entry.unpSize || !CrcMatches(sink.Crc(), entry) || !sink.DigestMatches(crcMacKey_)) {
        return WrongData(entry);
    }
    Proven(entry);
    return 0;
}

int RarOwnDataReader::Extract(RarEntry& entry, const std::string& destPath, PROCESSDATAPROC dataProc) {
    using pellora::safewrite::WriteError;
    std::vector<std::string> steps;
    if (!SafeSteps(entry.name, steps)) return ERAR_ECREATE;
    // The destination root is opened again only when `destPath` changes.
    if (!target_.IsOpen() || targetPath_ != destPath) {
        WriteError error;
        if (!target_.Open(destPath, true, error)) return ERAR_ECREATE;
        targetPath_ = destPath;
    }
    WriteError error;
    // An exact header time wins over the DOS stamp.
    const std::time_t mtime = entry.hasMtime ? entry.mtime : TimeFromDos(entry.dosTime);
    if (entry.flags & RHDF_DIRECTORY) {
        pellora::safewrite::UniqueFd folder = target_.OpenFolder(steps, error);
        if (!folder) return ERAR_ECREATE;
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = mtime;
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ::futimens(folder.Get(), times);
        return 0;
    }
    if (entry.flags & RHDF_ENCRYPTED && password_.empty()) return ERAR_MISSING_PASSWORD;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    bool stopped = false;
    // A symbolic link's target text is unpacked into memory, capped at 64 KiB, and checked before
    // the link is made.
    if (IsSymlink(entry)) {
        std::string text;
        EntrySink sink(-1, dataProc, &text, entry);
        const int rc = Unpack(entry, sink, crc, size, stopped);
        if (rc != 0) return rc;
        if (sink.Stopped()) return ERAR_UNKNOWN;
        if (sink.Total() != entry.unpSize || !CrcMatches(sink.Crc(), entry) || !sink.DigestMatches(crcMacKey_))
            return WrongData(entry);
        Proven(entry);
        return target_.MakeSymlink(steps, text, error) ? 0 : ERAR_ECREATE;
    }
    // Unix hosts keep their permission bits. Other hosts get 0444 when attribute bit 0 (read-only)
    // is set, else 0644.
    const unsigned mode = entry.hostOS == kHostUnix ? (entry.attr & 0777) : ((entry.attr & 0x01) ? 0444 : 0644);
    pellora::safewrite::OutputFile file;
    if (!target_.CreateFile(steps, mode, file, error)) {
        // The data is still unpacked: the entries after it in a solid archive build on it.
        EntrySink none(-1, nullptr, nullptr, entry);
        // The outcome of this unpack is ignored; the creation error is what gets reported.
        Unpack(entry, none, crc, size, stopped);
        return ERAR_ECREATE;
    }
    EntrySink sink(file.Fd(), dataProc, nullptr, entry);
    const int rc = Unpack(entry, sink, crc, size, stopped);
    if (rc != 0) return rc;  // the file is removed with `file`
    if (sink.WriteFailed()) return ERAR_EWRITE;
    if (sink.Stopped()) return ERAR_UNKNOWN;
    if (sink.Total() != entry.unpSize || !CrcMatches(sink.Crc(), entry) || !sink.DigestMatches(crcMacKey_))
        return WrongData(entry);
    Proven(entry);
    // The modification time is set before the commit.
    file.SetModified(mtime, 0);
    // A failed commit is reported as a write error.
    return file.Commit(error) ? 0 : ERAR_EWRITE;
}

}  // namespace plr_unrar
