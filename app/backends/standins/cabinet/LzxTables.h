// LZX constants shared by the parser (to price tokens) and the block writer (to code them).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plrcab {

constexpr int kLzxNumChars = 256;
constexpr int kLzxPrimaryLengths = 7;  // length headers 0..6 are exact, 7 means "see the length tree"
constexpr int kLzxSecondaryLengths = 249;
constexpr int kLzxMinMatch = 2;
constexpr int kLzxMaxMatch = 257;
constexpr int kLzxMaxSlots = 50;

inline int LzxPositionSlots(int windowBits) {
    switch (windowBits) {
        case 20:
            return 42;
        case 21:
            return 50;
        default:
            return windowBits * 2;
    }
}

// Base value and extra bits of every position slot.
struct LzxSlotTable {
    std::array<uint32_t, kLzxMaxSlots + 2> base{};
    std::array<uint8_t, kLzxMaxSlots + 2> extra{};
    LzxSlotTable() {
        for (int i = 0, j = 0; i < kLzxMaxSlots + 2; i += 2) {
            extra[i] = extra[i + 1] = uint8_t(j);
            if (i != 0 && j < 17) ++j;
        }
        for (int i = 1; i < kLzxMaxSlots + 2; ++i) base[i] = base[i - 1] + (1u << extra[i - 1]);
    }
};

inline const LzxSlotTable& LzxSlots() {
    static const LzxSlotTable table;
    return table;
}

// Slot of a formatted offset (0..2 repeats, else offset + 2). Slots grow by powers of
// two in pairs until the extra bits stop at 17; from there each slot covers 2^17.
inline int LzxSlotOf(uint32_t formatted) {
    if (formatted < 4) return int(formatted);
    if (formatted < (1u << 18)) {
        int top = 31 - __builtin_clz(formatted);
        return 2 * top + int((formatted >> (top - 1)) & 1);
    }
    return 36 + int((formatted - (1u << 18)) >> 17);
}

// One coded item: a literal, or a match with its formatted offset.
struct LzxToken {
    uint32_t literalOrLength;  // literal byte, or match length
    uint32_t formatted;        // formatted offset (0..2 = repeats); only for matches
    bool match;
};

// Main-tree symbol of a match and the length-tree symbol it needs (-1 for none).
inline uint32_t LzxMatchSymbol(int slot, uint32_t length) {
    uint32_t header =
        length - kLzxMinMatch < uint32_t(kLzxPrimaryLengths) ? length - kLzxMinMatch : uint32_t(kLzxPrimaryLengths);
    return uint32_t(kLzxNumChars) + (uint32_t(slot) << 3) + header;
}
inline int LzxLengthSymbol(uint32_t length) {
    return length - kLzxMinMatch >= uint32_t(kLzxPrimaryLengths) ? int(length - kLzxMinMatch - kLzxPrimaryLengths) : -1;
}

// Symbol counts of some tokens, for building trees or a price model.
struct LzxFrequencies {
    std::vector<uint32_t> main, length;
    explicit LzxFrequencies(int slots) : main(kLzxNumChars + 8 * slots, 0), length(kLzxSecondaryLengths, 0) {}
    void Add(const LzxToken& t) {
        if (!t.match) {
            ++main[t.literalOrLength];
            return;
        }
        ++main[LzxMatchSymbol(LzxSlotOf(t.formatted), t.literalOrLength)];
        int ls = LzxLengthSymbol(t.literalOrLength);
        if (ls >= 0) ++length[size_t(ls)];
    }
};

}  // namespace plrcab
