// LZX for cabinets: one 32 KiB frame per data block, every frame ending on a 16-bit
// boundary. A verbatim block spans several frames so its code trees are paid once.
// Each frame is parsed twice as it comes: priced first with the statistics of the frame
// before, then with those of its own first parse. When a block is complete its frames
// are parsed once more, priced with the trees those parses give the block.
#include <algorithm>
#include <array>

#include "BlockEncoder.h"
#include "CabFormat.h"
#include "HuffmanCode.h"
#include "LzxBitWriter.h"
#include "LzxMatchFinder.h"
#include "LzxParser.h"
#include "LzxTables.h"
#include "LzxTreeWriter.h"

namespace plrcab {

namespace {

constexpr uint32_t kBlockTypeVerbatim = 1;
constexpr uint32_t kBlockTypeUncompressed = 3;
constexpr int kSearchDepth = 32;  // tree nodes visited per position
constexpr int kNiceLength = 128;  // a match this long is taken without looking further
constexpr size_t kFramesPerBlock = 8;

using Token = LzxToken;

class LzxEncoder : public BlockEncoder {
public:
    explicit LzxEncoder(int windowBits)
        : slots_(LzxPositionSlots(windowBits)),
          mainLengths_(kLzxNumChars + 8 * slots_, 0),
          lengthLengths_(kLzxSecondaryLengths, 0),
          finder_(1u << windowBits, kFramesPerBlock * kBlockMax, kSearchDepth, kNiceLength),
          parser_(finder_, slots_, kNiceLength),
          prices_(slots_) {
        prices_.SetFlat();
    }

    bool Encode(const uint8_t* data, uint32_t length, std::vector<EncodedBlock>& ready) override {
        if (length > kBlockMax) return false;
        if (held_.empty()) blockReps_ = R_;
        HeldFrame frame;
        parser_.Scan(finder_.Append(data, length), length, frame.scan);
        std::vector<Token> first;
        parser_.Parse(frame.scan, prices_, R_, first);
        LzxFrequencies freq(slots_);
        for (const Token& t : first) freq.Add(t);
        prices_.SetFrom(freq);
        parser_.Parse(frame.scan, prices_, R_, frame.tokens);
        for (const Token& t : frame.tokens)
            if (t.match) Follow(t);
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
    // Parses the held frames again, priced with the trees their first parse gives the block.
    void Reparse() {
        LzxFrequencies freq(slots_);
        for (const HeldFrame& f : held_)
            for (const Token& t : f.tokens) freq.Add(t);
        prices_.SetFrom(freq);
        R_ = blockReps_;
        for (HeldFrame& f : held_) {
            f.tokens.clear();
            parser_.Parse(f.scan, prices_, R_, f.tokens);
            for (const Token& t : f.tokens)
                if (t.match) Follow(t);
        }
    }

    // The repeat offsets after a match, as the decoder updates them.
    void Follow(const Token& t) {
        if (t.formatted < 3)
            std::swap(R_[0], R_[t.formatted]);
        else
            R_ = {t.formatted - 2, R_[0], R_[1]};
    }

    struct HeldFrame {
        LzxParser::Frame scan;
        std::vector<Token> tokens;
        std::vector<uint8_t> raw;
    };

    // Hands out the held frames: one verbatim block over all of them, or, should a frame
    // not fit a data block that way, one uncompressed block per frame.
    void Flush(std::vector<EncodedBlock>& ready) {
        if (held_.empty()) return;
        Reparse();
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
        if (bits.PendingBits() == 0)
            bits.Put(0, 16);  // the decoder always drops 1 to 16 bits here
        else
            bits.Align();
        for (uint32_t r : R_)
            for (int k = 0; k < 4; ++k) out.push_back(uint8_t(r >> (8 * k)));
        out.insert(out.end(), raw.begin(), raw.end());
        if (length & 1) out.push_back(0);
    }

    void WriteVerbatim(LzxBitWriter& bits, std::vector<uint8_t>& out, std::vector<uint8_t>& mainPrevious,
                       std::vector<uint8_t>& lengthPrevious, std::vector<size_t>& cuts) {
        LzxFrequencies freq(slots_);
        uint32_t length = 0;
        for (const HeldFrame& f : held_) {
            length += uint32_t(f.raw.size());
            for (const Token& t : f.tokens) freq.Add(t);
        }
        std::vector<uint8_t> mainLengths = HuffmanLengths(freq.main, 16);
        bool anyLong = std::any_of(freq.length.begin(), freq.length.end(), [](uint32_t f) { return f != 0; });
        std::vector<uint8_t> lengthLengths =
            anyLong ? HuffmanLengths(freq.length, 16) : std::vector<uint8_t>(kLzxSecondaryLengths, 0);
        std::vector<uint32_t> mainCodes = CanonicalCodes(mainLengths);
        std::vector<uint32_t> lengthCodes = CanonicalCodes(lengthLengths);

        bits.Put(kBlockTypeVerbatim, 3);
        bits.Put(length >> 8, 16);
        bits.Put(length & 0xFF, 8);
        WriteLzxLengths(bits, mainPrevious, mainLengths, 0, kLzxNumChars);
        WriteLzxLengths(bits, mainPrevious, mainLengths, kLzxNumChars, mainLengths.size());
        WriteLzxLengths(bits, lengthPrevious, lengthLengths, 0, kLzxSecondaryLengths);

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
        const LzxSlotTable& table = LzxSlots();
        int slot = LzxSlotOf(t.formatted);
        uint32_t symbol = LzxMatchSymbol(slot, t.literalOrLength);
        bits.Put(mainCodes[symbol], mainLengths[symbol]);
        int footer = LzxLengthSymbol(t.literalOrLength);
        if (footer >= 0) bits.Put(lengthCodes[size_t(footer)], lengthLengths[size_t(footer)]);
        if (table.extra[size_t(slot)]) bits.Put(t.formatted - table.base[size_t(slot)], table.extra[size_t(slot)]);
    }

    const int slots_;
    bool first_ = true;
    std::vector<uint8_t> mainLengths_;  // lengths of the previous block, as the decoder keeps them
    std::vector<uint8_t> lengthLengths_;
    LzxMatchFinder finder_;
    LzxParser parser_;
    LzxPrices prices_;  // the parse's price model, from the latest frame
    std::array<uint32_t, 3> R_ = {1, 1, 1};
    std::array<uint32_t, 3> blockReps_ = R_;  // the repeat offsets where the held frames start
    std::vector<HeldFrame> held_;
};

}  // namespace

std::unique_ptr<BlockEncoder> MakeLzxEncoder(int windowBits) { return std::make_unique<LzxEncoder>(windowBits); }

}  // namespace plrcab
