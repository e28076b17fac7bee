// ACE bit stream: little-endian 32-bit words, each read from its most significant bit.
#pragma once
#include <cstdint>
#include <memory>

#include "AceError.h"
#include "ByteSource.h"

namespace plr::ace {

class BitReader {
public:
    explicit BitReader(ByteSource& source);

    // n from 1 to 32.
    uint32_t Peek(int n) {
        if (count_ < n) Refill();
        return uint32_t(bits_ >> (64 - n));
    }
    void Skip(int n) {
        if (count_ < n) Refill();
        bits_ <<= n;
        count_ -= n;
    }
    uint32_t Read(int n) {
        if (n == 0) return 0;
        uint32_t v = Peek(n);
        bits_ <<= n;
        count_ -= n;
        return v;
    }
    // Makes at least 32 bits available for the unchecked calls below.
    void Ensure32() {
        if (count_ < 32) Refill();
    }
    uint32_t PeekUnchecked(int n) const { return uint32_t(bits_ >> (64 - n)); }
    void SkipUnchecked(int n) {
        bits_ <<= n;
        count_ -= n;
    }
    // Golomb-Rice code with rbits remainder bits; signed values keep the sign in bit 0.
    int64_t ReadGolombRice(int rbits, bool isSigned);
    // A number whose width is known; its top bit is implied.
    uint32_t ReadKnownWidth(int bits) {
        if (bits < 2) return uint32_t(bits);
        return Read(bits - 1) + (1u << (bits - 1));
    }

private:
    void Refill();
    uint32_t NextWord();

    ByteSource& source_;
    static constexpr size_t kBufferSize = 1 << 14;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t pos_ = 0;
    size_t len_ = 0;
    bool ended_ = false;
    int paddingWords_ = 0;
    uint64_t bits_ = 0;  // left-aligned
    int count_ = 0;
};

}  // namespace plr::ace
