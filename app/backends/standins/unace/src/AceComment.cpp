/*
 * Decodes a Huffman-coded comment. It reads a 15-bit length and a code table, then decodes literal
 * bytes and copies whose source is found through a table of recent byte-pair sums.
 */
#include "AceComment.h"

#include "BitReader.h"
#include "Huffman.h"

namespace plr::ace {

std::string DecodeAceComment(const uint8_t* data, size_t size) {
    MemorySource source(data, size);
    BitReader bits(source);
    const size_t want = bits.Read(15);
    HuffmanTable table;
    table.Read(bits, 11, 260 + 22 + 2);

    std::string text;
    text.reserve(want);
    uint32_t recent[511] = {};  // last position after each pair sum of two bytes
    while (text.size() < want) {
        size_t source_pos = 0;
        if (text.size() > 1) {
            int hash = uint8_t(text[text.size() - 1]) + uint8_t(text[text.size() - 2]);
            source_pos = recent[hash];
            recent[hash] = uint32_t(text.size());
        }
        int code = table.Decode(bits);
        if (code < 256) {
            text.push_back(char(code));
        } else {
            // A code c of 256 or more copies c−254 bytes (258 copies 4), starting where the same
            // pair sum was last seen.
            for (int i = 0; i < code - 256 + 2 && text.size() < want; ++i) text.push_back(text[source_pos + i]);
        }
    }
    return text;
}

}  // namespace plr::ace
