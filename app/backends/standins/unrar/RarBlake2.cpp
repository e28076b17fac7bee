/*
 * Computes the BLAKE2sp hash: eight BLAKE2s leaves take 64-byte blocks in turn, and one root
 * BLAKE2s hashes their 32-byte digests. Each Blake2s keeps its chain value, a byte counter and one
 * buffered block. Blake2sp buffers blocks before handing them to the leaves. Callers construct an
 * instance, call Update any number of times, then call Final; the digest does not depend on how
 * the input was split across Update calls.
 */
#include "RarBlake2.h"

#include <algorithm>
#include <cstring>

namespace plr_unrar {

namespace {

// The BLAKE2s initial values; each instance starts from them XORed with its parameter block.
constexpr std::uint32_t kIv[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                  0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

// Message word order for each of the ten rounds.
constexpr std::uint8_t kSigma[10][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4}, {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13}, {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11}, {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5}, {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
};

// n is 7, 8, 12 or 16 here, so both shifts stay below 32.
std::uint32_t Rotr(std::uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }
// Little-endian 32-bit load.
std::uint32_t Load32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }

constexpr unsigned kLeaves = 8;
constexpr std::size_t kBlock = 64;

}  // namespace

Blake2s::Blake2s(unsigned nodeOffset, unsigned nodeDepth, bool lastNode) : lastNode_(lastNode) {
    // Parameter block: digest 32, no key, fan-out 8, depth 2, leaf length 0, the node's offset
    // and depth, inner digest 32.
    std::uint8_t p[32] = {};
    p[0] = 32;
    p[2] = kLeaves;
    p[3] = 2;
    // Only the low byte of the offset is stored, which holds the leaf numbers 0 to 7.
    p[8] = static_cast<std::uint8_t>(nodeOffset);
    p[14] = static_cast<std::uint8_t>(nodeDepth);
    p[15] = 32;
    for (int i = 0; i < 8; ++i) h_[i] = kIv[i] ^ Load32(p + 4 * i);
}

void Blake2s::Compress(const std::uint8_t block[64], bool last) {
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i) m[i] = Load32(block + 4 * i);
    std::uint32_t v[16];
    for (int i = 0; i < 8; ++i) v[i] = h_[i], v[i + 8] = kIv[i];
    // counter_ already includes this block's bytes; its low and high words go into v[12] and
    // v[13].
    v[12] ^= static_cast<std::uint32_t>(counter_);
    v[13] ^= static_cast<std::uint32_t>(counter_ >> 32);
    // The last block inverts v[14], and for the last node (leaf 7 and the root) v[15] as well.
    if (last) {
        v[14] = ~v[14];
        if (lastNode_) v[15] = ~v[15];
    }
    auto g = [&v](int a, int b, int c, int d, std::uint32_t x, std::uint32_t y) {
        v[a] = v[a] + v[b] + x;
        v[d] = Rotr(v[d] ^ v[a], 16);
        v[c] = v[c] + v[d];
        v[b] = Rotr(v[b] ^ v[c], 12);
        v[a] = v[a] + v[b] + y;
        v[d] = Rotr(v[d] ^ v[a], 8);
        v[c] = v[c] + v[d];
        v[b] = Rotr(v[b] ^ v[c], 7);
    };
    // Each round mixes the four columns, then the four diagonals.
    for (const auto& s : kSigma) {
        g(0, 4, 8, 12, m[s[0]], m[s[1]]);
        g(1, 5, 9, 13, m[s[2]], m[s[3]]);
        g(2, 6, 10, 14, m[s[4]], m[s[5]]);
        g(3, 7, 11, 15, m[s[6]], m[s[7]]);
        g(0, 5, 10, 15, m[s[8]], m[s[9]]);
        g(1, 6, 11, 12, m[s[10]], m[s[11]]);
        g(2, 7, 8, 13, m[s[12]], m[s[13]]);
        g(3, 4, 9, 14, m[s[14]], m[s[15]]);
    }
    // The two halves of the work vector are folded back into the chain value.
    for (int i = 0; i < 8; ++i) h_[i] ^= v[i] ^ v[i + 8];
}

void Blake2s::Update(const std::uint8_t* data, std::size_t size) {
    // The last block is held back: only Final knows that it is the last.
    while (size > 0) {
        // A full buffer is compressed only when more input arrives, so input ending on a block
        // boundary leaves its last block for Final to compress with the last flag.
        if (filled_ == kBlock) {
            counter_ += kBlock;
            Compress(buffer_, false);
            filled_ = 0;
        }
        const std::size_t n = std::min(size, kBlock - filled_);
        std::memcpy(buffer_ + filled_, data, n);
        filled_ += n;
        data += n;
        size -= n;
    }
}

void Blake2s::Final(std::uint8_t digest[32]) {
    // Example: 100 bytes give one block compressed in Update at counter 64; Final adds the
    // remaining 36 to reach 100 and pads with zeros. With no input, Final compresses one
    // zero-filled block at counter 0.
    counter_ += filled_;
    std::memset(buffer_ + filled_, 0, kBlock - filled_);
    Compress(buffer_, true);
    // The digest is the chain value in little-endian order.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<std::uint8_t>(h_[i] >> (8 * j));
}

// Leaf i has node offset i and depth 0; only leaf 7 is the last node.
Blake2sp::Blake2sp()
    : leaves_{{0, 0, false}, {1, 0, false}, {2, 0, false}, {3, 0, false},
              {4, 0, false}, {5, 0, false}, {6, 0, false}, {7, 0, true}} {}

void Blake2sp::Update(const std::uint8_t* data, std::size_t size) {
    // Blocks go to the leaves in turn; a full round of eight is handed out only when more
    // follows, so that Final sees the tail the same way however the data was cut.
    while (size > 0) {
        // Each leaf gets its own block of the full buffer, leaf i from offset i * 64.
        if (filled_ == sizeof buffer_) {
            for (unsigned i = 0; i < kLeaves; ++i) leaves_[i].Update(buffer_ + i * kBlock, kBlock);
            filled_ = 0;
        }
        const std::size_t n = std::min(size, sizeof buffer_ - filled_);
        std::memcpy(buffer_ + filled_, data, n);
        filled_ += n;
        data += n;
        size -= n;
    }
}

void Blake2sp::Final(std::uint8_t digest[32]) {
    std::uint8_t leafDigests[kLeaves * 32];
    for (unsigned i = 0; i < kLeaves; ++i) {
        // The leftover bytes are split the same way: with 100 left, leaf 0 gets 64, leaf 1 gets
        // 36, and leaves 2 to 7 get nothing and finalize empty.
        if (filled_ > i * kBlock) leaves_[i].Update(buffer_ + i * kBlock, std::min(kBlock, filled_ - i * kBlock));
        leaves_[i].Final(leafDigests + i * 32);
    }
    // The root has offset 0, depth 1 and is the last node; it hashes the eight leaf digests in
    // leaf order, 256 bytes in all.
    Blake2s root(0, 1, true);
    root.Update(leafDigests, sizeof leafDigests);
    root.Final(digest);
}

}  // namespace plr_unrar
