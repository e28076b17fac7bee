// Huffman tables of the ACE coders: code widths are sent compactly and turned into a
// direct look-up table indexed by the next maxWidth bits.
#pragma once
#include <cstdint>
#include <vector>

#include "BitReader.h"

namespace plr::ace {

class HuffmanTable {
public:
    // Reads the widths of numCodes + 1 symbols from the stream and builds the table.
    void Read(BitReader& bits, int maxWidth, int numCodes);

    int Decode(BitReader& bits) const {
        bits.Ensure32();
        int symbol = codes_[bits.PeekUnchecked(maxWidth_)];
        bits.SkipUnchecked(widths_[symbol]);
        return symbol;
    }

private:
    int maxWidth_ = 1;
    std::vector<uint16_t> codes_;
    std::vector<uint8_t> widths_;
};

// Builds the look-up table from code widths. Symbols are ordered by width with the
// archiver's own sort, whose order among equal widths the codes depend on.
// Widths may be changed (a lone symbol gets width 1).
void MakeHuffmanCodes(int maxWidth, int count, uint8_t* widths, uint16_t* codes);

}  // namespace plr::ace
