#pragma once
// Most-significant-bit-first reader over a byte stream of known length. Past the end it
// yields zero bits; the decoders ask Overrun / PastEnd so that made-up bits end the entry as
// damaged instead of turning into output.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace zuv {

// Reads up to `size` bytes; returns the number read (0 at the end).
using ByteReader = std::function<std::size_t(std::uint8_t* buffer, std::size_t size)>;

class BitInput {
public:
    explicit BitInput(ByteReader reader) : fReader(std::move(reader)), fBuffer(1 << 16) { Fill(); }

    // The next n bits (n <= 32) without consuming them.
    std::uint32_t Peek(int n) {
        if (fCount < n) Fill();
        return static_cast<std::uint32_t>(fBits >> (64 - n));
    }
    void Skip(int n) {
        if (fCount < n) Fill();
        fBits <<= n;
        fCount -= n;
    }
    std::uint32_t Get(int n) {
        if (n == 0) return 0;
        std::uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    // Bytes past the real end that had to be invented as zeros.
    bool Overrun() const { return fOverrun > 8; }
    // At least one of the bits taken so far was invented past the real end. The invented
    // bytes are always the newest ones in the register.
    bool PastEnd() const { return fOverrun * 8 > fCount; }

private:
    void Fill() {
        while (fCount <= 56) {
            if (fPos == fLen) {
                fLen = fReader ? fReader(fBuffer.data(), fBuffer.size()) : 0;
                fPos = 0;
                if (fLen == 0) {
                    ++fOverrun;
                    fBits |= 0;
                    fCount += 8;
                    continue;
                }
            }
            fBits |= static_cast<std::uint64_t>(fBuffer[fPos++]) << (56 - fCount);
            fCount += 8;
        }
    }

    ByteReader fReader;
    std::vector<std::uint8_t> fBuffer;
    std::size_t fPos = 0, fLen = 0;
    std::uint64_t fBits = 0;
    int fCount = 0;
    int fOverrun = 0;
};

// A ByteReader over at most `limit` bytes of an open file, with an optional transform
// (ARJ garbling is undone here).
ByteReader LimitedFileReader(std::FILE* file, std::uint64_t limit,
                             std::function<void(std::uint8_t*, std::size_t)> transform = nullptr);

}  // namespace zuv
