// ACE 2.0 sound modes: per-channel adaptive prediction of 8-bit samples, residues coded
// with Huffman tables chosen by a small context model.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Huffman.h"
#include "Lz77.h"

namespace plr::ace {

class SoundCoder {
public:
    SoundCoder();
    void Start(int mode);  // one of AceMode::Sound8 .. Sound32b
    void StartBlock() { sample_ = 0; }
    size_t Decode(BitReader& bits, uint8_t* out, size_t want, AceMode& next, bool& gotMode);

private:
    struct Channel {
        int predDifCount[2];
        int lastPredDifCount[2];
        int difCount[4];
        int coeff[4];
        int dif[9];
        uint32_t byteCount;
        int lastByte;
        int lastDelta;
        int adaptModelCount;
        int adaptModelUse;
        int state;
        int code;
    };
    static constexpr int kRunLengthCodes = 32;
    static constexpr int kTypeCode = 256 + kRunLengthCodes;
    static constexpr int kNumCodes = 256 + kRunLengthCodes + 1;
    static constexpr int kMaxCodeWidth = 10;

    int Symbol(BitReader& bits, int model);
    // Returns -1 when a mode switch was read into next.
    int Residue(BitReader& bits, Channel& ch, int index, AceMode& next);
    int Predicted(const Channel& ch) const;
    void Adjust(Channel& ch, int sample);

    uint8_t quantizer_[256];
    Channel channels_[3];
    int variant_ = 0;
    HuffmanTable tables_[9];
    int numTables_ = 3;
    uint32_t blockLeft_ = 0;
    uint64_t sample_ = 0;
};

}  // namespace plr::ace
