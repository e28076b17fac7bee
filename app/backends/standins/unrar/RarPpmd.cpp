/*
 * Decodes bytes from a range-coded stream with an adaptive context model kept in one memory pool.
 * Init reads the stream's flag bytes; on a reset it sizes the pool and calls RestartModel, and
 * otherwise it keeps the existing model and only reseeds the coder. Each DecodeChar call decodes
 * one symbol from the current context. When that context codes an escape, it climbs to suffix
 * contexts with the symbols already seen masked out. The Update methods then adjust frequencies,
 * and UpdateModel adds the symbol to longer contexts. The pool holds a text area growing upward
 * and a unit area whose blocks are recycled through free lists indexed by size, and all links
 * between blocks are 32-bit offsets from base_.
 */
#include "RarPpmd.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "RarMemoryLimits.h"

namespace plr_unrar {

namespace {

// A symbol whose frequency rises above this makes Rescale halve its context (Update1, Update1First
// and Update2 check it).
constexpr unsigned kMaxFreq = 124;
constexpr unsigned kIntBits = 7;
constexpr unsigned kPeriodBits = 7;
// Binary contexts keep probabilities out of kBinScale = 2^14 = 16384, and a hit adds up to
// kInterval = 128.
constexpr unsigned kTotBits = kIntBits + kPeriodBits;
constexpr unsigned kInterval = 1u << kIntBits;
constexpr unsigned kBinScale = 1u << kTotBits;
// Normalize shifts in a byte while low and low+range agree above bit 24, and trims range once it
// falls below 2^15.
constexpr std::uint32_t kTop = 1u << 24;
constexpr std::uint32_t kBot = 1u << 15;

// RestartModel seeds binSumm_ column k with kBinScale minus this entry divided by (row + 2).
const std::uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};
// Indexed by the new binary probability shifted right by 10 (0 to 15 for values below 16384) to
// set initEsc_.
const std::uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// A free block while the pool is defragmented; it overlays a unit.
#pragma pack(push, 1)
struct Node {
    std::uint16_t stamp;  // 0 = free (overlays a context's symbol count)
    std::uint16_t nu;
    // Offsets from base_, like every reference in the pool.
    std::uint32_t next;
    std::uint32_t prev;
};
#pragma pack(pop)

void SwapStates(RarPpmd::State* a, RarPpmd::State* b) {
    RarPpmd::State t = *a;
    *a = *b;
    *b = t;
}

}  // namespace

// units2Indx_[n-1] gets the smallest index whose block holds at least n units, and indx2Units_
// gets each index's size. Indexes 0-3 step by 1 unit (1 to 4), 4-7 by 2 (6 to 12), 8-11 by 3 (15
// to 24), and later ones by 4 (28, 32, ...).
RarPpmd::RarPpmd() {
    unsigned k = 0;
    for (unsigned i = 0; i < kNumIndexes; ++i) {
        unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
        do {
            units2Indx_[k++] = static_cast<std::uint8_t>(i);
        } while (--step);
        indx2Units_[i] = static_cast<std::uint8_t>(k);
    }
    // Indexed by the suffix's symbol count minus one: 1 symbol gives 0, 2 give 2, 3 to 11 give 4,
    // and 12 or more give 6.
    ns2BSIndx_[0] = 0 << 1;
    ns2BSIndx_[1] = 1 << 1;
    std::memset(ns2BSIndx_ + 2, 2 << 1, 9);
    std::memset(ns2BSIndx_ + 11, 3 << 1, 256 - 11);
    unsigned i = 0;
    for (; i < 3; ++i) ns2Indx_[i] = static_cast<std::uint8_t>(i);
    // After 0, 1 and 2, each value repeats one more time than the one before (3 once, 4 twice, 5
    // three times, ...), which picks the see_ row in MakeEscFreq.
    for (unsigned m = i, step = 1; i < 256; ++i) {
        ns2Indx_[i] = static_cast<std::uint8_t>(m);
        if (--step == 0) step = (++m) - 2;
    }
    // 0 for symbols below 0x40 and 8 from 0x40 up; used as a column offset in binSumm_ and see_.
    std::memset(hb2Flag_, 0, 0x40);
    std::memset(hb2Flag_ + 0x40, 8, 0x100 - 0x40);
    // Used for the 256-symbol context, whose escape frequency is fixed at 1.
    dummySee_.shift = kPeriodBits;
    dummySee_.summ = 0;
    dummySee_.count = 64;
}

RarPpmd::~RarPpmd() { std::free(base_); }

// Clears the contexts as well, so a later Init without the reset flag fails.
void RarPpmd::Reset() {
    std::free(base_);
    base_ = nullptr;
    size_ = 0;
    minContext_ = maxContext_ = nullptr;
}

// An existing pool of the same size is kept as it is. calloc zeroes the block, alignOffset_ is 1
// to 4, and the two extra units past the end hold the sentinel node that GlueFreeBlocks writes at
// alignOffset_ + size_. On failure base_ stays null.
bool RarPpmd::AllocatePool(std::uint32_t size) {
    if (base_ && size_ == size) return true;
    Reset();
    alignOffset_ = 4 - (size & 3);
    base_ = static_cast<std::uint8_t*>(std::calloc(1, static_cast<std::size_t>(alignOffset_) + size + kUnitSize * 2));
    if (!base_) return false;
    size_ = size;
    return true;
}

// Pushes onto a singly linked list: the first 4 bytes of the free block hold the old head offset.
void RarPpmd::InsertNode(void* node, unsigned indx) {
    std::memcpy(node, &freeList_[indx], 4);
    freeList_[indx] = Ref(node);
}

// Pops the head; callers check first that the list is not empty.
void* RarPpmd::RemoveNode(unsigned indx) {
    std::uint8_t* node = Ptr(freeList_[indx]);
    std::memcpy(&freeList_[indx], node, 4);
    return node;
}

// Keeps the first newIndx units for the caller and frees the rest. A remainder that is no index
// size is split: for 15 units cut to 2, nu = 13 rounds up to index 8 (15), so 12 units go to index
// 7 and 1 unit goes to index 0. Gaps between sizes are at most 4 units, so the odd piece is 1 to 3
// units, and its index is its count minus one.
void RarPpmd::SplitBlock(void* ptr, unsigned oldIndx, unsigned newIndx) {
    const unsigned nu = I2U(oldIndx) - I2U(newIndx);
    std::uint8_t* p = static_cast<std::uint8_t*>(ptr) + I2U(newIndx) * kUnitSize;
    unsigned i = U2I(nu);
    if (I2U(i) != nu) {
        const unsigned k = I2U(--i);
        InsertNode(p + k * kUnitSize, nu - k - 1);
    }
    InsertNode(p, i);
}

// Merges neighbouring free blocks so that larger requests can be met. glueCount_ = 255 lets
// AllocUnitsRare carve from the text side 255 times before it glues again.
void RarPpmd::GlueFreeBlocks() {
    auto node = [this](std::uint32_t ref) { return reinterpret_cast<Node*>(base_ + ref); };
    const std::uint32_t head = alignOffset_ + size_;
    std::uint32_t n = head;
    glueCount_ = 255;

    // One doubly linked list of every free block, stamped free with its size.
    for (unsigned i = 0; i < kNumIndexes; ++i) {
        const std::uint16_t nu = static_cast<std::uint16_t>(I2U(i));
        std::uint32_t next = freeList_[i];
        freeList_[i] = 0;
        while (next != 0) {
            Node* nd = node(next);
            std::uint32_t following;
            // Reads the old singly linked next before the Node fields overwrite it.
            std::memcpy(&following, nd, 4);
            nd->next = n;
            node(n)->prev = next;
            n = next;
            next = following;
            nd->stamp = 0;
            nd->nu = nu;
        }
    }
    // The sentinel past the pool end and the block at loUnit_ are stamped in use, so merging never
    // runs past the top or into the untouched gap below hiUnit_.
    node(head)->stamp = 1;
    node(head)->next = n;
    node(n)->prev = head;
    if (loUnit_ != hiUnit_) node(loUnit_)->stamp = 1;

    // Neighbours that are both free become one block.
    while (n != head) {
        Node* nd = node(n);
        std::uint32_t nu = nd->nu;
        for (;;) {
            Node* nd2 = node(n + nu * kUnitSize);
            nu += nd2->nu;
            // A nonzero stamp marks a used block or the sentinel. The 0x10000 cap keeps the merged
            // size within the 16-bit nu.
            if (nd2->stamp != 0 || nu >= 0x10000) break;
            node(nd2->prev)->next = nd2->next;
            node(nd2->next)->prev = nd2->prev;
            nd->nu = static_cast<std::uint16_t>(nu);
        }
        n = nd->next;
    }

    // Back into the lists by size.
    for (n = node(head)->next; n != head;) {
        Node* nd = node(n);
        const std::uint32_t next = nd->next;
        unsigned nu = nd->nu;
        std::uint8_t* p = reinterpret_cast<std::uint8_t*>(nd);
        // The last list is fed 128-unit pieces, and what is left goes in like a SplitBlock
        // remainder.
        for (; nu > 128; nu -= 128, p += 128 * kUnitSize) InsertNode(p, kNumIndexes - 1);
        unsigned i = U2I(nu);
        if (I2U(i) != nu) {
            const unsigned k = I2U(--i);
            InsertNode(p + k * kUnitSize, nu - k - 1);
        }
        InsertNode(p, i);
        n = next;
    }
}

// Runs when the exact list is empty and loUnit_/hiUnit_ has no room. It first glues when the
// counter is zero (always on the first call after RestartModel), then splits the next larger free
// block, and last takes space from below unitsStart_ while it stays above text_. A null result
// makes the callers restart the model.
void* RarPpmd::AllocUnitsRare(unsigned indx) {
    if (glueCount_ == 0) {
        GlueFreeBlocks();
        if (freeList_[indx] != 0) return RemoveNode(indx);
    }
    unsigned i = indx;
    do {
        if (++i == kNumIndexes) {
            const std::uint32_t numBytes = I2U(indx) * kUnitSize;
            --glueCount_;
            if (unitsStart_ - text_ > numBytes) {
                unitsStart_ -= numBytes;
                return Ptr(unitsStart_);
            }
            return nullptr;
        }
    } while (freeList_[i] == 0);
    void* block = RemoveNode(i);
    SplitBlock(block, i, indx);
    return block;
}

// Tries the exact free list, then bumps loUnit_ up toward hiUnit_, then the rare path.
void* RarPpmd::AllocUnits(unsigned indx) {
    if (freeList_[indx] != 0) return RemoveNode(indx);
    const std::uint32_t numBytes = I2U(indx) * kUnitSize;
    if (numBytes <= hiUnit_ - loUnit_) {
        void* p = Ptr(loUnit_);
        loUnit_ += numBytes;
        return p;
    }
    return AllocUnitsRare(indx);
}

// Sizes in the same index need no move. Otherwise the states move to a free block of the new size
// and the old block is freed whole, or failing that the tail of the old block is split off in
// place.
void* RarPpmd::ShrinkUnits(void* oldPtr, unsigned oldNU, unsigned newNU) {
    const unsigned i0 = U2I(oldNU), i1 = U2I(newNU);
    if (i0 == i1) return oldPtr;
    if (freeList_[i1] != 0) {
        void* p = RemoveNode(i1);
        std::memcpy(p, oldPtr, newNU * kUnitSize);
        InsertNode(oldPtr, i0);
        return p;
    }
    SplitBlock(oldPtr, i0, i1);
    return oldPtr;
}

void RarPpmd::RestartModel() {
    std::memset(freeList_, 0, sizeof freeList_);
    text_ = alignOffset_;
    hiUnit_ = text_ + size_;
    // The text area starts at alignOffset_, and the units area takes the top 7/8 of the pool
    // rounded down to whole units. loUnit_ grows up from unitsStart_ and hiUnit_ grows down from
    // the end for new contexts.
    loUnit_ = unitsStart_ = hiUnit_ - size_ / 8 / kUnitSize * 7 * kUnitSize;
    glueCount_ = 0;

    orderFall_ = maxOrder_;
    // For example, maxOrder_ 6 gives -7. A negative runLength_ adds 0x20 to the binSumm_ column in
    // DecodeChar.
    runLength_ = initRL_ = -static_cast<std::int32_t>(maxOrder_ < 12 ? maxOrder_ : 12) - 1;
    prevSuccess_ = 0;

    // The root context takes the top unit, and its 256 states take 128 units from loUnit_, two
    // states per unit; summFreq 257 leaves 1 for escape.
    hiUnit_ -= kUnitSize;
    minContext_ = maxContext_ = Ctx(hiUnit_);
    minContext_->suffix = 0;
    minContext_->numStats = 256;
    minContext_->summFreq = 256 + 1;
    foundState_ = reinterpret_cast<State*>(Ptr(loUnit_));
    minContext_->stats = loUnit_;
    loUnit_ += (256 / 2) * kUnitSize;
    for (unsigned i = 0; i < 256; ++i) {
        State* s = &foundState_[i];
        s->symbol = static_cast<std::uint8_t>(i);
        s->freq = 1;
        SetSuccessor(s, 0);
    }
    for (unsigned i = 0; i < 128; ++i)
        for (unsigned k = 0; k < 8; ++k) {
            const std::uint16_t val = static_cast<std::uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
            for (unsigned m = 0; m < 64; m += 8) binSumm_[i][k + m] = val;
        }
    for (unsigned i = 0; i < 25; ++i)
        for (unsigned k = 0; k < 16; ++k) {
            See& s = see_[i][k];
            // Row i starts with summ (5i+10)<<3, so row 0 gives an escape estimate of 80>>3 = 10
            // at its first use.
            s.shift = kPeriodBits - 4;
            s.summ = static_cast<std::uint16_t>((5 * i + 10) << s.shift);
            s.count = 4;
        }
}

// Walks the suffix chain collecting states whose successor still equals upBranch, a raw text
// position, and stops at the first state that points to a real context. It then builds one
// single-state context per collected state, each holding the next text byte with successor
// upBranch+1. It returns the longest one, or null if a symbol is missing, kMaxO is exceeded or
// memory runs out. With skip set, foundState_ is not relinked here.
RarPpmd::Context* RarPpmd::CreateSuccessors(bool skip) {
    Context* c = minContext_;
    const std::uint32_t upBranch = Successor(foundState_);
    State* ps[kMaxO];
    unsigned numPs = 0;
    if (!skip) ps[numPs++] = foundState_;
    while (c->suffix) {
        c = Ctx(c->suffix);
        State* s;
        if (c->numStats != 1) {
            s = Stats(c);
            for (unsigned n = 0; s->symbol != foundState_->symbol; ++s)
                if (++n >= c->numStats) return nullptr;  // not in a sound model
        } else {
            s = OneState(c);
        }
        const std::uint32_t successor = Successor(s);
        if (successor != upBranch) {
            c = Ctx(successor);
            if (numPs == 0) return c;
            break;
        }
        if (numPs >= kMaxO) return nullptr;
        ps[numPs++] = s;
    }

    State upState;
    upState.symbol = *Ptr(upBranch);
    SetSuccessor(&upState, upBranch + 1);
    if (c->numStats == 1) {
        upState.freq = OneState(c)->freq;
    } else {
        State* s = Stats(c);
        for (unsigned n = 0; s->symbol != upState.symbol; ++s)
            if (++n >= c->numStats) return nullptr;
        // Estimates the new state's frequency from cf (the matching state's count above 1) and s0
        // (the rest of summFreq beyond one count per symbol). For cf=2 and s0=8: 4 <= 8 and 10 > 8
        // give f=1 and freq 2. For cf=9 and s0=6: f = 35/12 = 2 and freq 3.
        const std::uint32_t cf = s->freq - 1u;
        const std::uint32_t s0 = c->summFreq - c->numStats - cf;
        std::uint32_t f;
        if (2 * cf <= s0)
            f = 5 * cf > s0 ? 1 : 0;
        else
            f = s0 ? (2 * cf + 3 * s0 - 1) / (2 * s0) : 0;
        upState.freq = static_cast<std::uint8_t>(1 + f);
    }

    do {
        Context* c1;
        // New contexts come first from the top of the free gap, then from list 0, then from the
        // rare path.
        if (hiUnit_ != loUnit_) {
            hiUnit_ -= kUnitSize;
            c1 = Ctx(hiUnit_);
        } else if (freeList_[0] != 0) {
            c1 = static_cast<Context*>(RemoveNode(0));
        } else {
            c1 = static_cast<Context*>(AllocUnitsRare(0));
            if (!c1) return nullptr;
        }
        c1->numStats = 1;
        *OneState(c1) = upState;
        c1->suffix = Ref(c);
        // Pops the shortest collected context first, so each new context becomes the suffix of the
        // next, longer one.
        SetSuccessor(ps[--numPs], Ref(c1));
        c = c1;
    } while (numPs != 0);
    return c;
}

// Bumps the symbol in the suffix context, then at full order only links a successor. Otherwise it
// appends the symbol to the text, makes sure fSuccessor is a real context, and adds the symbol to
// every context from maxContext_ down to minContext_ before moving to fSuccessor. Any allocation
// failure or a full text area restarts the model.
void RarPpmd::UpdateModel() {
    const State fs = *foundState_;
    std::uint32_t fSuccessor = Successor(&fs);

    // kMaxFreq/4 is 31. A state is moved ahead of its predecessor when it is not smaller, which
    // keeps the arrays roughly sorted.
    if (fs.freq < kMaxFreq / 4 && minContext_->suffix != 0) {
        Context* c = Ctx(minContext_->suffix);
        if (c->numStats == 1) {
            State* s = OneState(c);
            if (s->freq < 32) ++s->freq;
        } else {
            State* s = Stats(c);
            if (s->symbol != fs.symbol) {
                unsigned n = 0;
                do {
                    ++s;
                    if (++n >= c->numStats) {
                        RestartModel();
                        return;
                    }
                } while (s->symbol != fs.symbol);
                if (s[0].freq >= s[-1].freq) {
                    SwapStates(&s[0], &s[-1]);
                    --s;
                }
            }
            // The frequency stays below kMaxFreq - 9 = 115.
            if (s->freq < kMaxFreq - 9) {
                s->freq = static_cast<std::uint8_t>(s->freq + 2);
                c->summFreq = static_cast<std::uint16_t>(c->summFreq + 2);
            }
        }
    }

    if (orderFall_ == 0) {
        minContext_ = maxContext_ = CreateSuccessors(true);
        if (!minContext_) {
            RestartModel();
            return;
        }
        SetSuccessor(foundState_, Ref(minContext_));
        return;
    }

    *Ptr(text_) = fs.symbol;
    ++text_;
    std::uint32_t successor = text_;
    if (text_ >= unitsStart_) {
        RestartModel();
        return;
    }

    if (fSuccessor) {
        // Successors at or below text_ are raw text positions, since contexts lie above
        // unitsStart_, so a context is built for them first.
        if (fSuccessor <= successor) {
            Context* cs = CreateSuccessors(false);
            if (!cs) {
                RestartModel();
                return;
            }
            fSuccessor = Ref(cs);
        }
        if (--orderFall_ == 0) {
            successor = fSuccessor;
            text_ -= (maxContext_ != minContext_) ? 1 : 0;
        }
    } else {
        // No successor yet: it points at the byte just written so that a later pass can build the
        // context from the text.
        SetSuccessor(foundState_, successor);
        fSuccessor = Ref(minContext_);
    }

    const unsigned ns = minContext_->numStats;
    // s0 is the count mass of the other symbols in minContext_ above one each.
    const std::uint32_t s0 = minContext_->summFreq - ns - (fs.freq - 1u);

    for (Context* c = maxContext_; c != minContext_; c = Ctx(c->suffix)) {
        const unsigned ns1 = c->numStats;
        if (ns1 != 1) {
            // Arrays hold two states per unit and are full when the count is even. They grow only
            // when the next size needs a new index: ns1=4 moves 2 units to index 2 (3 units), but
            // ns1=10 already sits in a 6-unit block, since U2I(5) equals U2I(6).
            if ((ns1 & 1) == 0) {
                const unsigned oldNU = ns1 >> 1;
                const unsigned i = U2I(oldNU);
                if (i != U2I(oldNU + 1)) {
                    void* p = AllocUnits(i + 1);
                    if (!p) {
                        RestartModel();
                        return;
                    }
                    void* oldPtr = Stats(c);
                    std::memcpy(p, oldPtr, oldNU * kUnitSize);
                    InsertNode(oldPtr, i);
                    c->stats = Ref(p);
                }
            }
            // Adds 1 when this context has under half as many symbols as minContext_, and 2 more
            // when it has at most a quarter and summFreq <= 8*ns1.
            c->summFreq = static_cast<std::uint16_t>(c->summFreq + (2 * ns1 < ns) +
                                                     2 * ((4 * ns1 <= ns) & (c->summFreq <= 8 * ns1)));
        } else {
            State* s = static_cast<State*>(AllocUnits(0));
            if (!s) {
                RestartModel();
                return;
            }
            *s = *OneState(c);
            c->stats = Ref(s);
            // The lone state's count is doubled below 30 and otherwise set to 120.
            if (s->freq < kMaxFreq / 4 - 1)
                s->freq = static_cast<std::uint8_t>(s->freq << 1);
            else
                s->freq = kMaxFreq - 4;
            c->summFreq = static_cast<std::uint16_t>(s->freq + initEsc_ + (ns > 3));
        }
        // For example, fs.freq=2, summFreq=10 and s0=20 give cf=64 and sf=30. Since 64 < 180, the
        // new count is 1+1+0 = 2 and summFreq rises by 3.
        std::uint32_t cf = 2 * static_cast<std::uint32_t>(fs.freq) * (c->summFreq + 6u);
        const std::uint32_t sf = s0 + c->summFreq;
        if (cf < 6 * sf) {
            cf = 1 + (cf > sf) + (cf >= 4 * sf);
            c->summFreq = static_cast<std::uint16_t>(c->summFreq + 3);
        } else {
            cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
            c->summFreq = static_cast<std::uint16_t>(c->summFreq + cf);
        }
        State* s = Stats(c) + ns1;
        SetSuccessor(s, successor);
        s->symbol = fs.symbol;
        s->freq = static_cast<std::uint8_t>(cf);
        c->numStats = static_cast<std::uint16_t>(ns1 + 1);
    }
    maxContext_ = minContext_ = Ctx(fSuccessor);
}

// Moves foundState_ to the front and halves every count, rounding up when orderFall_ is nonzero.
// It re-sorts the array by insertion into descending order and drops trailing zero counts. escFreq
// tracks summFreq minus all old counts, the escape mass. For example, 125 plus 4 plus 1, shifted
// right by 1, gives 65.
void RarPpmd::Rescale() {
    State* stats = Stats(minContext_);
    State* s = foundState_;
    if (s != stats) {
        const State tmp = *s;
        do s[0] = s[-1];
        while (--s != stats);
        *s = tmp;
    }
    unsigned escFreq = minContext_->summFreq - s->freq;
    s->freq = static_cast<std::uint8_t>(s->freq + 4);
    const unsigned adder = orderFall_ != 0;
    s->freq = static_cast<std::uint8_t>((s->freq + adder) >> 1);
    unsigned sumFreq = s->freq;

    unsigned i = minContext_->numStats - 1;
    do {
        escFreq -= (++s)->freq;
        s->freq = static_cast<std::uint8_t>((s->freq + adder) >> 1);
        sumFreq += s->freq;
        if (s[0].freq > s[-1].freq) {
            State* s1 = s;
            const State tmp = *s1;
            do s1[0] = s1[-1];
            while (--s1 != stats && tmp.freq > s1[-1].freq);
            *s1 = tmp;
        }
    } while (--i);

    // Sorted descending, so zero counts sit only at the end.
    if (s->freq == 0) {
        const unsigned numStats = minContext_->numStats;
        i = 0;
        do {
            ++i;
        } while ((--s)->freq == 0);
        escFreq += i;
        minContext_->numStats = static_cast<std::uint16_t>(minContext_->numStats - i);
        // With one state left, its count is halved (rounding up) once per halving of escFreq down
        // to 1. The array is freed and the state is stored inline.
        if (minContext_->numStats == 1) {
            State tmp = *stats;
            do {
                tmp.freq = static_cast<std::uint8_t>(tmp.freq - (tmp.freq >> 1));
                escFreq >>= 1;
            } while (escFreq > 1);
            InsertNode(stats, U2I((numStats + 1) >> 1));
            *(foundState_ = OneState(minContext_)) = tmp;
            return;
        }
        const unsigned n0 = (numStats + 1) >> 1, n1 = (minContext_->numStats + 1u) >> 1;
        if (n0 != n1) minContext_->stats = Ref(ShrinkUnits(stats, n0, n1));
    }
    // The escape mass is halved rounding up: escFreq 7 adds 4.
    minContext_->summFreq = static_cast<std::uint16_t>(sumFreq + escFreq - (escFreq >> 1));
    foundState_ = Stats(minContext_);
}

// At full order with a successor above the text area, it moves there directly; otherwise the model
// is updated.
void RarPpmd::NextContext() {
    const std::uint32_t c = Successor(foundState_);
    if (orderFall_ == 0 && c > text_) {
        minContext_ = maxContext_ = Ctx(c);
    } else {
        UpdateModel();
    }
}

// Swapping with a smaller predecessor keeps the front states ordered, and the overflow check runs
// only after a swap.
void RarPpmd::Update1(State* s) {
    s->freq = static_cast<std::uint8_t>(s->freq + 4);
    minContext_->summFreq = static_cast<std::uint16_t>(minContext_->summFreq + 4);
    if (s[0].freq > s[-1].freq) {
        SwapStates(&s[0], &s[-1]);
        foundState_ = --s;
        if (s->freq > kMaxFreq) Rescale();
    }
    NextContext();
}

void RarPpmd::Update1First() {
    // Set when the first symbol holds over half the total: freq 60 of summFreq 100 gives 1.
    prevSuccess_ = (2u * foundState_->freq > minContext_->summFreq) ? 1 : 0;
    runLength_ += static_cast<std::int32_t>(prevSuccess_);
    minContext_->summFreq = static_cast<std::uint16_t>(minContext_->summFreq + 4);
    foundState_->freq = static_cast<std::uint8_t>(foundState_->freq + 4);
    if (foundState_->freq > kMaxFreq) Rescale();
    NextContext();
}

// The symbol came from a suffix context, so UpdateModel always runs to add it to the longer
// contexts.
void RarPpmd::Update2() {
    foundState_->freq = static_cast<std::uint8_t>(foundState_->freq + 4);
    minContext_->summFreq = static_cast<std::uint16_t>(minContext_->summFreq + 4);
    if (foundState_->freq > kMaxFreq) Rescale();
    runLength_ = initRL_;
    UpdateModel();
}

void RarPpmd::UpdateBin() {
    // The count stops growing at 128.
    foundState_->freq = static_cast<std::uint8_t>(foundState_->freq + (foundState_->freq < 128 ? 1 : 0));
    prevSuccess_ = 1;
    ++runLength_;
    NextContext();
}

// Picks a see_ cell by row ns2Indx_[diff-1] plus flags. It adds 1 when diff is below the suffix's
// extra symbols, 2 when summFreq < 11*numStats, 4 when more are masked than remain, and
// hiBitsFlag_. The estimate is summ>>shift, at least 1, and is taken out of summ so that summ
// follows a running average.
RarPpmd::See* RarPpmd::MakeEscFreq(unsigned numMasked, std::uint32_t& escFreq) {
    const unsigned numStats = minContext_->numStats;
    if (numStats != 256) {
        const unsigned diff = numStats - numMasked;
        See* see = see_[ns2Indx_[diff - 1]] + (diff < Ctx(minContext_->suffix)->numStats - numStats) +
                   2 * (minContext_->summFreq < 11 * numStats) + 4 * (numMasked > diff) + hiBitsFlag_;
        const unsigned r = see->summ >> see->shift;
        see->summ = static_cast<std::uint16_t>(see->summ - r);
        escFreq = r + (r == 0);
        return see;
    }
    escFreq = 1;
    return &dummySee_;
}

// range_ must already be the width of one count, so the interval becomes [start, start+size)
// counts.
void RarPpmd::Decode(std::uint32_t start, std::uint32_t size) {
    low_ += start * range_;
    range_ *= size;
    Normalize();
}

// A carry-less coder: bytes shift in while the top bytes of low and low+range match. When they
// differ but range is under 2^15, range is cut to the distance to the next 2^15 boundary, e.g. low
// ending in 0x7FF0 gives 0x10.
void RarPpmd::Normalize() {
    for (;;) {
        if ((low_ ^ (low_ + range_)) >= kTop) {
            if (range_ >= kBot) break;
            range_ = (0u - low_) & (kBot - 1);
            if (range_ == 0) {  // only damaged data gets here; shifting would never end
                coderFailed_ = true;
                return;
            }
        }
        code_ = (code_ << 8) | in_->GetByte();
        range_ <<= 8;
        low_ <<= 8;
    }
}

// The first byte holds order-1 in its low 5 bits, 0x20 for a reset followed by a pool-size byte,
// and 0x40 for an escape-character byte. Four code bytes follow. It returns false when no model
// exists afterward.
bool RarPpmd::Init(BitInput& in, int& escChar) {
    in_ = &in;
    unsigned maxOrder = in.GetByte();
    const bool reset = (maxOrder & 0x20) != 0;
    unsigned maxMB = 0;
    if (reset)
        maxMB = in.GetByte();
    else if (!base_ || !minContext_)
        return false;
    if (maxOrder & 0x40) escChar = in.GetByte();
    low_ = code_ = 0;
    coderFailed_ = false;
    range_ = 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | in.GetByte();
    if (reset) {
        maxOrder = (maxOrder & 0x1F) + 1;
        // Orders above 16 are spread out: low bits 17 give 18, then 16 + 2*3 = 22.
        if (maxOrder > 16) maxOrder = 16 + (maxOrder - 16) * 3;
        if (maxOrder == 1) {
            Reset();
            return false;
        }
        // The format allows up to 256 MiB; that is the pool's hard limit. A lowered ceiling
        // (fuzz targets) gives a smaller pool: the model then restarts sooner, nothing more.
        const std::uint32_t pool = std::min<std::uint32_t>((maxMB + 1) << 20, CurrentDecoderMemoryLimits().ppmdPool);
        // maxMB 255 gives 256 MiB, which still fits in 32 bits, and the pool is never below 1 MiB.
        if (!AllocatePool(std::max<std::uint32_t>(pool, 1u << 20))) return false;
        maxOrder_ = maxOrder;
        RestartModel();
    }
    return minContext_ != nullptr;
}

// Returns the decoded byte 0-255, or -1 on a failed coder or inconsistent model, after which every
// call returns -1 because of coderFailed_ or the context state.
int RarPpmd::DecodeChar() {
    if (!minContext_ || coderFailed_) return -1;
    unsigned char charMask[256];
    if (minContext_->numStats != 1) {
        State* s = Stats(minContext_);
        const std::uint32_t summ = minContext_->summFreq;
        if (summ == 0) return -1;
        const std::uint32_t count = GetThreshold(summ);
        std::uint32_t hiCnt = s->freq;
        if (coderFailed_ || count >= summ) return -1;
        if (count < hiCnt) {
            Decode(0, s->freq);
            foundState_ = s;
            const int symbol = s->symbol;
            Update1First();
            return symbol;
        }
        prevSuccess_ = 0;
        unsigned i = minContext_->numStats - 1;
        do {
            if ((hiCnt += (++s)->freq) > count) {
                Decode(hiCnt - s->freq, s->freq);
                foundState_ = s;
                const int symbol = s->symbol;
                Update1(s);
                return symbol;
            }
        } while (--i);
        // foundState_ here is still the previous symbol's state.
        hiBitsFlag_ = hb2Flag_[foundState_->symbol];
        // Escape: codes the mass left above all states and masks every symbol of this context.
        Decode(hiCnt, summ - hiCnt);
        std::memset(charMask, 0xFF, sizeof charMask);
        charMask[s->symbol] = 0;
        i = minContext_->numStats - 1;
        do {
            charMask[(--s)->symbol] = 0;
        } while (--i);
    } else {
        State* one = OneState(minContext_);
        hiBitsFlag_ = hb2Flag_[foundState_->symbol];
        std::uint16_t& prob =
            binSumm_[one->freq - 1][prevSuccess_ + ns2BSIndx_[Ctx(minContext_->suffix)->numStats - 1] + hiBitsFlag_ +
                                    2 * hb2Flag_[one->symbol] + ((runLength_ >> 26) & 0x20)];
        // The total here is always kBinScale, so range_ is divided by shifting.
        range_ >>= kTotBits;
        if (range_ == 0) {
            coderFailed_ = true;
            return -1;
        }
        const std::uint32_t count = (code_ - low_) / range_;
        if (count < prob) {
            Decode(0, prob);
            // A hit raises prob: 8192 becomes 8192 + 128 - 64 = 8256.
            prob = static_cast<std::uint16_t>(prob + kInterval - ((prob + 32) >> 7));
            foundState_ = one;
            const int symbol = one->symbol;
            UpdateBin();
            return symbol;
        }
        Decode(prob, kBinScale - prob);
        // A miss lowers prob by (prob+32)>>7, e.g. 8192 to 8128, and its top bits pick initEsc_.
        prob = static_cast<std::uint16_t>(prob - ((prob + 32) >> 7));
        initEsc_ = kExpEscape[prob >> 10];
        std::memset(charMask, 0xFF, sizeof charMask);
        charMask[one->symbol] = 0;
        prevSuccess_ = 0;
    }
    // Climbs until a context has more symbols than are masked, counting the levels in orderFall_.
    // Running out of suffixes or finding a smaller context yields -1.
    for (;;) {
        State* ps[256];
        const unsigned numMasked = minContext_->numStats;
        do {
            ++orderFall_;
            if (!minContext_->suffix) return -1;
            minContext_ = Ctx(minContext_->suffix);
        } while (minContext_->numStats == numMasked);
        if (minContext_->numStats < numMasked) return -1;
        std::uint32_t hiCnt = 0;
        State* s = Stats(minContext_);
        unsigned i = 0;
        const unsigned num = minContext_->numStats - numMasked;
        // seen stops the walk at the array end if the masks leave fewer symbols than expected.
        for (unsigned seen = 0; i != num; ++s) {
            if (++seen > minContext_->numStats) return -1;
            if (charMask[s->symbol]) {
                hiCnt += s->freq;
                ps[i++] = s;
            }
        }
        std::uint32_t freqSum = 0;
        See* see = MakeEscFreq(numMasked, freqSum);
        freqSum += hiCnt;
        const std::uint32_t count = GetThreshold(freqSum);
        if (coderFailed_) return -1;
        if (count < hiCnt) {
            State** pps = ps;
            for (hiCnt = 0; (hiCnt += (*pps)->freq) <= count; ++pps) {
            }
            s = *pps;
            Decode(hiCnt - s->freq, s->freq);
            // The cell adapts while shift is below 7: each time count runs out, summ doubles and
            // shift grows, with count reset to 3<<shift.
            if (see->shift < kPeriodBits && --see->count == 0) {
                see->summ = static_cast<std::uint16_t>(see->summ + see->summ);
                see->count = static_cast<std::uint8_t>(3 << see->shift++);
            }
            foundState_ = s;
            const int symbol = s->symbol;
            Update2();
            return symbol;
        }
        if (count >= freqSum) return -1;
        Decode(hiCnt, freqSum - hiCnt);
        // Escaping again feeds the total into the cell, masks these symbols too and moves on to
        // the next suffix.
        see->summ = static_cast<std::uint16_t>(see->summ + freqSum);
        do {
            charMask[ps[--i]->symbol] = 0;
        } while (i != 0);
    }
}

}  // namespace plr_unrar
