#pragma once
// Key derivation and decryption of RAR archives: AES-128 with the salted, iterated SHA-1 key of
// formats 2.9 to 4, and AES-256 with PBKDF2-HMAC-SHA256 of format 5. Keys live only as long
// as the archive is open; nothing here logs or stores a password.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace plr_unrar {

// The 2.9 to 4 key and initial vector for `password` (UTF-8) and an 8-byte salt.
void DeriveRar3Key(const std::string& password, const std::uint8_t salt[8], std::uint8_t key[16], std::uint8_t iv[16]);

// Format 5: the AES key, the key that turns checksums into MACs, and the password check value
// (8 bytes) for 2^log2Count rounds. False when the count is beyond the format's limit.
struct Rar5Keys {
    std::uint8_t key[32];
    std::uint8_t hashKey[32];
    std::uint8_t check[8];
};
bool DeriveRar5Keys(const std::string& password, const std::uint8_t salt[16], unsigned log2Count, Rar5Keys& keys);
// The CRC of a file that format 5 stores when checksums are turned into MACs.
std::uint32_t Rar5CrcMac(std::uint32_t crc, const std::uint8_t hashKey[32]);
// The BLAKE2sp digest of a file that format 5 stores when checksums are turned into MACs.
void Rar5DigestMac(const std::uint8_t digest[32], const std::uint8_t hashKey[32], std::uint8_t mac[32]);
// True when the 4-byte check sum stored after the check value belongs to it.
bool Rar5CheckValueIntact(const std::uint8_t check[8], const std::uint8_t sum[4]);

// AES in CBC mode, decrypting whole 16-byte blocks.
class AesCbcDecryptor {
public:
    AesCbcDecryptor();
    ~AesCbcDecryptor();
    AesCbcDecryptor(const AesCbcDecryptor&) = delete;
    AesCbcDecryptor& operator=(const AesCbcDecryptor&) = delete;

    void Init(const std::uint8_t* key, std::size_t keySize, const std::uint8_t iv[16]);
    void Decrypt(std::uint8_t* data, std::size_t size);  // size: a multiple of 16

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The cipher of format 2.0: a 16-byte block cipher keyed by the password alone (no salt, no
// password check; a wrong password shows only as a wrong checksum). Its state moves on with
// every block, so one object decrypts one entry from its start.
class Rar20Decryptor {
public:
    explicit Rar20Decryptor(const std::string& password);
    ~Rar20Decryptor();
    Rar20Decryptor(const Rar20Decryptor&) = delete;
    Rar20Decryptor& operator=(const Rar20Decryptor&) = delete;

    void Decrypt(std::uint8_t* data, std::size_t size);  // size: a multiple of 16

private:
    void Block(std::uint8_t* block, bool encrypt);
    std::uint32_t Substitute(std::uint32_t word) const;
    std::uint8_t table_[256];
    std::uint32_t keys_[4];
};

// SHA-1 as the 2.9 format's key derivation computes it: blocks hashed straight from the
// caller's buffer are overwritten with the expanded message words, and later rounds see that.
class RarSha1 {
public:
    RarSha1();
    void Update(std::uint8_t* data, std::size_t size, bool modifiesData);
    void Final(std::uint8_t digest[20]) const;

private:
    void Transform(std::uint8_t* block, bool writeBack);
    std::uint32_t h_[5];
    std::uint64_t count_ = 0;
    std::uint8_t buffer_[64];
};

}  // namespace plr_unrar
