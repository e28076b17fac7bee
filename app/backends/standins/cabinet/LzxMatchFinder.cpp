#include "LzxMatchFinder.h"

#include <algorithm>
#include <cstring>

#include "CabFormat.h"

namespace plrcab {

namespace {

constexpr int kHash3Bits = 14;
constexpr int kHash4Bits = 17;
// The farthest a three-byte match may lie: further back its offset costs more than three literals.
constexpr uint32_t kMaxDistance3 = 1u << 14;

}  // namespace

LzxMatchFinder::LzxMatchFinder(uint32_t window, size_t held, int depth, int niceLength)
    : window_(window),
      keep_(window + held),
      depth_(depth),
      nice_(niceLength),
      head3_(1u << kHash3Bits, 0),
      head4_(1u << kHash4Bits, 0),
      tree_(2 * size_t(window), 0) {}

uint32_t LzxMatchFinder::Append(const uint8_t* data, uint32_t length) {
    // Keep the window and the held bytes before the new ones; trim in large steps.
    if (history_.size() + length > 2 * keep_ + kBlockMax) {
        size_t drop = history_.size() - keep_;
        history_.erase(history_.begin(), history_.begin() + long(drop));
        base_ += uint32_t(drop);
    }
    uint32_t start = base_ + uint32_t(history_.size());
    history_.insert(history_.end(), data, data + length);
    return start;
}

int LzxMatchFinder::MatchLength(const uint8_t* a, const uint8_t* b, int limit) {
    int n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + (__builtin_ctzll(x ^ y) >> 3);
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

uint32_t LzxMatchFinder::Hash3(const uint8_t* p) const {
    uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    return (v * 2654435761u) >> (32 - kHash3Bits);
}

uint32_t LzxMatchFinder::Hash4(const uint8_t* p) const {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return (v * 2654435761u) >> (32 - kHash4Bits);
}

// Positions need four bytes after them to be hashed; the last few of the history
// wait until more bytes arrive.
void LzxMatchFinder::InsertUpTo(uint32_t pos) {
    uint32_t end = base_ + uint32_t(history_.size());
    uint32_t stop = std::min(pos, end >= 4 ? end - 3 : 0);
    for (; nextInsert_ < stop; ++nextInsert_)
        Walk(nextInsert_, int(std::min<uint32_t>(uint32_t(nice_), end - nextInsert_)), nullptr);
}

// Puts pos at the root of the search tree of its four-byte hash, walking down the old
// tree: every node on the way is a string that sorts next to pos, so the longest
// matches are met on that path. The nodes smaller than pos go to its left, the larger
// to its right. With out, stores each match longer than the ones before (shortest
// first); returns how many. compareLimit bounds the comparisons (and so the lengths).
int LzxMatchFinder::Walk(uint32_t pos, int compareLimit, LzxMatch* out) {
    const uint8_t* p = Ptr(pos);
    uint32_t oldest = pos > window_ - 3 ? pos - (window_ - 3) : 0;
    oldest = std::max(oldest, base_);
    int count = 0, best = 0;
    if (out) {
        uint32_t near = head3_[Hash3(p)];
        if (near && near - 1 >= oldest && pos - (near - 1) <= kMaxDistance3) {
            int n = MatchLength(p, Ptr(near - 1), compareLimit);
            if (n >= 3) {
                out[count++] = {uint32_t(n), pos - (near - 1)};
                best = n;
            }
        }
    }
    head3_[Hash3(p)] = pos + 1;
    uint32_t& head = head4_[Hash4(p)];
    uint32_t entry = head;
    head = pos + 1;
    const uint32_t mask = window_ - 1;
    uint32_t* smaller = &tree_[2 * (pos & mask)];  // where the next smaller node hangs
    uint32_t* larger = &tree_[2 * (pos & mask) + 1];
    for (int steps = 0;; ++steps) {
        if (!entry || entry - 1 < oldest || steps >= depth_) {
            *smaller = *larger = 0;
            break;
        }
        uint32_t candidate = entry - 1;
        const uint8_t* q = Ptr(candidate);
        uint32_t* children = &tree_[2 * (candidate & mask)];
        // Compared from the start: the tree's order holds only as far as the shorter
        // comparisons near the end of the data went, so known prefixes are not trusted.
        int n = MatchLength(p, q, compareLimit);
        if (out && n > best) {
            out[count++] = {uint32_t(n), pos - candidate};
            best = n;
        }
        if (n >= compareLimit) {
            // Same string as far as we look: pos takes the candidate's place in the tree.
            *smaller = children[0];
            *larger = children[1];
            break;
        }
        if (q[n] < p[n]) {
            *smaller = entry;
            smaller = &children[1];
            entry = *smaller;
        } else {
            *larger = entry;
            larger = &children[0];
            entry = *larger;
        }
    }
    return count;
}

void LzxMatchFinder::Skip(uint32_t pos) {
    InsertUpTo(pos);
    if (pos + 4 > base_ + history_.size()) return;
    head3_[Hash3(Ptr(pos))] = pos + 1;
    nextInsert_ = pos + 1;
}

int LzxMatchFinder::Find(uint32_t pos, int limit, LzxMatch* out) {
    InsertUpTo(pos);
    int count = 0;
    uint32_t end = base_ + uint32_t(history_.size());
    if (limit >= 4 && pos + 4 <= end) {
        count = Walk(pos, std::min(limit, nice_), out);
        // A match as long as the comparisons went may go on.
        if (count && int(out[count - 1].length) == nice_ && nice_ < limit) {
            LzxMatch& m = out[count - 1];
            m.length = uint32_t(MatchLength(Ptr(pos), Ptr(pos - m.offset), limit));
        }
        nextInsert_ = pos + 1;
    }
    return count;
}

}  // namespace plrcab
