/*
 * Decrypts password-protected ACE entry data. DeriveAceKey compresses the password into five
 * words, and AceBlowfish expands them over fixed starting tables into its subkeys.
 * DecryptingSource wraps another ByteSource, decrypting each 8-byte block it reads and chaining
 * blocks in CBC fashion. The cipher is built once per source, and the chaining words persist
 * between Read calls, so one source must see an entry's stream in order from its start.
 */
#include "AceCipher.h"

#include "AceBlowfishTables.h"

#include <cstring>
#include <vector>

namespace plr::ace {
namespace {

// Only called with n of 5 and 30, so neither shift is ever a full 32 bits.
uint32_t Rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLe32(uint32_t v, uint8_t* p) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

void DeriveAceKey(const std::string& password, uint32_t key[5]) {
    // One block: the password, 0x80, zeros, and the bit length in the last word, all words
    // little-endian; the schedule has no rotation. Longer passwords are cut to fit.
    uint8_t block[64] = {};
    size_t len = std::min<size_t>(password.size(), 50);  // the archiver uses at most 50 bytes
    std::memcpy(block, password.data(), len);
    // len is at most 50, so the 0x80 marker always lands inside the block, before the length word
    // at byte 60.
    block[len] = 0x80;
    uint32_t w[80];
    for (int i = 0; i < 15; ++i)
        w[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
               uint32_t(block[4 * i + 3]) << 24;
    // The length is in bits, so an 8-byte password gives 64.
    w[15] = uint32_t(len) << 3;
    for (int i = 16; i < 80; ++i) w[i] = w[i - 16] ^ w[i - 14] ^ w[i - 8] ^ w[i - 3];

    // These are SHA-1's initial values, and the loop uses SHA-1's round functions and constants;
    // only the message schedule above differs.
    const uint32_t h0 = 0x67452301, h1 = 0xefcdab89, h2 = 0x98badcfe, h3 = 0x10325476, h4 = 0xc3d2e1f0;
    uint32_t a = h0, b = h1, c = h2, d = h3, e = h4;
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5a827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ed9eba1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8f1bbcdc;
        } else {
            f = b ^ c ^ d;
            k = 0xca62c1d6;
        }
        uint32_t t = Rotl(a, 5) + f + e + w[i] + k;
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = t;
    }
    key[0] = a + h0;
    key[1] = b + h1;
    key[2] = c + h2;
    key[3] = d + h3;
    key[4] = e + h4;
}

AceBlowfish::AceBlowfish(const uint32_t key[5]) {
    // The five key words cycle over the 18 subkeys, so p_[5] is mixed with key[0].
    for (int i = 0; i < 18; ++i) p_[i] = kAceBlowfishP[i] ^ key[i % 5];
    std::memcpy(s_, kAceBlowfishS, sizeof s_);
    // l and r carry over from each encryption to the next, replacing the subkeys and then all 1024
    // S-box words two at a time, which takes 9 + 512 = 521 encryptions.
    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        EncryptBlock(l, r);
        p_[i] = l;
        p_[i + 1] = r;
    }
    for (auto& box : s_) {
        for (int j = 0; j < 256; j += 2) {
            EncryptBlock(l, r);
            box[j] = l;
            box[j + 1] = r;
        }
    }
}

void AceBlowfish::EncryptBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    for (int i = 0; i < 16; i += 2) {
        l ^= p_[i];
        r ^= F(l) ^ p_[i + 1];
        l ^= F(r);
    }
    l ^= p_[16];
    r ^= p_[17];
    left = r;
    right = l;
}

void AceBlowfish::DecryptBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    // Runs the same rounds as EncryptBlock, with the subkeys taken in reverse order.
    for (int i = 16; i > 0; i -= 2) {
        l ^= p_[i + 1];
        r ^= F(l) ^ p_[i];
        l ^= F(r);
    }
    l ^= p_[1];
    r ^= p_[0];
    left = r;
    right = l;
}

AceBlowfish DecryptingSource::MakeCipher(const std::string& password) {
    uint32_t key[5];
    DeriveAceKey(password, key);
    return AceBlowfish(key);
}

DecryptingSource::DecryptingSource(ByteSource& inner, const std::string& password)
    : inner_(inner), cipher_(MakeCipher(password)) {}

size_t DecryptingSource::Read(uint8_t* buffer, size_t n) {
    // Only whole 8-byte blocks are returned, so a request for 21 bytes reads at most 16.
    n &= ~size_t(7);
    if (n == 0) return 0;
    size_t got = 0;
    while (got < n) {
        size_t r = inner_.Read(buffer + got, n - got);
        if (r == 0) break;
        got += r;
    }
    got &= ~size_t(7);  // a torn last block cannot be decrypted
    for (size_t i = 0; i < got; i += 8) {
        const uint32_t cl = Le32(buffer + i), cr = Le32(buffer + i + 4);
        uint32_t l = cl, r = cr;
        cipher_.DecryptBlock(l, r);
        // CBC: each plaintext block is the decrypted block XOR the previous ciphertext block, and
        // zero is used before the first block.
        PutLe32(l ^ lastLeft_, buffer + i);
        PutLe32(r ^ lastRight_, buffer + i + 4);
        // The ciphertext was saved in cl and cr before decryption changed l and r, because the
        // next block chains on the ciphertext.
        lastLeft_ = cl;
        lastRight_ = cr;
    }
    return got;
}

}  // namespace plr::ace
