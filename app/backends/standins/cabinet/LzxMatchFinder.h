// Match finding over a folder's history for LZX: binary search trees of the strings
// that share a four-byte hash, plus the latest position of every three-byte string
// (short matches only pay when near).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plrcab {

struct LzxMatch {
    uint32_t length;
    uint32_t offset;
};

class LzxMatchFinder {
public:
    // window: the largest distance a match may reach back (the LZX window size);
    // held: how many of the latest bytes must stay readable besides the window.
    LzxMatchFinder(uint32_t window, size_t held, int depth, int niceLength);

    // Adds bytes to the history; returns the folder position of the first of them.
    uint32_t Append(const uint8_t* data, uint32_t length);

    // Matches at pos no longer than limit, each longer than the one before, shortest
    // first; returns how many were stored in out. Positions are searched in rising order.
    int Find(uint32_t pos, int limit, LzxMatch* out);

    // Passes over pos without putting it in the trees: a string inside a long match
    // is already there, a little further back.
    void Skip(uint32_t pos);

    const uint8_t* Ptr(uint32_t pos) const { return history_.data() + (pos - base_); }
    uint32_t Base() const { return base_; }

    static int MatchLength(const uint8_t* a, const uint8_t* b, int limit);

private:
    void InsertUpTo(uint32_t pos);
    int Walk(uint32_t pos, int compareLimit, LzxMatch* out);
    uint32_t Hash3(const uint8_t* p) const;
    uint32_t Hash4(const uint8_t* p) const;

    const uint32_t window_;
    const size_t keep_;  // bytes of history kept when trimming
    const int depth_;
    const int nice_;
    std::vector<uint8_t> history_;
    uint32_t base_ = 0;        // folder position of history_[0]
    uint32_t nextInsert_ = 0;  // every position before this is in the tables
    // Entries hold position + 1, so 0 means empty.
    std::vector<uint32_t> head3_, head4_;
    std::vector<uint32_t> tree_;  // two children (smaller, larger) per position of the window
};

}  // namespace plrcab
