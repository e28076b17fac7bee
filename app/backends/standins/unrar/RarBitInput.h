#pragma once
// Bit and byte input of the RAR decoders: most significant bit first, refilled from a source of
// packed bytes. Past the end of the data it reads zero bits, as the format's decoders expect,
// and says so once the decoder has gone too far to be reading anything real.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plr_unrar {

// Packed bytes of one entry (across volumes, decrypted where needed).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `size` bytes; 0 at the end of the data or after an error (see Failed).
    virtual std::size_t Read(std::uint8_t* buffer, std::size_t size) = 0;
    virtual bool Failed() const { return false; }
};

class BitInput {
public:
    BitInput() : buf_(kCapacity + kPadding, 0) {}

    void Reset(ByteSource* source) {
        source_ = source;
        addr_ = bit_ = top_ = 0;
        end_ = false;
        overrun_ = false;
        consumed_ = 0;
        Refill();
    }

    // The next 16 bits, without consuming them.
    std::uint32_t GetBits() const {
        const std::uint32_t v = (static_cast<std::uint32_t>(buf_[addr_]) << 16) |
                                (static_cast<std::uint32_t>(buf_[addr_ + 1]) << 8) | buf_[addr_ + 2];
        return (v >> (8 - bit_)) & 0xFFFF;
    }
    std::uint32_t GetBits32() const {
        std::uint32_t v = (static_cast<std::uint32_t>(buf_[addr_]) << 24) |
                          (static_cast<std::uint32_t>(buf_[addr_ + 1]) << 16) |
                          (static_cast<std::uint32_t>(buf_[addr_ + 2]) << 8) | buf_[addr_ + 3];
        v <<= bit_;
        v |= static_cast<std::uint32_t>(buf_[addr_ + 4]) >> (8 - bit_);
        return v;
    }
    void AddBits(unsigned n) {
        bit_ += n;
        addr_ += bit_ >> 3;
        bit_ &= 7;
        if (addr_ + 16 > top_) Refill();
    }
    std::uint32_t ReadBits(unsigned n) {  // n <= 16
        const std::uint32_t v = GetBits() >> (16 - n);
        AddBits(n);
        return v;
    }
    void AlignToByte() {
        if (bit_) AddBits(8 - bit_);
    }
    std::uint8_t GetByte() {  // whole bytes, for the PPM coder (called when aligned)
        const std::uint8_t b = buf_[addr_];
        AddBits(8);
        return b;
    }
    // Bits consumed since Reset.
    std::uint64_t Position() const { return (consumed_ + addr_) * 8 + bit_; }
    // At least `n` bytes of real data are left.
    bool HasBytes(std::size_t n) const { return !end_ || addr_ + n <= top_; }
    // Every byte of the data has been started on.
    bool Exhausted() const { return end_ && addr_ >= top_; }
    // Well past the end: what is decoded now is no longer data.
    bool Overrun() const { return overrun_; }
    bool SourceFailed() const { return source_ && source_->Failed(); }

private:
    static constexpr std::size_t kCapacity = 0x20000;
    static constexpr std::size_t kPadding = 64;
    static constexpr std::size_t kSlack = 32;  // zero bytes a decoder may read past the end

    void Refill() {
        if (end_) {
            if (addr_ > top_ + kSlack) {
                overrun_ = true;
                addr_ = top_;  // keep reading zeros inside the buffer
            }
            return;
        }
        if (addr_ > 0) {
            consumed_ += addr_;
            const std::size_t keep = top_ > addr_ ? top_ - addr_ : 0;
            for (std::size_t i = 0; i < keep; ++i) buf_[i] = buf_[addr_ + i];
            top_ = keep;
            addr_ = 0;
        }
        while (top_ < kCapacity && source_) {
            const std::size_t n = source_->Read(buf_.data() + top_, kCapacity - top_);
            if (n == 0) {
                end_ = true;
                break;
            }
            top_ += n;
        }
        if (!source_) end_ = true;
        for (std::size_t i = top_; i < top_ + kPadding && i < buf_.size(); ++i) buf_[i] = 0;
    }

    std::vector<std::uint8_t> buf_;
    ByteSource* source_ = nullptr;
    std::size_t addr_ = 0;
    unsigned bit_ = 0;
    std::size_t top_ = 0;
    bool end_ = false;
    bool overrun_ = false;
    std::uint64_t consumed_ = 0;  // bytes dropped from the front of the buffer
};

}  // namespace plr_unrar
