/*
 * Implements the ciphers, digests and key derivations used to open encrypted archives. The 2.9 to
 * 4 key comes from RarSha1, a SHA-1 whose Update may overwrite whole blocks taken from the
 * caller's buffer. DeriveRar3Key runs it over the UTF-16LE password and salt, reading running
 * digests along the way for the IV. Format 5 runs one PBKDF2-HMAC-SHA256 chain past its round
 * count to get three values, and HMAC helpers turn stored checksums into MACs. Each
 * AesCbcDecryptor and Rar20Decryptor carries state from one Decrypt call to the next, so an
 * entry's blocks must be fed to it in order from the start.
 */
#include "RarCrypt.h"

#include <zlib.h>

#include <algorithm>

#include <nettle/aes.h>
#include <nettle/cbc.h>
#include <nettle/hmac.h>
#include <nettle/sha2.h>

#include <cstring>
#include <vector>

#include "RarText.h"

namespace plr_unrar {

namespace {

// Called only with shifts of 1, 5 and 30, so neither shift reaches 32.
std::uint32_t Rol(std::uint32_t v, unsigned n) { return (v << n) | (v >> (32 - n)); }

// Passwords of formats 2.9 to 4 are hashed as UTF-16LE.
std::vector<std::uint8_t> Utf16Le(const std::string& utf8) {
    // Code points from 0x10000 become surrogate pairs, low byte first; U+1F600 gives c = 0xF600,
    // hi = 0xD83D, lo = 0xDE00, written as 3D D8 00 DE.
    std::vector<std::uint8_t> out;
    const std::wstring wide = WideFromBytes(utf8);
    for (wchar_t wc : wide) {
        std::uint32_t c = static_cast<std::uint32_t>(wc);
        if (c >= 0x10000) {
            c -= 0x10000;
            const std::uint32_t hi = 0xD800 + (c >> 10), lo = 0xDC00 + (c & 0x3FF);
            out.push_back(static_cast<std::uint8_t>(hi));
            out.push_back(static_cast<std::uint8_t>(hi >> 8));
            out.push_back(static_cast<std::uint8_t>(lo));
            out.push_back(static_cast<std::uint8_t>(lo >> 8));
        } else {
            out.push_back(static_cast<std::uint8_t>(c));
            out.push_back(static_cast<std::uint8_t>(c >> 8));
        }
    }
    return out;
}

}  // namespace

// The standard SHA-1 starting state; buffer_ is zeroed and count_ starts at 0.
RarSha1::RarSha1() : h_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u}, buffer_{} {}

// Reads the block as big-endian words and runs the usual 80 rounds. With writeBack it stores
// w[64..79] little-endian over the same 64 bytes, which changes the caller's data when Update
// passes a block in place.
void RarSha1::Transform(std::uint8_t* block, bool writeBack) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = (static_cast<std::uint32_t>(block[4 * i]) << 24) | (static_cast<std::uint32_t>(block[4 * i + 1]) << 16) |
               (static_cast<std::uint32_t>(block[4 * i + 2]) << 8) | block[4 * i + 3];
    for (int i = 16; i < 80; ++i) w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const std::uint32_t t = Rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rol(b, 30);
        b = a;
        a = t;
    }
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
    if (writeBack) {
        // The last sixteen expanded words, in the byte order of the machines the format came from.
        for (int i = 0; i < 16; ++i) {
            const std::uint32_t v = w[64 + i];
            block[4 * i] = static_cast<std::uint8_t>(v);
            block[4 * i + 1] = static_cast<std::uint8_t>(v >> 8);
            block[4 * i + 2] = static_cast<std::uint8_t>(v >> 16);
            block[4 * i + 3] = static_cast<std::uint8_t>(v >> 24);
        }
    }
}

// j is the number of bytes already buffered. Once the buffer can be filled, it is hashed first,
// then whole blocks are hashed straight from data, and the rest is buffered. Example: j = 60, size
// = 100 puts 4 bytes in the buffer, hashes data[4..67] in place and buffers the last 32. Only
// those in-place blocks can be rewritten, so which bytes change depends on the running count.
void RarSha1::Update(std::uint8_t* data, std::size_t size, bool modifiesData) {
    std::size_t j = static_cast<std::size_t>(count_ & 63);
    count_ += size;
    std::size_t i = 0;
    if (j + size > 63) {
        i = 64 - j;
        std::memcpy(buffer_ + j, data, i);
        Transform(buffer_, false);
        for (; i + 63 < size; i += 64) Transform(data + i, modifiesData);
        j = 0;
    }
    std::memcpy(buffer_ + j, data + i, size - i);
}

// Pads a copy rather than the object itself, so hashing can go on afterwards. DeriveRar3Key relies
// on that to read digests partway through its rounds.
void RarSha1::Final(std::uint8_t digest[20]) const {
    RarSha1 copy = *this;
    std::uint8_t length[8];
    const std::uint64_t bits = count_ * 8;
    // The bit length is written big-endian, as SHA-1 padding requires.
    for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    std::uint8_t pad = 0x80;
    copy.Update(&pad, 1, false);
    std::uint8_t zero = 0;
    while ((copy.count_ & 63) != 56) copy.Update(&zero, 1, false);
    copy.Update(length, 8, false);
    for (int i = 0; i < 20; ++i) digest[i] = static_cast<std::uint8_t>(copy.h_[i / 4] >> (24 - 8 * (i % 4)));
}

void DeriveRar3Key(const std::string& password, const std::uint8_t salt[8], std::uint8_t key[16], std::uint8_t iv[16]) {
    std::vector<std::uint8_t> raw = Utf16Le(password);
    if (raw.size() > 254) raw.resize(254);  // the format's password length limit (127 characters)
    raw.insert(raw.end(), salt, salt + 8);
    const std::uint32_t rounds = 0x40000;
    RarSha1 sha;
    // Each round hashes raw and then the 3-byte little-endian round number. modifiesData lets
    // whole blocks of raw be rewritten, so later rounds can hash altered bytes.
    for (std::uint32_t i = 0; i < rounds; ++i) {
        sha.Update(raw.data(), raw.size(), true);
        std::uint8_t num[3] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                               static_cast<std::uint8_t>(i >> 16)};
        sha.Update(num, 3, true);
        // rounds / 16 is 0x4000, so rounds 0, 0x4000, ..., 0x3C000 each give one IV byte. Each is
        // the last byte of the running digest, and index 0 to 15 fills all 16 bytes.
        if (i % (rounds / 16) == 0) {
            std::uint8_t digest[20];
            sha.Final(digest);
            iv[i / (rounds / 16)] = digest[19];
        }
    }
    std::uint8_t digest[20];
    sha.Final(digest);
    // Each 4-byte word of the digest is stored byte-reversed: key[0..3] = digest[3], digest[2],
    // digest[1], digest[0].
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) key[i * 4 + j] = digest[i * 4 + 3 - j];
}

// PBKDF2 over a single block, index 1. U1 is the HMAC of salt plus that index, and t accumulates
// the XOR of all U values. The AES key is t after 2^log2Count rounds, the hash key after 16 more
// and the check value after 32 more. Capping log2Count at 24 keeps count + 32 inside 32 bits.
bool DeriveRar5Keys(const std::string& password, const std::uint8_t salt[16], unsigned log2Count, Rar5Keys& keys) {
    if (log2Count > 24) return false;
    struct hmac_sha256_ctx ctx;
    hmac_sha256_set_key(&ctx, password.size(), reinterpret_cast<const std::uint8_t*>(password.data()));
    std::uint8_t u[32], t[32];
    const std::uint8_t one[4] = {0, 0, 0, 1};
    hmac_sha256_update(&ctx, 16, salt);
    hmac_sha256_update(&ctx, 4, one);
    hmac_sha256_digest(&ctx, 32, u);
    std::memcpy(t, u, 32);
    const std::uint32_t count = 1u << log2Count;
    const std::uint32_t last = count + 32;
    for (std::uint32_t i = 1; i <= last; ++i) {
        if (i > 1) {
            // Each later U is the HMAC of the previous U. The context keeps the password key after
            // every digest call, so it is never keyed again.
            hmac_sha256_update(&ctx, 32, u);
            hmac_sha256_digest(&ctx, 32, u);
            for (int k = 0; k < 32; ++k) t[k] ^= u[k];
        }
        if (i == count) std::memcpy(keys.key, t, 32);
        if (i == count + 16) std::memcpy(keys.hashKey, t, 32);
        if (i == count + 32) {
            std::memset(keys.check, 0, 8);
            // Folds 32 bytes into 8: check[0] = t[0] ^ t[8] ^ t[16] ^ t[24], and likewise for the
            // others.
            for (int k = 0; k < 32; ++k) keys.check[k % 8] ^= t[k];
        }
    }
    // The intermediate values and the keyed context are wiped before returning.
    std::memset(u, 0, sizeof u);
    std::memset(t, 0, sizeof t);
    std::memset(&ctx, 0, sizeof ctx);
    return true;
}

void Rar5DigestMac(const std::uint8_t digest[32], const std::uint8_t hashKey[32], std::uint8_t mac[32]) {
    struct hmac_sha256_ctx ctx;
    hmac_sha256_set_key(&ctx, 32, hashKey);
    hmac_sha256_update(&ctx, 32, digest);
    hmac_sha256_digest(&ctx, 32, mac);
    std::memset(&ctx, 0, sizeof ctx);
}

// The CRC is hashed as 4 little-endian bytes. The 32-byte HMAC is folded by XORing its eight
// little-endian 32-bit words together.
std::uint32_t Rar5CrcMac(std::uint32_t crc, const std::uint8_t hashKey[32]) {
    std::uint8_t data[4] = {static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
                            static_cast<std::uint8_t>(crc >> 16), static_cast<std::uint8_t>(crc >> 24)};
    struct hmac_sha256_ctx ctx;
    hmac_sha256_set_key(&ctx, 32, hashKey);
    hmac_sha256_update(&ctx, 4, data);
    std::uint8_t digest[32];
    hmac_sha256_digest(&ctx, 32, digest);
    std::uint32_t result = 0;
    for (int i = 0; i < 32; ++i) result ^= static_cast<std::uint32_t>(digest[i]) << ((i & 3) * 8);
    return result;
}

bool Rar5CheckValueIntact(const std::uint8_t check[8], const std::uint8_t sum[4]) {
    struct sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, 8, check);
    std::uint8_t digest[32];
    sha256_digest(&ctx, 32, digest);
    // Only the first 4 bytes of SHA-256(check) are compared with sum.
    return std::memcmp(digest, sum, 4) == 0;
}

// Both key schedules are kept; wide says which one Init keyed.
struct AesCbcDecryptor::Impl {
    struct aes128_ctx ctx128;
    struct aes256_ctx ctx256;
    bool wide = false;
    std::uint8_t iv[16];
};

AesCbcDecryptor::AesCbcDecryptor() : impl_(std::make_unique<Impl>()) {}
// Wipes the key schedules and IV before unique_ptr frees the memory.
AesCbcDecryptor::~AesCbcDecryptor() { std::memset(impl_.get(), 0, sizeof(Impl)); }

void AesCbcDecryptor::Init(const std::uint8_t* key, std::size_t keySize, const std::uint8_t iv[16]) {
    // A 32-byte key selects AES-256; any other size reads 16 bytes as an AES-128 key.
    impl_->wide = keySize == 32;
    if (impl_->wide)
        aes256_set_decrypt_key(&impl_->ctx256, key);
    else
        aes128_set_decrypt_key(&impl_->ctx128, key);
    std::memcpy(impl_->iv, iv, 16);
}

// Bytes beyond the last whole block are left untouched. cbc_decrypt decrypts in place and moves
// impl_->iv forward, so the next call continues the same chain.
void AesCbcDecryptor::Decrypt(std::uint8_t* data, std::size_t size) {
    size -= size % 16;
    if (size == 0) return;
    if (impl_->wide)
        cbc_decrypt(&impl_->ctx256, reinterpret_cast<nettle_cipher_func*>(aes256_decrypt), 16, impl_->iv, size, data,
                    data);
    else
        cbc_decrypt(&impl_->ctx128, reinterpret_cast<nettle_cipher_func*>(aes128_decrypt), 16, impl_->iv, size, data,
                    data);
}

namespace {

// The starting substitution table of the format 2.0 cipher.
constexpr std::uint8_t kRar20Table[256] = {
    215, 19,  149, 35,  73,  197, 192, 205, 249, 28,  16,  119, 48,  221, 2,   42,  232, 1,   177, 233, 14,  88,
    219, 25,  223, 195, 244, 90,  87,  239, 153, 137, 255, 199, 147, 70,  92,  66,  246, 13,  216, 40,  62,  29,
    217, 230, 86,  6,   71,  24,  171, 196, 101, 113, 218, 123, 93,  91,  163, 178, 202, 67,  44,  235, 107, 250,
    75,  234, 49,  167, 125, 211, 83,  114, 157, 144, 32,  193, 143, 36,  158, 124, 247, 187, 89,  214, 141, 47,
    121, 228, 61,  130, 213, 194, 174, 251, 97,  110, 54,  229, 115, 57,  152, 94,  105, 243, 212, 55,  209, 245,
    63,  11,  164, 200, 31,  156, 81,  176, 227, 21,  76,  99,  139, 188, 127, 17,  248, 51,  207, 120, 189, 210,
    8,   226, 41,  72,  183, 203, 135, 165, 166, 60,  98,  7,   122, 38,  155, 170, 69,  172, 252, 238, 39,  134,
    59,  128, 236, 27,  240, 80,  131, 3,   85,  206, 145, 79,  154, 142, 159, 220, 201, 133, 74,  64,  20,  129,
    224, 185, 138, 103, 173, 182, 43,  34,  254, 82,  198, 151, 231, 180, 58,  10,  118, 26,  102, 12,  50,  132,
    22,  191, 136, 111, 162, 179, 45,  4,   148, 108, 161, 56,  78,  126, 242, 222, 15,  175, 146, 23,  33,  241,
    181, 190, 77,  225, 0,   46,  169, 186, 68,  95,  237, 65,  53,  208, 253, 168, 9,   18,  100, 52,  116, 184,
    160, 96,  109, 37,  30,  106, 140, 104, 150, 5,   204, 117, 112, 84,
};

std::uint32_t Rotl(std::uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }
std::uint32_t Le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
void PutLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

Rar20Decryptor::Rar20Decryptor(const std::string& password) {
    const z_crc_t* crc = get_crc_table();
    keys_[0] = 0xD3A3B879u;
    keys_[1] = 0x3F6D12F7u;
    keys_[2] = 0x7515A235u;
    keys_[3] = 0xA4E7F123u;
    // The password is capped at 127 bytes in a zeroed 128-byte buffer. When the length is odd,
    // psw[i + 1] therefore reads a zero inside the buffer.
    std::uint8_t psw[128] = {};
    const std::size_t size = std::min<std::size_t>(password.size(), sizeof psw - 1);
    std::memcpy(psw, password.data(), size);
    std::memcpy(table_, kRar20Table, sizeof table_);
    // The password shuffles the table, then encrypts itself once to set the keys.
    for (unsigned j = 0; j < 256; ++j)
        for (std::size_t i = 0; i < size; i += 2) {
            // For every j and each pair of password bytes, two CRC-table low bytes are taken.
            // Table entries are swapped while n1 counts up, wrapping at 256, until it meets n2.
            unsigned n1 = static_cast<std::uint8_t>(crc[(psw[i] - j) & 0xFF]);
            const unsigned n2 = static_cast<std::uint8_t>(crc[(psw[i + 1] + j) & 0xFF]);
            for (unsigned k = 1; (n1 & 0xFF) != n2; ++n1, ++k)
                std::swap(table_[n1 & 0xFF], table_[(n1 + i + k) & 0xFF]);
        }
    // Encrypting the password updates keys_ after each chunk, so the final keys depend on all of
    // it. The cipher output is then discarded and wiped.
    for (std::size_t i = 0; i < size; i += 16) Block(psw + i, true);
    std::memset(psw, 0, sizeof psw);
}

Rar20Decryptor::~Rar20Decryptor() {
    std::memset(table_, 0, sizeof table_);
    std::memset(keys_, 0, sizeof keys_);
}

// Passes each of the four bytes of w through table_ on its own.
std::uint32_t Rar20Decryptor::Substitute(std::uint32_t w) const {
    return table_[w & 0xFF] | (std::uint32_t(table_[(w >> 8) & 0xFF]) << 8) |
           (std::uint32_t(table_[(w >> 16) & 0xFF]) << 16) | (std::uint32_t(table_[w >> 24]) << 24);
}

void Rar20Decryptor::Block(std::uint8_t* b, bool encrypt) {
    constexpr unsigned kRounds = 32;
    std::uint8_t cipherText[16];
    // The input is saved first because decryption updates the keys from the cipher text, which the
    // output overwrites.
    std::memcpy(cipherText, b, 16);
    std::uint32_t a = Le32(b) ^ keys_[0], bb = Le32(b + 4) ^ keys_[1], c = Le32(b + 8) ^ keys_[2],
                  d = Le32(b + 12) ^ keys_[3];
    for (unsigned i = 0; i < kRounds; ++i) {
        // Decryption uses the round keys in reverse order: round i takes keys_[(31 - i) & 3].
        const std::uint32_t key = keys_[(encrypt ? i : kRounds - 1 - i) & 3];
        const std::uint32_t ta = a ^ Substitute((c + Rotl(d, 11)) ^ key);
        const std::uint32_t tb = bb ^ Substitute((d ^ Rotl(c, 17)) + key);
        a = c;
        c = ta;
        bb = d;
        d = tb;
    }
    PutLe32(b, c ^ keys_[0]);
    PutLe32(b + 4, d ^ keys_[1]);
    PutLe32(b + 8, a ^ keys_[2]);
    PutLe32(b + 12, bb ^ keys_[3]);
    // The keys follow the cipher text.
    const std::uint8_t* text = encrypt ? b : cipherText;
    const z_crc_t* crc = get_crc_table();
    // Each key word is XORed with the CRC-table entries of bytes j, j+4, j+8 and j+12 of the
    // cipher text. This is why blocks must be processed in stream order.
    for (unsigned i = 0; i < 16; i += 4)
        for (unsigned j = 0; j < 4; ++j) keys_[j] ^= static_cast<std::uint32_t>(crc[text[i + j]]);
}

void Rar20Decryptor::Decrypt(std::uint8_t* data, std::size_t size) {
    // A trailing partial block is left as it is.
    for (std::size_t at = 0; at + 16 <= size; at += 16) Block(data + at, false);
}

}  // namespace plr_unrar
