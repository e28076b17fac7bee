// Cabinets whose data blocks are protected with a password: an RC4 stream that begins at the
// first data block of the protected folder and runs to the end of the cabinet file. The key is
// the one the Windows Base cryptographic provider derives for an exportable RC4 key from the
// MD5 of the password: 40 bits of the digest followed by 88 zero bits of salt.
#pragma once
#include <nettle/arcfour.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "CabDirectory.h"

namespace dorvex {

// The 16-byte RC4 key for `password` (bytes as they are hashed).
std::array<uint8_t, 16> DerivePasswordKey(const std::string& passwordBytes);

// The password's characters in their Windows-1252 form when every one has one, else as typed.
std::string PasswordBytes(const std::string& utf8Password);

// Where the protected region of the cabinet starts, for the folder of a protected entry;
// nothing when the header does not allow it.
std::optional<uint32_t> FindProtectedRegion(const ReadAt& readAt, uint16_t folderIndex);

// The protected regions of the cabinet files of one run, each an RC4 stream of its own, and the
// password, asked at most once.
class Protection {
public:
    // Asks the password; nothing when the user cancels.
    using AskPassword = std::function<std::optional<std::string>()>;

    explicit Protection(AskPassword ask) : ask_(std::move(ask)) {}

    bool Seen() const { return seen_; }
    bool HasRegion(const std::string& cabinet) const;
    void SetRegion(const std::string& cabinet, uint32_t start);
    uint32_t RegionStart(const std::string& cabinet) const;

    // Brings the stream of `cabinet` to `position` (at or after its region start), reading what
    // lies between through `readPlain` after `seekTo` the stream position; derives the key first.
    // False when the stream cannot go there (it cannot go back) or there is no key.
    using ReadPlain = std::function<int64_t(void* buffer, size_t size)>;
    bool Reach(const std::string& cabinet, uint64_t position, const std::function<bool(uint64_t)>& seekTo,
               const ReadPlain& readPlain);
    // Decrypts bytes read at the stream position and moves it on.
    void Apply(const std::string& cabinet, uint8_t* data, size_t size);

private:
    struct Stream {
        uint32_t start = 0;
        uint64_t pos = 0;
        bool keyed = false;
        arcfour_ctx rc4{};
    };
    bool DeriveKey(Stream& stream);

    AskPassword ask_;
    bool seen_ = false;
    bool asked_ = false;
    std::optional<std::string> password_;
    std::map<std::string, Stream> streams_;
};

}  // namespace dorvex
