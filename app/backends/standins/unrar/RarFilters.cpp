/*
 * Reverses the standard data filters of the 2.9 to 4 format on a decoded block, plus the x86 call
 * filter that format 5 also uses. IdentifyRar3Filter matches a filter program by its length and
 * zlib CRC-32, and RunRar3Filter then runs the matching native routine over the shared filter
 * memory. RunRar3Filter reports through `resultOffset` where the filtered bytes lie. The x86 and
 * Itanium filters rewrite the block in place at offset 0. Delta, Rgb and Audio read the block at
 * offset 0 and write their output right behind it, at `dataSize`.
 */
#include "RarFilters.h"

#include <zlib.h>

#include <cstdlib>

namespace plr_unrar {

namespace {

// Little-endian read of four bytes; the caller must ensure p[0..3] exist.
std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Reads `bitCount` (1 to 32) bits starting at bit `bitPos`, counted from the low bit of data[0].
// It loads the four bytes that hold the start bit, so a field must end within those 32 bits less
// the start's in-byte offset.
std::uint32_t ItaniumGet(const std::uint8_t* data, unsigned bitPos, unsigned bitCount) {
    const unsigned at = bitPos / 8, bit = bitPos & 7;
    std::uint32_t v = Get32(data + at);
    v >>= bit;
    return v & (0xFFFFFFFFu >> (32 - bitCount));
}

// Writes the low `bitCount` bits of `value` at bit `bitPos` and leaves every other bit alone. The
// mask and value are shifted by the in-byte offset and then applied byte by byte. After each byte,
// the mask refills with ones from the top, so bytes past the field stay unchanged.
void ItaniumSet(std::uint8_t* data, std::uint32_t value, unsigned bitPos, unsigned bitCount) {
    const unsigned at = bitPos / 8, bit = bitPos & 7;
    std::uint32_t andMask = 0xFFFFFFFFu >> (32 - bitCount);
    andMask = ~(andMask << bit);
    value <<= bit;
    for (unsigned i = 0; i < 4; ++i) {
        data[at + i] &= static_cast<std::uint8_t>(andMask);
        data[at + i] |= static_cast<std::uint8_t>(value);
        andMask = (andMask >> 8) | 0xFF000000u;
        value >>= 8;
    }
}

}  // namespace

// An entry matches only when both its length and its CRC match. A program of any other size, or a
// CRC collision of a different length, yields None, and an empty program is refused before any CRC
// is computed.
Rar3FilterKind IdentifyRar3Filter(const std::uint8_t* code, std::size_t size) {
    struct Known {
        std::size_t length;
        std::uint32_t crc;
        Rar3FilterKind kind;
    };
    static const Known known[] = {
        {53, 0xAD576887u, Rar3FilterKind::E8},       {57, 0x3CD7E57Eu, Rar3FilterKind::E8E9},
        {120, 0x3769893Fu, Rar3FilterKind::Itanium}, {29, 0x0E06077Du, Rar3FilterKind::Delta},
        {149, 0x1C2C5DC8u, Rar3FilterKind::Rgb},     {216, 0xBC85E701u, Rar3FilterKind::Audio},
    };
    if (size == 0) return Rar3FilterKind::None;
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, code, static_cast<uInt>(size)));
    for (const Known& k : known)
        if (k.length == size && k.crc == crc) return k.kind;
    return Rar3FilterKind::None;
}

// Scans for E8 (and E9 when `e9` is set) opcodes and converts the 32-bit operand that follows each
// one. Trace with fileOffset 0: an E8 at byte 0 gives offset 1, and a stored 0x105 (below 16 MiB)
// becomes 0x104. A stored 0xFFFFFFFF plus 1 clears the sign bit, so it becomes 0x00FFFFFF. Other
// values pass through unchanged.
void RarE8Filter(std::uint8_t* data, std::uint32_t size, std::uint32_t fileOffset, bool e9, bool modulo) {
    const std::uint32_t fileSize = 0x1000000;
    if (size < 4) return;
    // The bound `size - 4` keeps the four operand bytes after the opcode inside the block; the
    // size-below-4 check above prevents the unsigned wrap.
    for (std::uint32_t pos = 0; pos < size - 4;) {
        const std::uint8_t b = data[pos++];
        if (b != 0xE8 && !(e9 && b == 0xE9)) continue;
        std::uint32_t offset = pos + fileOffset;
        if (modulo) offset %= fileSize;
        const std::uint32_t addr = Get32(data + pos);
        if (addr & 0x80000000u) {
            if (((addr + offset) & 0x80000000u) == 0) Put32(data + pos, addr + fileSize);
        } else if ((addr - fileSize) & 0x80000000u) {
            Put32(data + pos, addr - offset);
        }
        // Skips the operand just handled, so its bytes are never mistaken for another opcode.
        pos += 4;
    }
}

bool RunRar3Filter(Rar3FilterKind kind, std::uint8_t* mem, std::uint32_t dataSize, const std::uint32_t r[7],
                   std::uint32_t fileOffset, std::size_t& resultOffset) {
    // Zero means in place; only the out-of-place filters below overwrite it.
    resultOffset = 0;
    switch (kind) {
        case Rar3FilterKind::E8:
        case Rar3FilterKind::E8E9:
            // The x86 filters work in place, so the whole block may fill the memory.
            if (dataSize > kRar3FilterMemory || dataSize < 4) return false;
            RarE8Filter(mem, dataSize, fileOffset, kind == Rar3FilterKind::E8E9, false);
            return true;
        case Rar3FilterKind::Itanium: {
            // Works on 16-byte bundles. The loop bound `dataSize - 21` needs at least 21 bytes,
            // and it leaves room for the four-byte reads that ItaniumGet makes past a bundle's
            // end.
            if (dataSize > kRar3FilterMemory || dataSize < 21) return false;
            static const std::uint8_t masks[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
            // The correction counts bundles, not bytes: a fileOffset of 0x200 gives 0x20 for the
            // first bundle, and the loop adds 1 per bundle.
            std::uint32_t offset = fileOffset >> 4;
            std::uint8_t* data = mem;
            for (std::uint32_t pos = 0; pos < dataSize - 21; pos += 16, data += 16, ++offset) {
                // The bundle template is the low five bits of the first byte. Templates below 0x10
                // are skipped, and the rest index `masks`, whose bits pick which of the three
                // 41-bit slots to inspect.
                const int b = (data[0] & 0x1F) - 0x10;
                if (b < 0) continue;
                const unsigned cmdMask = masks[b];
                if (!cmdMask) continue;
                for (unsigned i = 0; i <= 2; ++i) {
                    if (!(cmdMask & (1u << i))) continue;
                    const unsigned start = i * 41 + 5;
                    // Only slots whose four opcode bits at slot start + 37 equal 5 are changed.
                    // Their 20-bit field at slot start + 13 has the bundle index subtracted,
                    // modulo 2^20.
                    if (ItaniumGet(data, start + 37, 4) != 5) continue;
                    const std::uint32_t v = ItaniumGet(data, start + 13, 20);
                    ItaniumSet(data, (v - offset) & 0xFFFFF, start + 13, 20);
                }
            }
            return true;
        }
        case Rar3FilterKind::Delta: {
            const std::uint32_t channels = r[0];
            // The output goes after the input, so the input may fill at most half the memory. A
            // channel count of 0 or above 1024 is refused.
            if (dataSize > kRar3FilterMemory / 2 || channels > 1024 || channels == 0) return false;
            std::uint32_t src = 0;
            for (std::uint32_t c = 0; c < channels; ++c) {
                std::uint8_t prev = 0;
                // Input bytes are read in order and spread across the channels, with each value
                // being the previous output minus the input byte. With 2 channels and dataSize 4,
                // input 0 and 1 land at 4 and 6, and input 2 and 3 land at 5 and 7.
                for (std::uint32_t d = dataSize + c; d < 2 * dataSize; d += channels)
                    mem[d] = (prev = static_cast<std::uint8_t>(prev - mem[src++]));
            }
            resultOffset = dataSize;
            return true;
        }
        case Rar3FilterKind::Rgb: {
            // r[0] is the row length in bytes. An r[0] below 3 wraps `width` to a huge unsigned
            // value, and the `width > dataSize` test refuses it.
            const std::uint32_t width = r[0] - 3, posR = r[1];
            if (dataSize > kRar3FilterMemory / 2 || dataSize < 3 || width > dataSize || posR > 2) return false;
            const std::uint8_t* src = mem;
            std::uint8_t* dest = mem + dataSize;
            for (std::uint32_t c = 0; c < 3; ++c) {
                unsigned prev = 0;
                for (std::uint32_t i = c; i < dataSize; i += 3) {
                    unsigned predicted;
                    // Once a full row exists above, the prediction is whichever of left, up and
                    // up-left lies closest to left + up - up-left. Ties go to left, then up.
                    // Earlier bytes use only the left neighbour.
                    if (i >= width + 3) {
                        const std::uint8_t* upper = dest + i - width;
                        const unsigned up = upper[0], upLeft = *(upper - 3);
                        predicted = prev + up - upLeft;
                        const int pa = std::abs(static_cast<int>(predicted - prev));
                        const int pb = std::abs(static_cast<int>(predicted - up));
                        const int pc = std::abs(static_cast<int>(predicted - upLeft));
                        if (pa <= pb && pa <= pc)
                            predicted = prev;
                        else if (pb <= pc)
                            predicted = up;
                        else
                            predicted = upLeft;
                    } else {
                        predicted = prev;
                    }
                    prev = static_cast<std::uint8_t>(predicted - *src++);
                    dest[i] = static_cast<std::uint8_t>(prev);
                }
            }
            // Undoes the colour transform: from `posR` on, each green byte is added back to the
            // red byte before it and the blue byte after it.
            for (std::uint32_t i = posR; i + 2 < dataSize; i += 3) {
                const std::uint8_t g = dest[i + 1];
                dest[i] = static_cast<std::uint8_t>(dest[i] + g);
                dest[i + 2] = static_cast<std::uint8_t>(dest[i + 2] + g);
            }
            resultOffset = dataSize;
            return true;
        }
        case Rar3FilterKind::Audio: {
            const std::uint32_t channels = r[0];
            // Each channel keeps its own predictor state. The channels interleave byte by byte,
            // and their count must be between 1 and 128.
            if (dataSize > kRar3FilterMemory / 2 || channels > 128 || channels == 0) return false;
            const std::uint8_t* src = mem;
            std::uint8_t* dest = mem + dataSize;
            for (std::uint32_t c = 0; c < channels; ++c) {
                unsigned prevByte = 0;
                int prevDelta = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
                int dif[7] = {};
                for (std::uint32_t i = c, count = 0; i < dataSize; i += channels, ++count) {
                    d3 = d2;
                    d2 = prevDelta - d1;
                    d1 = prevDelta;
                    // The prediction is a weighted sum, in eighths, of the previous output and its
                    // last three deltas. The input byte is subtracted from the prediction to form
                    // the output.
                    unsigned predicted = 8 * prevByte + static_cast<unsigned>(k1 * d1 + k2 * d2 + k3 * d3);
                    predicted = (predicted >> 3) & 0xFF;
                    const unsigned cur = *src++;
                    predicted -= cur;
                    dest[i] = static_cast<std::uint8_t>(predicted);
                    prevDelta = static_cast<signed char>(predicted - prevByte);
                    prevByte = predicted & 0xFF;
                    const int d = static_cast<signed char>(cur) * 8;
                    // Accumulates the error that each of the six single-step weight changes would
                    // have given, next to the unchanged weights at dif[0].
                    dif[0] += std::abs(d);
                    dif[1] += std::abs(d - d1);
                    dif[2] += std::abs(d + d1);
                    dif[3] += std::abs(d - d2);
                    dif[4] += std::abs(d + d2);
                    dif[5] += std::abs(d - d3);
                    dif[6] += std::abs(d + d3);
                    // Every 32 samples, starting with the first, the candidate with the smallest
                    // total error nudges one weight by one, and all totals reset. Case 0 (no
                    // change best) leaves the weights alone. The weights stay within -17..16.
                    if ((count & 0x1F) == 0) {
                        int minDif = dif[0], numMin = 0;
                        dif[0] = 0;
                        for (int j = 1; j < 7; ++j) {
                            if (dif[j] < minDif) {
                                minDif = dif[j];
                                numMin = j;
                            }
                            dif[j] = 0;
                        }
                        switch (numMin) {
                            case 1:
                                if (k1 >= -16) --k1;
                                break;
                            case 2:
                                if (k1 < 16) ++k1;
                                break;
                            case 3:
                                if (k2 >= -16) --k2;
                                break;
                            case 4:
                                if (k2 < 16) ++k2;
                                break;
                            case 5:
                                if (k3 >= -16) --k3;
                                break;
                            case 6:
                                if (k3 < 16) ++k3;
                                break;
                            default:
                                break;
                        }
                    }
                }
            }
            resultOffset = dataSize;
            return true;
        }
        case Rar3FilterKind::None:
        case Rar3FilterKind::Arm:  // format 5 only; its own code runs it
            break;
    }
    // None and Arm are refused here, as is any unexpected kind.
    return false;
}

}  // namespace plr_unrar
