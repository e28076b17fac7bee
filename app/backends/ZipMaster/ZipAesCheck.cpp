/*
 * Checks one archive entry's WinZip AES authentication code against its raw stored bytes. Keys are
 * derived from the password with PBKDF2-HMAC-SHA1 over the entry's salt, and the two-byte password
 * verifier is compared first. The rest of the stream then goes through HMAC-SHA1 while the last
 * ten bytes are held back, because those ten are the stored code the digest must match.
 */
#include "ZipAesCheck.h"

#include <nettle/hmac.h>
#include <nettle/pbkdf2.h>
#include <zip.h>

#include <cstring>
#include <vector>

namespace pellora {

// Returns false for a failed stat, an entry that is not AES, a short read, a wrong verifier or a
// mismatching code; true needs the whole stream read and exactly ten bytes held at its end.
bool AesAuthenticationMatches(zip_t* archive, std::uint64_t index, const QByteArray& password) {
    zip_stat_t st;
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_ENCRYPTION_METHOD)) return false;
    std::size_t keyLength = 0;
    switch (st.encryption_method) {
        case ZIP_EM_AES_128:
            keyLength = 16;
            break;
        case ZIP_EM_AES_192:
            keyLength = 24;
            break;
        case ZIP_EM_AES_256:
            keyLength = 32;
            break;
        default:
            return false;
    }
    // The salt is half the key length: 8, 12 or 16 bytes for AES-128, 192 or 256.
    const std::size_t saltLength = keyLength / 2;
    constexpr std::size_t kVerifierLength = 2, kMacLength = 10;

    // The raw stored bytes: salt, password verifier, encrypted data, authentication code.
    zip_file_t* raw = zip_fopen_index(archive, index, ZIP_FL_ENCRYPTED);
    if (!raw) return false;
    std::vector<unsigned char> head(saltLength + kVerifierLength);
    if (zip_fread(raw, head.data(), head.size()) != static_cast<zip_int64_t>(head.size())) {
        zip_fclose(raw);
        return false;
    }
    // The derived material is the encryption key, then the authentication key, then two verifier
    // bytes; for AES-256 that is 32 + 32 + 2 = 66 bytes. Only the second key and the verifier are
    // used here.
    std::vector<unsigned char> keys(2 * keyLength + kVerifierLength);
    pbkdf2_hmac_sha1(static_cast<std::size_t>(password.size()),
                     reinterpret_cast<const std::uint8_t*>(password.constData()), 1000, saltLength, head.data(),
                     keys.size(), keys.data());
    // A wrong password usually fails here, before the whole entry is read.
    if (std::memcmp(keys.data() + 2 * keyLength, head.data() + saltLength, kVerifierLength) != 0) {
        zip_fclose(raw);
        return false;
    }
    struct hmac_sha1_ctx mac;
    hmac_sha1_set_key(&mac, keyLength, keys.data() + keyLength);
    // Everything but the last 10 bytes is authenticated data; keep a 10-byte tail back.
    std::vector<unsigned char> buffer(256 * 1024 + kMacLength);
    std::size_t held = 0;
    std::uint64_t total = head.size();
    for (;;) {
        const zip_int64_t got = zip_fread(raw, buffer.data() + held, buffer.size() - held);
        if (got < 0) {
            // For stored entries libzip's bogus CRC check sits on the raw stream too; past the
            // last byte it is no error.
            const bool atEnd = (st.valid & ZIP_STAT_COMP_SIZE) && total == st.comp_size &&
                               zip_error_code_zip(zip_file_get_error(raw)) == ZIP_ER_CRC;
            if (!atEnd) {
                zip_fclose(raw);
                return false;
            }
            break;
        }
        if (got == 0) break;
        total += static_cast<std::uint64_t>(got);
        held += static_cast<std::size_t>(got);
        // Each read lands after the ten held bytes. Everything but the last ten is authenticated,
        // and those ten move to the front. Example: 10 held + 4000 read gives 4010; 4000 are
        // hashed and 10 stay.
        if (held > kMacLength) {
            hmac_sha1_update(&mac, held - kMacLength, buffer.data());
            std::memmove(buffer.data(), buffer.data() + held - kMacLength, kMacLength);
            held = kMacLength;
        }
    }
    zip_fclose(raw);
    // Fewer than ten bytes after the verifier means the stored code is missing.
    if (held != kMacLength) return false;
    unsigned char digest[SHA1_DIGEST_SIZE];
    hmac_sha1_digest(&mac, sizeof digest, digest);
    // Only the first ten bytes of the SHA-1 digest are compared.
    return std::memcmp(digest, buffer.data(), kMacLength) == 0;
}

}  // namespace pellora
