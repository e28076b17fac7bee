/*
 * Prices LZX symbols in bits from Huffman code lengths and chooses tokens for one frame. Scan asks
 * the match finder for matches at each position in rising order and keeps them per position. Parse
 * then runs a forward cheapest-path pass over the frame's positions, carrying the repeat offsets
 * of the best arrival at each node. Finally it walks back from the end to emit literals and
 * matches. Scan must come before Parse on a frame, and Parse reads the frame's bytes through the
 * finder's history.
 */
#include "LzxParser.h"

#include <algorithm>
#include <limits>

#include "HuffmanCode.h"

namespace plrcab {

namespace {

// Starting cost for every node, so the first real arrival always replaces it.
constexpr uint32_t kUnreached = std::numeric_limits<uint32_t>::max();
// Price of a symbol the statistics have not seen: a little longer than the longest code.
constexpr uint32_t kUnseenMain = 18;
constexpr uint32_t kUnseenLength = 14;

}  // namespace

// One row per slot, indexed directly by match length. Lengths below kLzxMinMatch stay 0 and are
// never read.
LzxPrices::LzxPrices(int slots) : slots_(slots), match_(size_t(slots) * (kLzxMaxMatch + 1), 0) {}

void LzxPrices::SetFlat() {
    // Flat guesses for use before any statistics exist: 8 bits for a literal, 10 for a match
    // symbol and 8 for a length symbol.
    std::vector<uint8_t> main(kLzxNumChars + 8 * slots_, 10), length(kLzxSecondaryLengths, 8);
    std::fill(main.begin(), main.begin() + kLzxNumChars, uint8_t(8));
    Fill(main, length);
}

void LzxPrices::SetFrom(const LzxFrequencies& freq) {
    std::vector<uint8_t> main = HuffmanLengths(freq.main, 16);
    std::vector<uint8_t> length = HuffmanLengths(freq.length, 16);
    // HuffmanLengths leaves unused symbols at length 0. Without this step, such symbols would look
    // free to the parse.
    for (uint8_t& l : main)
        if (!l) l = kUnseenMain;
    for (uint8_t& l : length)
        if (!l) l = kUnseenLength;
    Fill(main, length);
}

void LzxPrices::Fill(const std::vector<uint8_t>& main, const std::vector<uint8_t>& length) {
    for (int c = 0; c < kLzxNumChars; ++c) literal_[size_t(c)] = main[size_t(c)];
    const LzxSlotTable& table = LzxSlots();
    for (int slot = 0; slot < slots_; ++slot) {
        for (uint32_t len = kLzxMinMatch; len <= kLzxMaxMatch; ++len) {
            int ls = LzxLengthSymbol(len);
            // A match costs its main symbol, plus the length symbol when LzxLengthSymbol gives
            // one, plus the slot's extra position bits.
            match_[size_t(slot) * (kLzxMaxMatch + 1) + len] =
                main[LzxMatchSymbol(slot, len)] + (ls >= 0 ? length[size_t(ls)] : 0) + table.extra[size_t(slot)];
        }
    }
}

LzxParser::LzxParser(LzxMatchFinder& finder, int slots, int niceLength)
    : finder_(finder), slots_(slots), nice_(niceLength) {}

void LzxParser::Scan(uint32_t start, uint32_t length, Frame& frame) {
    frame.start = start;
    frame.length = length;
    frame.first.assign(length + 1, 0);
    frame.matches.clear();
    LzxMatch found[kLzxMaxMatch];
    uint32_t skipUntil = 0;
    for (uint32_t i = 0; i < length; ++i) {
        // first has length + 1 entries, so matches at position i are frame.matches[first[i] ..
        // first[i+1]).
        frame.first[i] = uint32_t(frame.matches.size());
        if (i < skipUntil) {  // inside a long match: the parse takes it whole
            finder_.Skip(start + i);
            continue;
        }
        int limit = int(std::min<uint32_t>(kLzxMaxMatch, length - i));
        int n = finder_.Find(start + i, limit, found);
        frame.matches.insert(frame.matches.end(), found, found + n);
        // After a match of nice length, the covered positions are only passed to Skip and get no
        // matches stored.
        if (n && int(found[n - 1].length) >= nice_) skipUntil = i + found[n - 1].length;
    }
    frame.first[length] = uint32_t(frame.matches.size());
}

// Only a strictly cheaper arrival replaces one. On a tie, the step relaxed first stays.
void LzxParser::Relax(size_t to, uint32_t cost, uint32_t length, uint32_t formatted) {
    Node& n = nodes_[to];
    if (cost < n.cost) {
        n.cost = cost;
        n.length = length;
        n.formatted = formatted;
    }
}

void LzxParser::Parse(const Frame& frame, const LzxPrices& prices, const std::array<uint32_t, 3>& reps,
                      std::vector<LzxToken>& tokens) {
    const uint32_t base = finder_.Base();
    const uint32_t start = frame.start, length = frame.length;
    nodes_.assign(length + 1, Node{kUnreached, 0, 0, {}});
    nodes_[0].cost = 0;
    nodes_[0].reps = reps;
    for (uint32_t i = 0; i < length;) {
        Node& here = nodes_[i];
        if (i > 0) {
            // The repeat offsets after the step that arrived here.
            const Node& from = nodes_[i - here.length];
            here.reps = from.reps;
            if (here.length > 1) {
                if (here.formatted < 3) {
                    std::swap(here.reps[0], here.reps[here.formatted]);
                } else {
                    here.reps = {here.formatted - 2, here.reps[0], here.reps[1]};
                }
            }
        }
        const uint32_t pos = start + i;
        const uint8_t* p = finder_.Ptr(pos);
        const uint32_t cost = here.cost;
        const int limit = int(std::min<uint32_t>(kLzxMaxMatch, length - i));
        Relax(i + 1, cost + prices.Literal(*p), 1, 0);

        // Repeat offsets: the cheapest matches there are.
        uint32_t longest = 0;
        for (uint32_t r = 0; r < 3 && limit >= kLzxMinMatch; ++r) {
            uint32_t offset = here.reps[r];
            // Skips an offset reaching before the kept history. It also skips a slot repeating an
            // earlier slot's offset, which that earlier slot already prices.
            if (offset > pos - base || (r > 0 && offset == here.reps[0]) || (r > 1 && offset == here.reps[1])) continue;
            int n = LzxMatchFinder::MatchLength(p, p - offset, limit);
            for (int len = kLzxMinMatch; len <= n; ++len) Relax(i + len, cost + prices.Match(int(r), len), len, r);
            longest = std::max(longest, uint32_t(n));
        }
        // New offsets: every length up to each match's, priced at that match's offset.
        uint32_t len = 3;
        for (uint32_t m = frame.first[i]; m < frame.first[i + 1]; ++m) {
            const LzxMatch& match = frame.matches[m];
            uint32_t formatted = match.offset + 2;  // or the first repeat slot holding the offset
            // Counts down so the lowest repeat slot holding the offset wins.
            for (uint32_t r = 3; r-- > 0;)
                if (here.reps[r] == match.offset) formatted = r;
            int slot = LzxSlotOf(formatted);
            for (; len <= match.length; ++len) Relax(i + len, cost + prices.Match(slot, len), len, formatted);
            longest = std::max(longest, match.length);
        }
        // A long match is taken whole: searching inside it gains little and costs much.
        i += int(longest) >= nice_ ? longest : 1;
    }
    // Walk back from the end, then hand the steps out in order.
    size_t first = tokens.size();
    // Each node's recorded step length leads back to where that step started. Literals take their
    // byte from the history.
    for (uint32_t i = length; i > 0;) {
        const Node& n = nodes_[i];
        uint32_t at = i - n.length;
        if (n.length == 1)
            tokens.push_back({*finder_.Ptr(start + at), 0, false});
        else
            tokens.push_back({n.length, n.formatted, true});
        i = at;
    }
    // Reverses only the tokens appended here, leaving earlier ones in place.
    std::reverse(tokens.begin() + long(first), tokens.end());
}

}  // namespace plrcab
