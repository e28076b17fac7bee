/*
 * Decodes three compressed formats: a block-structured static Huffman format tuned by LzhParams,
 * the adaptive Huffman format of -lh1-, and ARJ method 4. Each decoder pulls bits from a BitInput
 * and writes literals and back-references into a Window. The Window hands every full buffer, and
 * the last partial one, to the caller's DataSink. All three stop after exactly `size` output
 * bytes, shortening a final match to fit. They report damage in `error` once BitInput has had to
 * invent more than eight bytes past the real end. LimitedFileReader feeds the bits from a bounded
 * region of a file.
 */
#include "LzhDecoder.h"

#include <cstring>
#include <memory>
#include <vector>

namespace zuv {

ByteReader LimitedFileReader(std::FILE* file, std::uint64_t limit,
                             std::function<void(std::uint8_t*, std::size_t)> transform) {
    // The remaining count is shared, so every copy of the returned std::function draws from one
    // budget.
    auto left = std::make_shared<std::uint64_t>(limit);
    return [file, left, transform](std::uint8_t* buffer, std::size_t size) -> std::size_t {
        if (*left == 0) return 0;
        // fread is never asked for more than what is left of the limit, so reading stops at the
        // region's end even if the file goes on.
        std::size_t want = size < *left ? size : static_cast<std::size_t>(*left);
        std::size_t got = std::fread(buffer, 1, want, file);
        *left -= got;
        // A read that yields nothing (end of file or error) ends the region for good, so later
        // calls return 0 without touching the file.
        if (got == 0) *left = 0;
        // The transform sees only the bytes actually read, before any decoder does.
        if (transform && got) transform(buffer, got);
        return got;
    };
}

namespace {

constexpr int NC = 510;  // 256 literals + match lengths 3..256
// Size of the code-length alphabet, then the bit widths of the counts that open the code-length
// and literal/length tables.
constexpr int NT = 19;
constexpr int TBIT = 5;
constexpr int CBIT = 9;
// Longest code any table accepts; Build rejects longer lengths.
constexpr int kMaxLen = 16;

// Canonical Huffman table: codes of one length are numbered in symbol order, which is how
// these formats assign them.
class HuffTable {
public:
    void SetSingle(int symbol) {
        fSingle = true;
        fSymbol = symbol;
    }

    // Returns false when a length exceeds kMaxLen or the lengths oversubscribe the code space; an
    // incomplete code is accepted, and its unused codes later decode to -1.
    bool Build(const std::uint8_t* lengths, int n) {
        fSingle = false;
        int count[kMaxLen + 2] = {};
        for (int i = 0; i < n; ++i)
            if (lengths[i] > kMaxLen)
                return false;
            else
                ++count[lengths[i]];
        // Length 0 means the symbol is absent and takes no code.
        count[0] = 0;
        int code = 0, offset = 0;
        for (int len = 1; len <= kMaxLen; ++len) {
            fFirst[len] = code;
            fOffset[len] = offset;
            fCount[len] = count[len];
            // Lengths {1,1,2}: at length 1 the codes 0 and 1 fill the space and code becomes 4, so
            // at length 2 the check 4 + 1 > 4 fails.
            if (code + count[len] > (1 << len)) return false;
            offset += count[len];
            code = (code + count[len]) << 1;
        }
        // fSorted lists the present symbols grouped by length, in symbol order within a group;
        // fOffset[len] is where each group starts.
        fSorted.assign(offset, 0);
        int next[kMaxLen + 1];
        for (int len = 1; len <= kMaxLen; ++len) next[len] = fOffset[len];
        for (int i = 0; i < n; ++i)
            if (lengths[i]) fSorted[next[lengths[i]]++] = static_cast<std::uint16_t>(i);
        // Each code of up to 12 bits fills every fast entry sharing its prefix with symbol << 5 |
        // length; entries of longer codes stay kSlow for the search in Decode.
        std::fill(std::begin(fFast), std::end(fFast), kSlow);
        for (int len = 1; len <= kFastBits; ++len) {
            for (int k = 0; k < fCount[len]; ++k) {
                int c = fFirst[len] + k;
                int sym = fSorted[fOffset[len] + k];
                int shift = kFastBits - len;
                for (int j = 0; j < (1 << shift); ++j)
                    fFast[(c << shift) | j] = static_cast<std::uint16_t>((sym << 5) | len);
            }
        }
        return true;
    }

    // -1 on a code that the table does not hold.
    int Decode(BitInput& in) const {
        if (fSingle) return fSymbol;
        // Near the end BitInput supplies zero bits, so peeking a full kMaxLen bits always succeeds
        // even when the real code is shorter.
        std::uint32_t v = in.Peek(kMaxLen);
        std::uint16_t e = fFast[v >> (kMaxLen - kFastBits)];
        if (e != kSlow) {
            in.Skip(e & 31);
            return e >> 5;
        }
        for (int len = kFastBits + 1; len <= kMaxLen; ++len) {
            int c = static_cast<int>(v >> (kMaxLen - len));
            // The top len bits belong to this length when they lie in [fFirst[len], fFirst[len] +
            // fCount[len]).
            if (c - fFirst[len] < fCount[len] && c >= fFirst[len]) {
                in.Skip(len);
                return fSorted[fOffset[len] + c - fFirst[len]];
            }
        }
        return -1;
    }

private:
    static constexpr int kFastBits = 12;
    // Symbol << 5 | length stays below 0xFFFF for the alphabets in this file (at most 510
    // symbols), so the marker never collides with a real entry.
    static constexpr std::uint16_t kSlow = 0xFFFF;
    bool fSingle = false;
    int fSymbol = 0;
    int fFirst[kMaxLen + 1] = {};
    int fCount[kMaxLen + 1] = {};
    int fOffset[kMaxLen + 1] = {};
    std::vector<std::uint16_t> fSorted;
    std::uint16_t fFast[1 << kFastBits] = {};
};

// Output window that hands full windows to the sink.
class Window {
public:
    // The dictionary starts out as blanks, as the LHA tools assume.
    Window(int bits, const DataSink& sink) : fMask((1u << bits) - 1), fData(1u << bits, ' '), fSink(sink) {}

    // Passing the mask means the whole window is full; Flush hands it over and restarts at
    // position 0.
    bool Put(std::uint8_t b) {
        fData[fPos++] = b;
        if (fPos > fMask) return Flush();
        return true;
    }
    // Copies `length` bytes from `distance` + 1 back.
    bool Copy(std::uint32_t distance, std::uint32_t length) {
        // With fPos 2 and distance 4 in a 16-bit window, (2 - 4 - 1) & 0xFFFF gives 65533, a byte
        // from the previous fill that Flush left in place.
        std::uint32_t from = (fPos - distance - 1) & fMask;
        while (length--) {
            // Byte by byte, so a copy overlapping its own output repeats it: distance 0, length 5
            // writes the previous byte five more times.
            fData[fPos++] = fData[from];
            from = (from + 1) & fMask;
            if (fPos > fMask && !Flush()) return false;
        }
        return true;
    }
    // Hands over what was decoded since the last flush; the window keeps its contents.
    bool Flush() {
        // A false from the sink stops decoding; fPos returns to 0 either way.
        bool ok = fPos == 0 || fSink(fData.data(), fPos);
        fPos = 0;
        return ok;
    }

private:
    std::uint32_t fMask;
    std::vector<std::uint8_t> fData;
    std::uint32_t fPos = 0;
    // Only a reference is held, so the sink must outlive the Window.
    const DataSink& fSink;
};

// Each block is a header of three tables followed by fBlockSize literal/length codes, every length
// code followed by a position code.
class LzhReader {
public:
    LzhReader(const LzhParams& p, BitInput& in) : fP(p), fIn(in) {}

    // A block announces how many codes it holds; an encoder never writes an empty block, so a
    // count of 0 (what an exhausted stream reads as) is damage. So is a header that runs past
    // the end of the data: its tables would be made up, and so would everything they decode.
    bool ReadBlockHeader(std::string& error) {
        fBlockSize = fIn.Get(16);
        if (fBlockSize == 0) {
            error = fIn.PastEnd() ? "Damaged data (unexpected end)" : "Damaged data (empty block)";
            return false;
        }
        // Order matters: fPt first holds the code-length table used by ReadCLen, then is rebuilt
        // as the position table of np symbols with no zero-run skip.
        if (!ReadPtLen(NT, TBIT, 3, error) || !ReadCLen(error) || !ReadPtLen(fP.np, fP.pbit, -1, error)) return false;
        if (fIn.PastEnd()) {
            error = "Damaged data (unexpected end)";
            return false;
        }
        return true;
    }

    int DecodeC(std::string& error) {
        // A header is read only when the previous block's count is used up, so the first call
        // reads the first header.
        if (fBlockSize == 0 && !ReadBlockHeader(error)) return -1;
        --fBlockSize;
        int c = fC.Decode(fIn);
        if (c < 0) error = "Damaged data (bad code)";
        return c;
    }

    int DecodeP(std::string& error) {
        int j = fPt.Decode(fIn);
        if (j < 0) {
            error = "Damaged data (bad position code)";
            return -1;
        }
        // Codes 0 and 1 are the distance itself; code j > 1 gives 2^(j-1) plus j-1 raw bits, so j
        // = 4 with bits 101 gives 8 + 5 = 13.
        if (j > 1) j = (1 << (j - 1)) + static_cast<int>(fIn.Get(j - 1));
        return j;
    }

private:
    bool ReadPtLen(int nn, int nbit, int special, std::string& error) {
        std::uint8_t len[32] = {};
        // A count of 0 means a one-symbol table whose symbol follows in nbit bits and then costs
        // no bits per use.
        int n = static_cast<int>(fIn.Get(nbit));
        if (n == 0) {
            int c = static_cast<int>(fIn.Get(nbit));
            if (c >= nn) {
                error = "Damaged data (bad table)";
                return false;
            }
            fPt.SetSingle(c);
            return true;
        }
        if (n > nn) {
            error = "Damaged data (bad table size)";
            return false;
        }
        int i = 0;
        while (i < n) {
            // Lengths below 7 take three bits; 7 grows by one per following 1-bit up to a 0, so
            // 111 then 10 means 8 and uses five bits.
            int c = static_cast<int>(fIn.Peek(3));
            if (c == 7) {
                std::uint32_t v = fIn.Peek(16);
                std::uint32_t mask = 1u << 12;
                while ((v & mask) && c < 16) {
                    mask >>= 1;
                    ++c;
                }
                if (c >= 16) {
                    error = "Damaged data (bad length)";
                    return false;
                }
                fIn.Skip(c - 3);
            } else {
                fIn.Skip(3);
            }
            len[i++] = static_cast<std::uint8_t>(c);
            // After the special-th length, a 2-bit count of zero lengths follows; only the
            // code-length table passes a special index.
            if (i == special) {
                int z = static_cast<int>(fIn.Get(2));
                while (z-- > 0 && i < nn) len[i++] = 0;
            }
        }
        // Lengths past n stay 0, so Build sees all nn entries.
        if (!fPt.Build(len, nn)) {
            error = "Damaged data (bad table)";
            return false;
        }
        return true;
    }

    bool ReadCLen(std::string& error) {
        std::uint8_t len[NC] = {};
        int n = static_cast<int>(fIn.Get(CBIT));
        if (n == 0) {
            int c = static_cast<int>(fIn.Get(CBIT));
            if (c >= NC) {
                error = "Damaged data (bad table)";
                return false;
            }
            fC.SetSingle(c);
            return true;
        }
        if (n > NC) {
            error = "Damaged data (bad table size)";
            return false;
        }
        int i = 0;
        while (i < n) {
            // Each literal/length code length is itself coded with the code-length table just
            // built in fPt.
            int c = fPt.Decode(fIn);
            if (c < 0) {
                error = "Damaged data (bad table)";
                return false;
            }
            // Symbol 0 is one zero length, 1 is a run of 3 to 18 (4 bits + 3), 2 a run of 20 to
            // 531 (9 bits + 20); larger symbols are the length plus 2.
            if (c <= 2) {
                int run = c == 0 ? 1 : c == 1 ? static_cast<int>(fIn.Get(4)) + 3 : static_cast<int>(fIn.Get(CBIT)) + 20;
                while (run-- > 0 && i < NC) len[i++] = 0;
            } else {
                len[i++] = static_cast<std::uint8_t>(c - 2);
            }
        }
        if (!fC.Build(len, NC)) {
            error = "Damaged data (bad table)";
            return false;
        }
        return true;
    }

    LzhParams fP;
    BitInput& fIn;
    HuffTable fPt, fC;
    std::uint32_t fBlockSize = 0;
};

}  // namespace

bool LzhDecode(const LzhParams& params, BitInput& in, std::uint64_t size, const DataSink& sink, std::string& error) {
    Window window(16, sink);
    LzhReader reader(params, in);
    std::uint64_t done = 0;
    while (done < size) {
        int c = reader.DecodeC(error);
        if (c < 0) return false;
        if (c < 256) {
            if (!window.Put(static_cast<std::uint8_t>(c))) return false;
            ++done;
        } else {
            // Symbols from 256 are matches of length c - 253: 256 means 3 and 509 means 256.
            std::uint32_t length = static_cast<std::uint32_t>(c - 253);
            int distance = reader.DecodeP(error);
            if (distance < 0) return false;
            // A match running past the declared size is cut short so exactly `size` bytes come
            // out.
            if (length > size - done) length = static_cast<std::uint32_t>(size - done);
            if (!window.Copy(static_cast<std::uint32_t>(distance), length)) return false;
            done += length;
        }
        // Checked after every symbol; more than eight invented bytes means the tail was decoded
        // from made-up zeros.
        if (in.Overrun()) {
            error = "Damaged data (unexpected end)";
            return false;
        }
    }
    return window.Flush();
}

namespace {

// The adaptive Huffman code of -lh1- for 314 symbols (256 literals, lengths 3 to 60).
class AdaptiveHuffman {
public:
    // Leaf nodes 0 to kChars - 1 start at frequency 1 and store symbol + kT in fSon; pairs are
    // then merged upward into the root.
    AdaptiveHuffman() {
        for (int i = 0; i < kChars; ++i) {
            fFreq[i] = 1;
            fSon[i] = i + kT;
            fParent[i + kT] = i;
        }
        for (int i = 0, j = kChars; j <= kRoot; i += 2, ++j) {
            fFreq[j] = fFreq[i] + fFreq[i + 1];
            fSon[j] = i;
            fParent[i] = fParent[i + 1] = j;
        }
        // A sentinel above every real frequency ends the upward search in Update.
        fFreq[kT] = 0xFFFF;
        fParent[kRoot] = 0;
    }

    int Decode(BitInput& in) {
        int c = fSon[kRoot];
        while (c < kT) c = fSon[c + static_cast<int>(in.Get(1))];
        c -= kT;
        // The tree changes after every symbol, so decoding must follow the same symbol order as
        // encoding.
        Update(c);
        return c;
    }

private:
    static constexpr int kChars = 314;
    static constexpr int kT = kChars * 2 - 1;
    static constexpr int kRoot = kT - 1;
    static constexpr unsigned kMaxFreq = 0x8000;

    // Halves each leaf frequency, rounding up, then rebuilds the internal nodes in increasing
    // frequency order and resets every parent link.
    void Rebuild() {
        int j = 0;
        for (int i = 0; i < kT; ++i)
            if (fSon[i] >= kT) {
                fFreq[j] = (fFreq[i] + 1) / 2;
                fSon[j] = fSon[i];
                ++j;
            }
        for (int i = 0, j2 = kChars; j2 < kT; i += 2, ++j2) {
            unsigned f = fFreq[j2] = fFreq[i] + fFreq[i + 1];
            int k = j2 - 1;
            while (f < fFreq[k]) --k;
            ++k;
            for (int m = j2; m > k; --m) {
                fFreq[m] = fFreq[m - 1];
                fSon[m] = fSon[m - 1];
            }
            fFreq[k] = f;
            fSon[k] = i;
        }
        for (int i = 0; i < kT; ++i) {
            int k = fSon[i];
            if (k >= kT)
                fParent[k] = i;
            else
                fParent[k] = fParent[k + 1] = i;
        }
    }

    void Update(int c) {
        // Rebuilt once the root frequency reaches kMaxFreq, which keeps all counts bounded.
        if (fFreq[kRoot] == kMaxFreq) Rebuild();
        c = fParent[c + kT];
        do {
            unsigned k = ++fFreq[c];
            int l = c + 1;
            // When the incremented node outranks its neighbour it swaps with the last node of
            // lower frequency, keeping frequencies sorted along the arrays, and the climb
            // continues from the new place.
            if (k > fFreq[l]) {
                while (k > fFreq[++l]) {
                }
                --l;
                fFreq[c] = fFreq[l];
                fFreq[l] = k;
                int i = fSon[c];
                fParent[i] = l;
                if (i < kT) fParent[i + 1] = l;
                int j = fSon[l];
                fSon[l] = i;
                fParent[j] = c;
                if (j < kT) fParent[j + 1] = c;
                fSon[c] = j;
                c = l;
            }
        } while ((c = fParent[c]) != 0);
    }

    unsigned fFreq[kT + 1];
    int fParent[kT + kChars];
    int fSon[kT];
};

}  // namespace

bool Lh1Decode(BitInput& in, std::uint64_t size, const DataSink& sink, std::string& error) {
    // Upper six bits of a position: a fixed code of lengths 3 to 8.
    std::uint8_t lengths[64];
    // One code of 3 bits, three of 4, eight of 5, twelve of 6, twenty-four of 7 and sixteen of 8:
    // a complete code for all 64 values.
    for (int i = 0; i < 64; ++i) lengths[i] = i < 1 ? 3 : i < 4 ? 4 : i < 12 ? 5 : i < 24 ? 6 : i < 48 ? 7 : 8;
    HuffTable positions;
    positions.Build(lengths, 64);
    // On the heap because its node arrays take several kilobytes.
    auto huffman = std::make_unique<AdaptiveHuffman>();
    Window window(16, sink);  // 4 KiB of history is used; the larger window writes in bigger pieces
    std::uint64_t done = 0;
    while (done < size) {
        int c = huffman->Decode(in);
        if (c < 256) {
            if (!window.Put(static_cast<std::uint8_t>(c))) return false;
            ++done;
        } else {
            // Symbols 256 to 313 give lengths 3 to 60.
            std::uint32_t length = static_cast<std::uint32_t>(c - 253);
            int upper = positions.Decode(in);
            // The decoded upper six bits sit above six raw bits, giving distances 0 to 4095.
            std::uint32_t distance = (static_cast<std::uint32_t>(upper) << 6) | in.Get(6);
            if (length > size - done) length = static_cast<std::uint32_t>(size - done);
            if (!window.Copy(distance, length)) return false;
            done += length;
        }
        if (in.Overrun()) {
            error = "Damaged data (unexpected end)";
            return false;
        }
    }
    return window.Flush();
}

bool ArjMethod4Decode(BitInput& in, std::uint64_t size, const DataSink& sink, std::string& error) {
    // Unary prefix of up to `stop - start` one-bits picks the width of the value that follows.
    auto readValue = [&](int start, int stop) {
        // Each leading 1-bit adds 2^width and widens the value by one bit: readValue(0, 7) on bits
        // 1 1 0 then 01 gives 1 + 2 + 1 = 4.
        int plus = 0, power = 1 << start, width = start;
        for (; width < stop; ++width) {
            if (in.Get(1) == 0) break;
            plus += power;
            power <<= 1;
        }
        return plus + static_cast<int>(in.Get(width));
    };
    Window window(15, sink);
    std::uint64_t done = 0;
    while (done < size) {
        // 0 marks a literal whose 8 bits follow; any other value v is a match of length v + 2.
        int c = readValue(0, 7);
        if (c == 0) {
            if (!window.Put(static_cast<std::uint8_t>(in.Get(8)))) return false;
            ++done;
        } else {
            std::uint32_t length = static_cast<std::uint32_t>(c - 1 + 3);
            // Widths 9 to 13 give distances of at most 7680 + 8191 = 15871, inside the 32 KiB
            // window.
            int distance = readValue(9, 13);
            if (length > size - done) length = static_cast<std::uint32_t>(size - done);
            if (!window.Copy(static_cast<std::uint32_t>(distance), length)) return false;
            done += length;
        }
        if (in.Overrun()) {
            error = "Damaged data (unexpected end)";
            return false;
        }
    }
    return window.Flush();
}

}  // namespace zuv
