#include "LzxTreeWriter.h"

#include "HuffmanCode.h"

namespace plrcab {

namespace {

constexpr int kPretreeSize = 20;
constexpr uint8_t kZeros4 = 17;   // 4..19 zeros, 4 extra bits
constexpr uint8_t kZeros20 = 18;  // 20..51 zeros, 5 extra bits
constexpr uint8_t kSame4 = 19;    // 4..5 equal lengths, 1 extra bit, then their difference

struct Code {
    uint8_t symbol;
    uint8_t extraBits;
    uint32_t extra;
};

uint8_t Difference(uint8_t previous, uint8_t length) { return uint8_t((previous + 17 - length) % 17); }

// The codes for the lengths; with sameRuns, runs of equal lengths become one code.
// Such a run is used only where the previous lengths are equal too: decoders differ in
// which previous length they take the difference from, and then all of them agree.
std::vector<Code> Plan(const std::vector<uint8_t>& previous, const std::vector<uint8_t>& lengths, size_t from,
                       size_t to, bool sameRuns) {
    std::vector<Code> codes;
    for (size_t i = from; i < to;) {
        size_t run = 1;
        while (i + run < to && lengths[i + run] == lengths[i] && run < 51) ++run;
        if (lengths[i] == 0 && run >= 20) {
            codes.push_back({kZeros20, 5, uint32_t(run - 20)});
            i += run;
            continue;
        }
        if (lengths[i] == 0 && run >= 4) {
            codes.push_back({kZeros4, 4, uint32_t(run - 4)});
            i += run;
            continue;
        }
        if (sameRuns && run >= 4) {
            size_t same = 1;
            while (same < run && same < 5 && previous[i + same] == previous[i]) ++same;
            if (same >= 4) {
                codes.push_back({kSame4, 1, uint32_t(same - 4)});
                codes.push_back({Difference(previous[i], lengths[i]), 0, 0});
                i += same;
                continue;
            }
        }
        codes.push_back({Difference(previous[i], lengths[i]), 0, 0});
        ++i;
    }
    return codes;
}

std::vector<uint8_t> PretreeLengths(const std::vector<Code>& codes) {
    std::vector<uint32_t> freq(kPretreeSize, 0);
    for (const Code& c : codes) ++freq[c.symbol];
    return HuffmanLengths(freq, 15);  // pretree lengths are stored in four bits
}

size_t Bits(const std::vector<Code>& codes, const std::vector<uint8_t>& pretree) {
    size_t bits = 0;
    for (const Code& c : codes) bits += pretree[c.symbol] + c.extraBits;
    return bits;
}

}  // namespace

void WriteLzxLengths(LzxBitWriter& bits, std::vector<uint8_t>& previous, const std::vector<uint8_t>& lengths,
                     size_t from, size_t to) {
    std::vector<Code> codes = Plan(previous, lengths, from, to, false);
    std::vector<uint8_t> pretree = PretreeLengths(codes);
    std::vector<Code> withRuns = Plan(previous, lengths, from, to, true);
    std::vector<uint8_t> runsPretree = PretreeLengths(withRuns);
    if (Bits(withRuns, runsPretree) < Bits(codes, pretree)) {
        codes.swap(withRuns);
        pretree.swap(runsPretree);
    }
    std::vector<uint32_t> pretreeCodes = CanonicalCodes(pretree);
    for (int s = 0; s < kPretreeSize; ++s) bits.Put(pretree[size_t(s)], 4);
    for (const Code& c : codes) {
        bits.Put(pretreeCodes[c.symbol], pretree[c.symbol]);
        if (c.extraBits) bits.Put(c.extra, c.extraBits);
    }
    for (size_t i = from; i < to; ++i) previous[i] = lengths[i];
}

}  // namespace plrcab
