// LZX for cabinets: one 32 KiB frame per data block, every frame ending on a 16-bit
// boundary. A verbatim block spans several frames so its code trees are paid once.
// Matches are found with hash chains over a window of the folder's history; the three
// repeat offsets are tried first.
#include <algorithm>
#include <array>
#include <cstring>

#include "BlockEncoder.h"
#include "CabFormat.h"
#include "HuffmanCode.h"
#include "LzxBitWriter.h"

namespace plrcab {

namespace {

constexpr uint32_t kBlockTypeVerbatim = 1;
constexpr int kNumChars = 256;
constexpr int kPrimaryLengths = 7;
constexpr int kSecondaryLengths = 249;
constexpr int kPretreeSize = 20;
constexpr int kMinMatch = 2;
constexpr int kMaxMatch = 257;
constexpr int kHashBits = 16;
constexpr int kMaxChain = 256;
constexpr int kNiceLength = 128;  // a match this long ends the search
constexpr size_t kFramesPerBlock = 8;
constexpr uint32_t kBlockTypeUncompressed = 3;

int PositionSlots(int windowBits) {
    switch (windowBits) {
    case 20: return 42;
    case 21: return 50;
    default: return windowBits * 2;
    }
}

struct SlotTable {
    std::array<uint32_t, 52> base{};
    std::array<uint8_t, 52> extra{};
    SlotTable() {
        for (int i = 0, j = 0; i < 52; i += 2) {
            extra[i] = extra[i + 1] = uint8_t(j);
            if (i != 0 && j < 17) ++j;
        }
        for (int i = 1; i < 52; ++i) base[i] = base[i - 1] + (1u << extra[i - 1]);
    }
    int SlotOf(uint32_t formatted) const {
        int slot = int(std::upper_bound(base.begin(), base.end(), formatted) - base.begin()) - 1;
        return slot;
    }
};

const SlotTable& Slots() {
    static const SlotTable table;
    return table;
}

struct Token {
    uint32_t literalOrLength;  // literal byte, or match length
    uint32_t formatted;        // formatted offset (0..2 = repeats); only for matches
    bool match;
};

class LzxEncoder : public BlockEncoder {
public:
    explicit LzxEncoder(int windowBits)
        : window_(1u << windowBits), slots_(PositionSlots(windowBits)),
          mainLengths_(kNumChars + 8 * slots_, 0), lengthLengths_(kSecondaryLengths, 0),
          head_(1u << kHashBits, -1) {
        chain_.assign(window_, -1);
    }

    bool Encode(const uint8_t* data, uint32_t length, std::vector<EncodedBlock>& ready) override {
        if (length > kBlockMax) return false;
        Append(data, length);
        HeldFrame frame;
        Parse(length, frame.tokens);
        frame.raw.assign(data, data + length);
        held_.push_back(std::move(frame));
        if (held_.size() == kFramesPerBlock) Flush(ready);
        return true;
    }

    bool Finish(std::vector<EncodedBlock>& ready) override {
        Flush(ready);
        return true;
    }

private:
    // Keeps at most one window of history before the new frame.
    void Append(const uint8_t* data, uint32_t length) {
        if (history_.size() + length > 2 * size_t(window_) + kBlockMax) {
            size_t drop = history_.size() - window_;
            history_.erase(history_.begin(), history_.begin() + long(drop));
            base_ += int64_t(drop);
        }
        frameStart_ = base_ + int64_t(history_.size());
        history_.insert(history_.end(), data, data + length);
    }

    uint8_t At(int64_t pos) const { return history_[size_t(pos - base_)]; }
    const uint8_t* Ptr(int64_t pos) const { return history_.data() + (pos - base_); }

    uint32_t Hash(int64_t pos) const {
        const uint8_t* p = Ptr(pos);
        return ((uint32_t(p[0]) << 10) ^ (uint32_t(p[1]) << 5) ^ p[2]) & ((1u << kHashBits) - 1);
    }

    void Insert(int64_t pos, int64_t end) {
        if (pos + 3 > end) return;
        uint32_t h = Hash(pos);
        chain_[size_t(pos % window_)] = head_[h];
        head_[h] = pos;
    }

    static int MatchLength(const uint8_t* a, const uint8_t* b, int limit) {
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

    // The longest match at pos, offsets within the window; ties go to the nearer one.
    int LongestMatch(int64_t pos, int limit, uint32_t& offset) const {
        int best = 0;
        if (limit < 3) return 0;
        int64_t candidate = head_[Hash(pos)];
        int64_t oldest = std::max<int64_t>(base_, pos - int64_t(window_) + 3);
        for (int steps = 0; candidate >= oldest && candidate < pos && steps < kMaxChain; ++steps) {
            const uint8_t* p = Ptr(pos);
            const uint8_t* q = Ptr(candidate);
            if (q[best] == p[best]) {
                int n = MatchLength(p, q, limit);
                if (n > best) {
                    best = n;
                    offset = uint32_t(pos - candidate);
                    if (n == limit || n >= kNiceLength) break;
                }
            }
            int64_t next = chain_[size_t(candidate % window_)];
            if (next >= candidate) break;
            candidate = next;
        }
        return best;
    }

    // Short matches far back cost more bits than the literals they replace.
    static bool Worthwhile(int len, uint32_t offset) {
        if (len < 3) return false;
        if (len == 3) return offset <= 1024;
        if (len == 4) return offset <= 65536;
        return true;
    }

    // Length of a match at one of the repeat offsets; sets which one.
    int RepeatMatch(int64_t pos, int limit, uint32_t& which) const {
        int best = 0;
        for (uint32_t r = 0; r < 3; ++r) {
            int64_t from = pos - int64_t(R_[r]);
            if (from < base_ || R_[r] == 0) continue;
            int n = MatchLength(Ptr(pos), Ptr(from), limit);
            if (n > best) {
                best = n;
                which = r;
            }
        }
        return best;
    }

    void Parse(uint32_t length, std::vector<Token>& tokens) {
        int64_t end = frameStart_ + length;
        int64_t pos = frameStart_;
        while (pos < end) {
            int limit = int(std::min<int64_t>(kMaxMatch, end - pos));
            uint32_t offset = 0, repeat = 0;
            int len = LongestMatch(pos, limit, offset);
            if (!Worthwhile(len, offset)) len = 0;
            int repLen = limit >= kMinMatch ? RepeatMatch(pos, limit, repeat) : 0;
            bool useRepeat = repLen >= kMinMatch && repLen + 1 >= len;
            if (!useRepeat && len >= 3 && pos + 1 < end) {
                // One step of lazy evaluation: a clearly longer match next wins.
                uint32_t nextOffset = 0;
                int nextLimit = int(std::min<int64_t>(kMaxMatch, end - pos - 1));
                Insert(pos, end);
                int nextLen = LongestMatch(pos + 1, nextLimit, nextOffset);
                if (!Worthwhile(nextLen, nextOffset)) nextLen = 0;
                if (nextLen > len + 1) {
                    tokens.push_back({At(pos), 0, false});
                    ++pos;
                    continue;
                }
                EmitMatch(tokens, len, offset);
                for (int64_t p = pos + 1; p < pos + len; ++p) Insert(p, end);
                pos += len;
                continue;
            }
            if (useRepeat) {
                EmitRepeat(tokens, repLen, repeat);
                for (int64_t p = pos; p < pos + repLen; ++p) Insert(p, end);
                pos += repLen;
            } else if (len >= 3) {
                EmitMatch(tokens, len, offset);
                for (int64_t p = pos; p < pos + len; ++p) Insert(p, end);
                pos += len;
            } else {
                tokens.push_back({At(pos), 0, false});
                Insert(pos, end);
                ++pos;
            }
        }
    }

    void EmitRepeat(std::vector<Token>& tokens, int len, uint32_t which) {
        tokens.push_back({uint32_t(len), which, true});
        std::swap(R_[0], R_[which]);
    }

    void EmitMatch(std::vector<Token>& tokens, int len, uint32_t offset) {
        for (uint32_t r = 0; r < 3; ++r) {
            if (R_[r] == offset) {
                EmitRepeat(tokens, len, r);
                return;
            }
        }
        tokens.push_back({uint32_t(len), offset + 2, true});
        R_[2] = R_[1];
        R_[1] = R_[0];
        R_[0] = offset;
    }

    // Writes a tree's lengths from..to as differences to the previous block's lengths.
    static void WriteLengths(LzxBitWriter& bits, std::vector<uint8_t>& previous, const std::vector<uint8_t>& lengths,
                             size_t from, size_t to) {
        struct Code {
            uint8_t symbol;
            uint8_t extraBits;
            uint32_t extra;
        };
        std::vector<Code> codes;
        for (size_t i = from; i < to;) {
            if (lengths[i] == 0) {
                size_t run = 0;
                while (i + run < to && lengths[i + run] == 0 && run < 51) ++run;
                if (run >= 20) {
                    codes.push_back({18, 5, uint32_t(run - 20)});
                    i += run;
                    continue;
                }
                if (run >= 4) {
                    codes.push_back({17, 4, uint32_t(run - 4)});
                    i += run;
                    continue;
                }
            }
            codes.push_back({uint8_t((previous[i] + 17 - lengths[i]) % 17), 0, 0});
            ++i;
        }
        std::vector<uint32_t> freq(kPretreeSize, 0);
        for (const Code& c : codes) ++freq[c.symbol];
        std::vector<uint8_t> preLengths = HuffmanLengths(freq, 15);
        std::vector<uint32_t> preCodes = CanonicalCodes(preLengths);
        for (int s = 0; s < kPretreeSize; ++s) bits.Put(preLengths[s], 4);
        for (const Code& c : codes) {
            bits.Put(preCodes[c.symbol], preLengths[c.symbol]);
            if (c.extraBits) bits.Put(c.extra, c.extraBits);
        }
        for (size_t i = from; i < to; ++i) previous[i] = lengths[i];
    }

    struct HeldFrame {
        std::vector<Token> tokens;
        std::vector<uint8_t> raw;
    };

    // Hands out the held frames: one verbatim block over all of them, or, should a frame
    // not fit a data block that way, one uncompressed block per frame.
    void Flush(std::vector<EncodedBlock>& ready) {
        if (held_.empty()) return;
        std::vector<uint8_t> mainPrevious = mainLengths_, lengthPrevious = lengthLengths_;
        std::vector<uint8_t> out;
        std::vector<size_t> cuts;
        {
            LzxBitWriter bits(out);
            if (first_) bits.Put(0, 1);  // no call-instruction translation
            WriteVerbatim(bits, out, mainPrevious, lengthPrevious, cuts);
        }
        bool fits = true;
        for (size_t i = 0, from = 0; i < cuts.size(); from = cuts[i++])
            if (cuts[i] - from > kMaxCompressedBlock) fits = false;
        if (fits) {
            mainLengths_ = mainPrevious;
            lengthLengths_ = lengthPrevious;
        } else {
            out.clear();
            cuts.clear();
            LzxBitWriter bits(out);
            if (first_) bits.Put(0, 1);
            for (const HeldFrame& f : held_) {
                WriteUncompressedBlock(bits, f.raw, out);
                cuts.push_back(out.size());
            }
        }
        for (size_t i = 0, from = 0; i < cuts.size(); from = cuts[i++])
            ready.push_back({std::vector<uint8_t>(out.begin() + long(from), out.begin() + long(cuts[i])),
                             uint32_t(held_[i].raw.size())});
        first_ = false;
        held_.clear();
    }

    // Header, alignment, the repeat offsets as they stand, the bytes, a pad byte when odd.
    void WriteUncompressedBlock(LzxBitWriter& bits, const std::vector<uint8_t>& raw, std::vector<uint8_t>& out) {
        uint32_t length = uint32_t(raw.size());
        bits.Put(kBlockTypeUncompressed, 3);
        bits.Put(length >> 8, 16);
        bits.Put(length & 0xFF, 8);
        if (bits.PendingBits() == 0) bits.Put(0, 16);  // the decoder always drops 1 to 16 bits here
        else bits.Align();
        for (uint32_t r : R_)
            for (int k = 0; k < 4; ++k) out.push_back(uint8_t(r >> (8 * k)));
        out.insert(out.end(), raw.begin(), raw.end());
        if (length & 1) out.push_back(0);
    }

    void WriteVerbatim(LzxBitWriter& bits, std::vector<uint8_t>& out, std::vector<uint8_t>& mainPrevious,
                       std::vector<uint8_t>& lengthPrevious, std::vector<size_t>& cuts) {
        const SlotTable& table = Slots();
        std::vector<uint32_t> mainFreq(mainLengths_.size(), 0), lengthFreq(kSecondaryLengths, 0);
        uint32_t length = 0;
        for (const HeldFrame& f : held_) length += uint32_t(f.raw.size());
        for (const HeldFrame& f : held_) {
            for (const Token& t : f.tokens) {
                if (!t.match) {
                    ++mainFreq[t.literalOrLength];
                    continue;
                }
                uint32_t header = std::min<uint32_t>(t.literalOrLength - kMinMatch, kPrimaryLengths);
                ++mainFreq[kNumChars + (table.SlotOf(t.formatted) << 3) + header];
                if (header == kPrimaryLengths) ++lengthFreq[t.literalOrLength - kMinMatch - kPrimaryLengths];
            }
        }
        std::vector<uint8_t> mainLengths = HuffmanLengths(mainFreq, 16);
        bool anyLong = std::any_of(lengthFreq.begin(), lengthFreq.end(), [](uint32_t f) { return f != 0; });
        std::vector<uint8_t> lengthLengths =
            anyLong ? HuffmanLengths(lengthFreq, 16) : std::vector<uint8_t>(kSecondaryLengths, 0);
        std::vector<uint32_t> mainCodes = CanonicalCodes(mainLengths);
        std::vector<uint32_t> lengthCodes = CanonicalCodes(lengthLengths);

        bits.Put(kBlockTypeVerbatim, 3);
        bits.Put(length >> 8, 16);
        bits.Put(length & 0xFF, 8);
        WriteLengths(bits, mainPrevious, mainLengths, 0, kNumChars);
        WriteLengths(bits, mainPrevious, mainLengths, kNumChars, mainLengths.size());
        WriteLengths(bits, lengthPrevious, lengthLengths, 0, kSecondaryLengths);

        for (const HeldFrame& f : held_) {
            for (const Token& t : f.tokens) WriteToken(bits, t, mainCodes, mainLengths, lengthCodes, lengthLengths);
            bits.Align();  // every frame ends on a word boundary
            cuts.push_back(out.size());
        }
    }

    static void WriteToken(LzxBitWriter& bits, const Token& t, const std::vector<uint32_t>& mainCodes,
                           const std::vector<uint8_t>& mainLengths, const std::vector<uint32_t>& lengthCodes,
                           const std::vector<uint8_t>& lengthLengths) {
        if (!t.match) {
            bits.Put(mainCodes[t.literalOrLength], mainLengths[t.literalOrLength]);
            return;
        }
        const SlotTable& table = Slots();
        int slot = table.SlotOf(t.formatted);
        uint32_t header = std::min<uint32_t>(t.literalOrLength - kMinMatch, kPrimaryLengths);
        uint32_t symbol = kNumChars + (uint32_t(slot) << 3) + header;
        bits.Put(mainCodes[symbol], mainLengths[symbol]);
        if (header == kPrimaryLengths) {
            uint32_t footer = t.literalOrLength - kMinMatch - kPrimaryLengths;
            bits.Put(lengthCodes[footer], lengthLengths[footer]);
        }
        if (table.extra[slot]) bits.Put(t.formatted - table.base[slot], table.extra[slot]);
    }

    const uint32_t window_;
    const int slots_;
    bool first_ = true;
    std::vector<uint8_t> mainLengths_;    // lengths of the previous block, as the decoder keeps them
    std::vector<uint8_t> lengthLengths_;
    std::vector<uint8_t> history_;
    int64_t base_ = 0;        // folder position of history_[0]
    int64_t frameStart_ = 0;  // folder position of the frame being encoded
    std::vector<int64_t> head_;
    std::vector<int64_t> chain_;
    uint32_t R_[3] = {1, 1, 1};
    std::vector<HeldFrame> held_;
};

}  // namespace

std::unique_ptr<BlockEncoder> MakeLzxEncoder(int windowBits) { return std::make_unique<LzxEncoder>(windowBits); }

}  // namespace plrcab
