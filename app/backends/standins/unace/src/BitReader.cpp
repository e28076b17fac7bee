/*
 * Buffers bytes from a ByteSource 16 KiB at a time and hands them to BitReader as little-endian
 * 32-bit words, which Refill stacks into a left-aligned 64-bit window; MemorySource is a
 * ByteSource over a fixed block.
 */
#include "BitReader.h"

#include <cstring>

namespace plr::ace {

size_t MemorySource::Read(uint8_t* buffer, size_t n) {
    size_t take = std::min(n, size_ - pos_);
    std::memcpy(buffer, data_ + pos_, take);
    pos_ += take;
    return take;
}

BitReader::BitReader(ByteSource& source) : source_(source), buffer_(new uint8_t[kBufferSize]) {}

uint32_t BitReader::NextWord() {
    // Fewer than 4 bytes left: the rest moves to the front and the buffer fills until full or the
    // source returns 0.
    if (len_ - pos_ < 4 && !ended_) {
        size_t keep = len_ - pos_;
        std::memmove(buffer_.get(), buffer_.get() + pos_, keep);
        len_ = keep;
        pos_ = 0;
        while (len_ < kBufferSize) {
            size_t got = source_.Read(buffer_.get() + len_, kBufferSize - len_);
            if (got == 0) {
                ended_ = true;
                break;
            }
            len_ += got;
        }
    }
    if (len_ - pos_ >= 4) {
        const uint8_t* p = buffer_.get() + pos_;
        pos_ += 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    // End of data: the last partial word, then a little zero padding for look-ahead.
    // Anything beyond that means the stream claims more than it holds.
    if (++paddingWords_ > 4) throw CorruptData("packed data ends too early");
    uint32_t w = 0;
    for (int i = 0; pos_ < len_; ++i) w |= uint32_t(buffer_[pos_++]) << (8 * i);
    return w;
}

void BitReader::Refill() {
    // Each word goes just below the bits held: with 10 bits left it is shifted by 22, filling bits
    // 53 to 22, and count_ becomes 42.
    while (count_ <= 32) {
        bits_ |= uint64_t(NextWord()) << (32 - count_);
        count_ += 32;
    }
}

int64_t BitReader::ReadGolombRice(int rbits, bool isSigned) {
    int64_t value = rbits > 0 ? int64_t(Read(rbits)) : 0;
    int guard = 0;
    while (Read(1) == 1) {
        value += int64_t(1) << rbits;
        if (++guard > (1 << 20)) throw CorruptData("endless Golomb-Rice code");
    }
    if (!isSigned) return value;
    // The sign sits in bit 0: 4 gives 2 and 5 gives -3.
    return (value & 1) ? -(value >> 1) - 1 : (value >> 1);
}

}  // namespace plr::ace
