// Choice of literals and matches for one LZX frame: a shortest-path parse over the
// frame's positions, priced with code lengths from recent statistics, that follows
// the three repeat offsets along every path.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "LzxMatchFinder.h"
#include "LzxTables.h"

namespace plrcab {

// Bits a token costs under some code trees.
class LzxPrices {
public:
    explicit LzxPrices(int slots);
    // A rough start when nothing has been coded yet.
    void SetFlat();
    // Code lengths as the trees for these counts would give them.
    void SetFrom(const LzxFrequencies& freq);

    uint32_t Literal(uint8_t byte) const { return literal_[byte]; }
    // A match of length 2..257 at a slot (0..2 are the repeat offsets).
    uint32_t Match(int slot, uint32_t length) const { return match_[size_t(slot) * (kLzxMaxMatch + 1) + length]; }

private:
    void Fill(const std::vector<uint8_t>& main, const std::vector<uint8_t>& length);
    int slots_;
    std::array<uint32_t, kLzxNumChars> literal_{};
    std::vector<uint32_t> match_;
};

class LzxParser {
public:
    LzxParser(LzxMatchFinder& finder, int slots, int niceLength);

    // The matches at every position of a frame, found once and parsed as often as wanted.
    struct Frame {
        uint32_t start = 0, length = 0;  // folder position and size
        std::vector<uint32_t> first;     // matches of position i: matches[first[i]..first[i+1])
        std::vector<LzxMatch> matches;
    };

    // Finds the matches of a frame that the finder just received; call once per frame.
    void Scan(uint32_t start, uint32_t length, Frame& frame);
    // The cheapest tokens for a frame, starting with repeat offsets `reps`; the frame's
    // bytes must still be in the finder's history.
    void Parse(const Frame& frame, const LzxPrices& prices, const std::array<uint32_t, 3>& reps,
               std::vector<LzxToken>& tokens);

private:
    struct Node {
        uint32_t cost;
        uint32_t length;     // of the step arriving here: 1 for a literal
        uint32_t formatted;  // of the step arriving here, when a match
        std::array<uint32_t, 3> reps;
    };
    void Relax(size_t to, uint32_t cost, uint32_t length, uint32_t formatted);

    LzxMatchFinder& finder_;
    const int slots_;
    const int nice_;
    std::vector<Node> nodes_;
};

}  // namespace plrcab
