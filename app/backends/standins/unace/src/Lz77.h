// The LZ77 coder of ACE 1.0 and of ACE 2.0's LZ77-based modes. The dictionary lives
// across entries so solid archives work; the other ACE 2.0 modes feed it too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BitReader.h"
#include "Huffman.h"

namespace plr::ace {

// A mode switch of the ACE 2.0 blocked method, with its parameters.
struct AceMode {
    enum : int { Lz77 = 0, Delta = 1, Exe = 2, Sound8 = 3, Sound16 = 4, Sound32a = 5, Sound32b = 6, Picture = 7 };
    int mode = Lz77;
    int deltaDist = 0;
    int deltaLen = 0;
    int exeMode = 0;

    static AceMode Read(BitReader& bits);
};

class Lz77 {
public:
    Lz77();

    // Forgets the coder state of the previous entry, keeping the dictionary.
    void StartEntry();
    // Decodes up to want bytes. Stops early when a mode switch is read (gotMode set).
    size_t Decode(BitReader& bits, uint8_t* out, size_t want, AceMode& next, bool& gotMode);
    // Output of the other modes goes into the dictionary as well.
    void AddToDictionary(const uint8_t* data, size_t n);

private:
    static constexpr int kTypeCode = 283;

    static constexpr uint32_t kRingBits = 22;
    static constexpr uint32_t kRingMask = (1u << kRingBits) - 1;
    std::vector<uint8_t> ring_;
    uint32_t ringPos_ = 0;

    HuffmanTable mainTable_;
    HuffmanTable lengthTable_;
    uint32_t blockLeft_ = 0;
    uint32_t history_[4] = {};  // recent distances, newest last
    uint32_t copyLeft_ = 0;     // a copy cut short at the end of the previous call
    uint32_t copyDist_ = 0;
};

}  // namespace plr::ace
