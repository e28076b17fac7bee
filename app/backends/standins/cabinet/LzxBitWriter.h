// LZX bit output: bits fill 16-bit little-endian words from the top down.
#pragma once
#include <cstdint>
#include <vector>

namespace plrcab {

class LzxBitWriter {
public:
    explicit LzxBitWriter(std::vector<uint8_t>& out) : out_(out) {}

    void Put(uint32_t value, int bits) {
        while (bits > 16) {
            bits -= 16;
            Put((value >> bits) & 0xFFFF, 16);
        }
        acc_ = (acc_ << bits) | (value & ((1u << bits) - 1));
        count_ += bits;
        while (count_ >= 16) {
            count_ -= 16;
            uint16_t word = uint16_t(acc_ >> count_);
            out_.push_back(uint8_t(word & 0xFF));
            out_.push_back(uint8_t(word >> 8));
            acc_ &= (1u << count_) - 1;
        }
    }
    // Pads with zero bits to the next word boundary.
    void Align() {
        if (count_) Put(0, 16 - count_);
    }
    int PendingBits() const { return count_; }
    size_t Size() const { return out_.size(); }

private:
    std::vector<uint8_t>& out_;
    uint32_t acc_ = 0;
    int count_ = 0;
};

}  // namespace plrcab
