/*
 * Builds the direct look-up tables of the ACE coders. MakeHuffmanCodes gives each symbol of width
 * w a run of 2^(maxWidth - w) consecutive slots, shortest widths first, with equal widths ordered
 * by what SortDescending leaves, so the codes depend on that sort's exact steps. Read decodes one
 * table's widths with the help of a small width table built by the same function. The table's
 * Decode later peeks maxWidth bits, takes the symbol from that slot and skips only that symbol's
 * width.
 */
#include "Huffman.h"

#include <algorithm>
#include <utility>

namespace plr::ace {
namespace {

constexpr int kWidthOfWidths = 7;  // width limit of the table that codes the widths
constexpr int kMaxSavedWidth = 15;
constexpr int kMaxSymbols = 512;  // more than any ACE table has

// Descending partition sort over keys[left..right], moving vals along. Its exact
// partition steps matter: equal keys end up in the order the compressor saw.
void SortDescending(uint8_t* keys, uint16_t* vals, int left, int right) {
    int newLeft = left;
    int newRight = right;
    const uint8_t pivot = keys[right];
    for (;;) {
        while (newLeft <= right && keys[newLeft] > pivot) ++newLeft;
        while (newRight >= left && keys[newRight] < pivot) --newRight;
        if (newLeft <= newRight) {
            std::swap(keys[newLeft], keys[newRight]);
            std::swap(vals[newLeft], vals[newRight]);
            ++newLeft;
            --newRight;
        }
        if (newLeft >= newRight) break;
    }
    // A sub-range of two elements is put in order by one compare-and-swap instead of another call;
    // larger sub-ranges recurse.
    if (left < newRight) {
        if (left < newRight - 1) {
            SortDescending(keys, vals, left, newRight);
        } else if (keys[left] < keys[newRight]) {
            std::swap(keys[left], keys[newRight]);
            std::swap(vals[left], vals[newRight]);
        }
    }
    if (right > newLeft) {
        if (newLeft < right - 1) {
            SortDescending(keys, vals, newLeft, right);
        } else if (keys[newLeft] < keys[right]) {
            std::swap(keys[newLeft], keys[right]);
            std::swap(vals[newLeft], vals[right]);
        }
    }
}

}  // namespace

void MakeHuffmanCodes(int maxWidth, int count, uint8_t* widths, uint16_t* codes) {
    uint8_t keys[kMaxSymbols];
    uint16_t vals[kMaxSymbols];
    if (count <= 0 || count > kMaxSymbols) throw CorruptData("bad Huffman table size");
    std::copy(widths, widths + count, keys);
    for (int i = 0; i < count; ++i) vals[i] = uint16_t(i);
    SortDescending(keys, vals, 0, count - 1);

    // Sorted descending, the nonzero widths form a prefix, and actual counts them; zero-width
    // symbols get no slots.
    int actual = 0;
    while (actual < count && keys[actual] != 0) ++actual;
    // With fewer than two nonzero widths, the first sorted symbol gets width 1 in the caller's
    // array so Decode consumes a bit. With none at all, keys[0] is 0 and that symbol fills the
    // whole table.
    if (actual < 2) {
        widths[vals[0]] = 1;
        if (actual == 0) actual = 1;
    }
    const int maxPos = 1 << maxWidth;
    int pos = 0;
    // Shortest widths take the lowest slots. For maxWidth 3 and widths {2,1,2} the sort yields
    // symbols 2, 0, 1, so symbol 1 fills slots 0-3, symbol 0 fills slots 4-5 and symbol 2 fills
    // slots 6-7.
    for (int i = actual - 1; i >= 0 && pos < maxPos; --i) {
        if (keys[i] > maxWidth) throw CorruptData("Huffman code too wide");
        int n = 1 << (maxWidth - keys[i]);
        if (pos + n > maxPos) throw CorruptData("Huffman table overfull");
        std::fill(codes + pos, codes + pos + n, vals[i]);
        pos += n;
    }
    std::fill(codes + pos, codes + maxPos, uint16_t(0));  // slots no code reaches
}

void HuffmanTable::Read(BitReader& bits, int maxWidth, int numCodes) {
    maxWidth_ = maxWidth;
    codes_.resize(size_t(1) << maxWidth);
    widths_.assign(size_t(numCodes) + 1, 0);

    // widths_ has numCodes + 1 entries, so the count is capped there.
    int numWidths = int(bits.Read(9)) + 1;
    if (numWidths > numCodes + 1) numWidths = numCodes + 1;
    const int lowerWidth = int(bits.Read(4));
    const int upperWidth = int(bits.Read(4));

    uint8_t savedWidths[kMaxSavedWidth + 1] = {};
    // Each width of the width table comes in 3 bits, so it is at most 7, matching the 7-bit peek
    // used to decode it.
    for (int i = 0; i <= upperWidth; ++i) savedWidths[i] = uint8_t(bits.Read(3));
    uint16_t widthCodes[1 << kWidthOfWidths] = {};
    MakeHuffmanCodes(kWidthOfWidths, upperWidth + 1, savedWidths, widthCodes);

    int pos = 0;
    while (pos < numWidths) {
        int code = widthCodes[bits.Peek(kWidthOfWidths)];
        bits.Skip(savedWidths[code]);
        // The top width symbol is not a width but a run of 4 to 19 zero widths, cut off at
        // numWidths.
        if (code < upperWidth) {
            widths_[pos++] = uint8_t(code);
        } else {
            int run = int(bits.Read(4)) + 4;
            while (run-- > 0 && pos < numWidths) widths_[pos++] = 0;
        }
    }
    if (upperWidth > 0) {
        // Widths arrive as differences mod upperWidth and are then raised by lowerWidth when
        // nonzero. With upperWidth 5, lowerWidth 1 and decoded 3, 4, 0, the sums are 3, 2, 2 and
        // the widths become 4, 3, 3.
        for (int i = 1; i < numWidths; ++i) widths_[i] = uint8_t((widths_[i] + widths_[i - 1]) % upperWidth);
    }
    for (int i = 0; i < numWidths; ++i) {
        if (widths_[i] > 0) widths_[i] = uint8_t(widths_[i] + lowerWidth);
    }
    MakeHuffmanCodes(maxWidth, numWidths, widths_.data(), codes_.data());
}

}  // namespace plr::ace
