/*
 * Compresses a byte buffer into an -lh5- stream. EncodeLh5 walks the input with MatchFinder's hash
 * chains and collects literals and (length, distance) matches as Symbols, with one step of lazy
 * lookahead. Every kBlockSymbols symbols, and once at the end, WriteBlock counts frequencies,
 * derives code lengths with HuffmanLengths and canonical codes, and writes the block's tables and
 * then its coded symbols. All output goes through one BitWriter, whose Finish must run last to
 * flush the final partial byte.
 */
#include "LhaEncoder.h"

#include <algorithm>
#include <queue>

namespace zuv {

namespace {

// The window is 8192 bytes: Find rejects candidates more than 8191 bytes back, and fPrev is
// indexed by position modulo this size, so older chain links get overwritten.
constexpr int kDictBits = 13;
constexpr int kDictSize = 1 << kDictBits;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 256;
// NC is 256 literals plus lengths 3 to 256 stored as 256 + length - 3 (largest 509); NT is three
// zero-run symbols plus lengths 1 to 16 stored as length + 2; NP is the bit lengths 0 to 13 of a
// distance minus one up to 8191.
constexpr int NC = 510;
constexpr int NT = 19;
constexpr int NP = 14;
constexpr int TBIT = 5;
constexpr int CBIT = 9;
constexpr int PBIT = 4;
constexpr int kMaxCodeLength = 16;
constexpr std::size_t kBlockSymbols = 32768;
constexpr int kHashBits = 15;
// kMaxChain bounds the chain steps per search; a current match of kGoodEnough or more skips the
// lazy look at the next byte.
constexpr int kMaxChain = 48;
constexpr int kGoodEnough = 64;

// Packs bits most significant first; after each Put fewer than 8 bits are pending, and only the
// low `bits` bits of value are kept.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : fOut(out) {}
    void Put(int bits, std::uint32_t value) {
        if (bits == 0) return;
        fAcc = (fAcc << bits) | (value & ((1ull << bits) - 1));
        fCount += bits;
        while (fCount >= 8) {
            fCount -= 8;
            fOut.push_back(static_cast<std::uint8_t>(fAcc >> fCount));
        }
    }
    void Finish() {
        if (fCount > 0) fOut.push_back(static_cast<std::uint8_t>(fAcc << (8 - fCount)));
        fCount = 0;
    }

private:
    std::vector<std::uint8_t>& fOut;
    std::uint64_t fAcc = 0;
    int fCount = 0;
};

// Codes numbered in order of (length, symbol): the order the decoders expect.
std::vector<std::uint16_t> CanonicalCodes(const std::vector<std::uint8_t>& lengths) {
    std::vector<std::uint16_t> codes(lengths.size(), 0);
    std::uint32_t code = 0;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
        for (std::size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] == len) codes[s] = static_cast<std::uint16_t>(code++);
        code <<= 1;
    }
    return codes;
}

struct Symbol {
    std::uint16_t c;         // literal byte or 256 + length - 3
    std::uint16_t distance;  // for matches: distance - 1
};

// Bit length of d, the distance minus one: 0 gives 0, 1 gives 1, 5 (101) gives 3, and the lower ps
// - 1 bits (01) then follow the code.
int PositionSymbol(unsigned d) {
    int bits = 0;
    while (d) {
        ++bits;
        d >>= 1;
    }
    return bits;
}

// Huffman table of one alphabet as sent: either real lengths or "only this symbol".
struct Table {
    std::vector<std::uint8_t> lengths;
    std::vector<std::uint16_t> codes;
    int single = -1;  // the one symbol used, when there is just one (or none)
};

// With zero or one used symbol no code is built: `single` names the symbol (0 when none is used),
// the header announces it, and PutCode writes nothing for this alphabet.
Table MakeTable(const std::vector<std::uint32_t>& freq) {
    Table t;
    int used = 0, last = 0;
    for (std::size_t i = 0; i < freq.size(); ++i)
        if (freq[i]) {
            ++used;
            last = static_cast<int>(i);
        }
    if (used <= 1) {
        t.single = used ? last : 0;
        t.lengths.assign(freq.size(), 0);
        t.codes.assign(freq.size(), 0);
        return t;
    }
    t.lengths = HuffmanLengths(freq, kMaxCodeLength);
    t.codes = CanonicalCodes(t.lengths);
    return t;
}

void PutCode(BitWriter& w, const Table& t, int symbol) {
    if (t.single < 0) w.Put(t.lengths[symbol], t.codes[symbol]);
}

// Either a zero count followed by the single symbol, or the count without trailing zero lengths
// followed by each length: up to 6 in 3 bits, longer as 111, then k - 7 ones and a zero (8 is
// 11110).
void WritePtLengths(BitWriter& w, const Table& t, int nbit, int special) {
    if (t.single >= 0) {
        w.Put(nbit, 0);
        w.Put(nbit, static_cast<std::uint32_t>(t.single));
        return;
    }
    int n = static_cast<int>(t.lengths.size());
    while (n > 0 && t.lengths[n - 1] == 0) --n;
    w.Put(nbit, static_cast<std::uint32_t>(n));
    int i = 0;
    while (i < n) {
        int k = t.lengths[i++];
        if (k <= 6)
            w.Put(3, static_cast<std::uint32_t>(k));
        else
            w.Put(k - 3, (1u << (k - 3)) - 2);
        // Only the T table passes special = 3: after its third length, a 2-bit count of the zero
        // lengths skipped at positions 3 to 5.
        if (i == special) {
            while (i < 6 && i < n && t.lengths[i] == 0) ++i;
            w.Put(2, static_cast<std::uint32_t>((i - 3) & 3));
        }
    }
}

// The c lengths as run symbols of the T alphabet: 0 = one zero, 1 = 3..18 zeros,
// 2 = 20 and more zeros, 3 + len = a length.
struct RunSymbol {
    int symbol;
    int extraBits;
    std::uint32_t extra;
};

// A length k becomes symbol k + 2. A zero run of 1 or 2 becomes that many 0s, and a run of 3 to 18
// becomes symbol 1 with count - 3 in 4 bits. A run of 19 becomes a single 0 plus an 18-run, and a
// run of 20 or more becomes symbol 2 with count - 20 in 9 bits.
std::vector<RunSymbol> CLengthRuns(const std::vector<std::uint8_t>& cLen) {
    std::vector<RunSymbol> runs;
    int n = NC;
    while (n > 0 && cLen[n - 1] == 0) --n;
    int i = 0;
    while (i < n) {
        int k = cLen[i++];
        if (k != 0) {
            runs.push_back({k + 2, 0, 0});
            continue;
        }
        int count = 1;
        while (i < n && cLen[i] == 0) {
            ++i;
            ++count;
        }
        if (count <= 2) {
            for (int j = 0; j < count; ++j) runs.push_back({0, 0, 0});
        } else if (count <= 18) {
            runs.push_back({1, 4, static_cast<std::uint32_t>(count - 3)});
        } else if (count == 19) {
            runs.push_back({0, 0, 0});
            runs.push_back({1, 4, 15});
        } else {
            runs.push_back({2, CBIT, static_cast<std::uint32_t>(count - 20)});
        }
    }
    return runs;
}

// Writes the fields in the order the decoder reads them: symbol count, T table, C lengths or a
// single C symbol, P table, then the symbols, with each match followed by its position code and
// extra bits.
void WriteBlock(BitWriter& w, const std::vector<Symbol>& symbols) {
    std::vector<std::uint32_t> cFreq(NC, 0), pFreq(NP, 0);
    for (const Symbol& s : symbols) {
        ++cFreq[s.c];
        if (s.c >= 256) ++pFreq[PositionSymbol(s.distance)];
    }
    Table c = MakeTable(cFreq);
    Table p = MakeTable(pFreq);
    w.Put(16, static_cast<std::uint32_t>(symbols.size()));
    // A single C symbol is sent as a T count of 0 with T symbol 0, then a C count of 0 with the
    // symbol.
    if (c.single >= 0) {
        w.Put(TBIT, 0);
        w.Put(TBIT, 0);
        w.Put(CBIT, 0);
        w.Put(CBIT, static_cast<std::uint32_t>(c.single));
    } else {
        std::vector<RunSymbol> runs = CLengthRuns(c.lengths);
        std::vector<std::uint32_t> tFreq(NT, 0);
        for (const RunSymbol& r : runs) ++tFreq[r.symbol];
        Table t = MakeTable(tFreq);
        WritePtLengths(w, t, TBIT, 3);
        int n = NC;
        while (n > 0 && c.lengths[n - 1] == 0) --n;
        w.Put(CBIT, static_cast<std::uint32_t>(n));
        for (const RunSymbol& r : runs) {
            PutCode(w, t, r.symbol);
            w.Put(r.extraBits, r.extra);
        }
    }
    WritePtLengths(w, p, PBIT, -1);
    for (const Symbol& s : symbols) {
        PutCode(w, c, s.c);
        if (s.c >= 256) {
            int ps = PositionSymbol(s.distance);
            PutCode(w, p, ps);
            if (ps > 1) w.Put(ps - 1, s.distance);
        }
    }
}

// fHead holds the newest position for each 15-bit hash of three bytes. fPrev holds, in a ring of
// kDictSize slots, the previous position with the same hash.
class MatchFinder {
public:
    MatchFinder(const std::uint8_t* data, std::size_t size)
        : fData(data), fSize(size), fHead(1 << kHashBits, -1), fPrev(kDictSize, -1) {}

    // Positions with fewer than three bytes left are skipped, since Hash reads three bytes.
    void Insert(std::size_t pos) {
        if (pos + kMinMatch > fSize) return;
        std::uint32_t h = Hash(pos);
        fPrev[pos & (kDictSize - 1)] = fHead[h];
        fHead[h] = static_cast<std::int64_t>(pos);
    }

    // Longest match at `pos` (length 0 when below the minimum); distance in `dist`.
    int Find(std::size_t pos, unsigned& dist) const {
        if (pos + kMinMatch > fSize) return 0;
        const int maxLen = static_cast<int>(std::min<std::size_t>(kMaxMatch, fSize - pos));
        int best = kMinMatch - 1;
        std::int64_t cand = fHead[Hash(pos)];
        const std::uint8_t* cur = fData + pos;
        for (int chain = 0; chain < kMaxChain && cand >= 0; ++chain) {
            std::size_t c = static_cast<std::size_t>(cand);
            if (c >= pos || pos - c > static_cast<std::size_t>(kDictSize - 1)) break;
            const std::uint8_t* m = fData + c;
            // A candidate can beat best only if it agrees at index best, so that byte is compared
            // first.
            if (m[best] == cur[best] && m[0] == cur[0] && m[1] == cur[1]) {
                int len = 2;
                while (len < maxLen && m[len] == cur[len]) ++len;
                if (len > best) {
                    best = len;
                    dist = static_cast<unsigned>(pos - c - 1);
                    if (len >= maxLen || len >= kGoodEnough * 4) break;
                }
            }
            std::int64_t next = fPrev[c & (kDictSize - 1)];
            // A ring slot reused by a newer position would point forward, so a link that does not
            // decrease ends the chain.
            if (next >= cand) break;
            cand = next;
        }
        return best >= kMinMatch ? best : 0;
    }

private:
    std::uint32_t Hash(std::size_t pos) const {
        std::uint32_t v = fData[pos] | (fData[pos + 1] << 8) | (fData[pos + 2] << 16);
        return (v * 2654435761u) >> (32 - kHashBits);
    }

    const std::uint8_t* fData;
    std::size_t fSize;
    std::vector<std::int64_t> fHead;
    std::vector<std::int64_t> fPrev;
};

}  // namespace

// Merges the two lightest nodes from a min-heap and takes each used leaf's depth as its length. If
// the tree is too deep, each used f becomes (f >> 1) | 1 and the build repeats: 1000 becomes 501,
// while 3 and 1 both become 1. One used symbol gets length 1.
std::vector<std::uint8_t> HuffmanLengths(const std::vector<std::uint32_t>& freqIn, int limit) {
    std::vector<std::uint32_t> freq = freqIn;
    const int n = static_cast<int>(freq.size());
    for (;;) {
        // Nodes: leaves 0..n-1, inner nodes after them.
        std::vector<std::uint64_t> weight(freq.begin(), freq.end());
        std::vector<int> parent(n, -1);
        using Item = std::pair<std::uint64_t, int>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
        for (int i = 0; i < n; ++i)
            if (freq[i]) heap.push({freq[i], i});
        std::vector<std::uint8_t> lengths(n, 0);
        if (heap.size() == 1) {
            lengths[heap.top().second] = 1;
            return lengths;
        }
        while (heap.size() > 1) {
            Item a = heap.top();
            heap.pop();
            Item b = heap.top();
            heap.pop();
            int node = static_cast<int>(weight.size());
            weight.push_back(a.first + b.first);
            parent.push_back(-1);
            parent[a.second] = node;
            parent[b.second] = node;
            heap.push({a.first + b.first, node});
        }
        int maxLen = 0;
        for (int i = 0; i < n; ++i) {
            if (!freq[i]) continue;
            int len = 0;
            for (int p = parent[i]; p >= 0; p = parent[p]) ++len;
            lengths[i] = static_cast<std::uint8_t>(len);
            maxLen = std::max(maxLen, len);
        }
        if (maxLen <= limit) return lengths;
        // Too deep: flatten the frequencies and build again.
        for (auto& f : freq)
            if (f) f = (f >> 1) | 1;
    }
}

// `len` is the match at `pos` (0 for none), and each position is inserted once before it is
// passed. For example, a 5-byte match at 100 is emitted as symbol 258, then 101 to 104 are
// inserted and the search resumes at 105. Empty input writes nothing.
void EncodeLh5(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
    BitWriter w(out);
    MatchFinder finder(data, size);
    std::vector<Symbol> block;
    block.reserve(kBlockSymbols);
    auto emit = [&](Symbol s) {
        block.push_back(s);
        if (block.size() == kBlockSymbols) {
            WriteBlock(w, block);
            block.clear();
        }
    };
    std::size_t pos = 0;
    unsigned dist = 0;
    int len = size ? finder.Find(0, dist) : 0;
    while (pos < size) {
        if (len == 0) {
            emit({data[pos], 0});
            finder.Insert(pos);
            ++pos;
            len = pos < size ? finder.Find(pos, dist) : 0;
            continue;
        }
        // One step of lazy matching: a longer match at the next byte wins.
        finder.Insert(pos);
        unsigned nextDist = 0;
        int nextLen = (len < kGoodEnough && pos + 1 < size) ? finder.Find(pos + 1, nextDist) : 0;
        if (nextLen > len) {
            emit({data[pos], 0});
            ++pos;
            len = nextLen;
            dist = nextDist;
            continue;
        }
        emit({static_cast<std::uint16_t>(256 + len - kMinMatch), static_cast<std::uint16_t>(dist)});
        for (int k = 1; k < len; ++k) finder.Insert(pos + k);
        pos += static_cast<std::size_t>(len);
        len = pos < size ? finder.Find(pos, dist) : 0;
    }
    if (!block.empty()) WriteBlock(w, block);
    w.Finish();
}

}  // namespace zuv
