// Decryption of password-protected entries: Blowfish in CBC mode (zero IV) with a
// 160-bit key made from the password by one SHA-1-like compression.
#pragma once
#include <cstdint>
#include <string>

#include "ByteSource.h"

namespace plr::ace {

// The five 32-bit key words for a password.
void DeriveAceKey(const std::string& password, uint32_t key[5]);

// Blowfish with the archiver's own initial tables.
class AceBlowfish {
public:
    explicit AceBlowfish(const uint32_t key[5]);
    void DecryptBlock(uint32_t& left, uint32_t& right) const;

private:
    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    uint32_t F(uint32_t x) const {
        return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) + s_[3][x & 0xFF];
    }
    uint32_t p_[18];
    uint32_t s_[4][256];
};

// Decrypts what it reads from an inner source; blocks are two little-endian words.
class DecryptingSource : public ByteSource {
public:
    DecryptingSource(ByteSource& inner, const std::string& password);
    size_t Read(uint8_t* buffer, size_t n) override;

private:
    static AceBlowfish MakeCipher(const std::string& password);
    ByteSource& inner_;
    AceBlowfish cipher_;
    uint32_t lastLeft_ = 0;
    uint32_t lastRight_ = 0;
};

}  // namespace plr::ace
