/*
 * Decodes the sound modes byte by byte. Each byte's channel follows kChannelOrder by its position
 * modulo 4, and Residue decodes a folded residue through a per-channel state machine. Decode adds
 * the residue to that channel's linear prediction or, when that has been the costlier guess, to
 * its last sample. Adjust then feeds the sample back and moves one of four coefficients every 32
 * samples. Symbol reads three new tables per channel and a 15-bit count whenever a block runs out.
 */
#include "SoundCoder.h"

#include <cstdlib>
#include <cstring>

namespace plr::ace {
namespace {
constexpr int kChannelsOf[4] = {1, 2, 3, 3};
constexpr int kChannelOrder[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 0, 2}, {1, 0, 2, 0}};

int SignedByte(int v) { return int(int8_t(uint8_t(v & 0xFF))); }

int BitLength(int v) {
    int n = 0;
    while (v > 0) {
        ++n;
        v >>= 1;
    }
    return n;
}
}  // namespace

SoundCoder::SoundCoder() {
    quantizer_[0] = 0;
    // Gives the cost of a signed byte by its magnitude, so 3 and 253 (-3) both give 2.
    for (int i = 1; i < 129; ++i) quantizer_[256 - i] = quantizer_[i] = uint8_t(BitLength(i));
    Start(AceMode::Sound8);
}

void SoundCoder::Start(int mode) {
    std::memset(channels_, 0, sizeof channels_);
    // variant_ picks the channel count: 1 for Sound8, 2 for Sound16 and 3 for either 32-bit mode,
    // with three tables per channel.
    variant_ = mode - AceMode::Sound8;
    numTables_ = kChannelsOf[variant_] * 3;
    blockLeft_ = 0;
    sample_ = 0;
}

int SoundCoder::Symbol(BitReader& bits, int model) {
    if (blockLeft_ == 0) {
        for (int i = 0; i < numTables_; ++i) tables_[i].Read(bits, kMaxCodeWidth, kNumCodes);
        blockLeft_ = bits.Read(15);
    }
    --blockLeft_;
    return tables_[model].Decode(bits);
}

int SoundCoder::Residue(BitReader& bits, Channel& ch, int index, AceMode& next) {
    int value = 0;
    if (ch.state != 2) {
        // State 0 reads from the channel's first or second table, as adaptModelUse says, and state
        // 1 reads from its third; each channel's tables start three apart.
        int model = ch.state << 1;
        if (model == 0) model += ch.adaptModelUse;
        model += 3 * index;
        ch.code = Symbol(bits, model);
        if (ch.code == kTypeCode) {
            next = AceMode::Read(bits);
            return -1;
        }
    }
    if (ch.state == 0) {
        if (ch.code >= kRunLengthCodes) {
            value = ch.code - kRunLengthCodes;
            // The count decays by 7/8 per symbol plus the value, and once it passes 40 the second
            // table is used.
            ch.adaptModelCount = (ch.adaptModelCount * 7 >> 3) + value;
            ch.adaptModelUse = ch.adaptModelCount > 40 ? 1 : 0;
        } else {
            // A code c below 32 gives c + 1 zero residues, followed by one value read raw from the
            // third table.
            ch.state = 2;  // a run of zero residues
        }
    } else if (ch.state == 1) {
        value = ch.code;
        ch.state = 0;
    }
    if (ch.state == 2) {
        if (ch.code == 0)
            ch.state = 1;
        else
            --ch.code;
        value = 0;
    }
    // Residues are stored with the sign folded in: 4 becomes 2 and 5 becomes 253, that is -3.
    return (value & 1) ? 255 - (value >> 1) : (value >> 1);
}

int SoundCoder::Predicted(const Channel& ch) const {
    int sum = 8 * ch.lastByte + ch.coeff[0] * ch.difCount[0] + ch.coeff[1] * ch.difCount[1] +
              ch.coeff[2] * ch.difCount[2] + ch.coeff[3] * ch.difCount[3];
    return (sum >> 3) & 0xFF;
}

void SoundCoder::Adjust(Channel& ch, int sample) {
    // Samples enter the predictor as signed bytes.
    ++ch.byteCount;
    int predDif = SignedByte(Predicted(ch) - sample) * 8;
    // dif[2i] and dif[2i+1] sum the error the prediction would have had with coeff[i] one lower or
    // one higher, and dif[8] the error with no change.
    ch.dif[0] += std::abs(predDif - ch.difCount[0]);
    ch.dif[1] += std::abs(predDif + ch.difCount[0]);
    ch.dif[2] += std::abs(predDif - ch.difCount[1]);
    ch.dif[3] += std::abs(predDif + ch.difCount[1]);
    ch.dif[4] += std::abs(predDif - ch.difCount[2]);
    ch.dif[5] += std::abs(predDif + ch.difCount[2]);
    ch.dif[6] += std::abs(predDif - ch.difCount[3]);
    ch.dif[7] += std::abs(predDif + ch.difCount[3]);
    ch.dif[8] += std::abs(predDif);

    ch.lastDelta = SignedByte(sample - ch.lastByte);
    ch.predDifCount[0] += quantizer_[(predDif >> 3) & 0xFF];
    ch.predDifCount[1] += quantizer_[(ch.lastByte - sample) & 0xFF];
    ch.lastByte = sample;

    if ((ch.byteCount & 0x1F) == 0) {
        int minDif = 0xFFFF;
        int minPos = 8;
        // Every 32 samples the smallest sum wins, with ties going to the lower index, and its
        // coefficient moves one step within -17..17.
        for (int i = 8; i >= 0; --i) {
            if (ch.dif[i] <= minDif) {
                minDif = ch.dif[i];
                minPos = i;
            }
            ch.dif[i] = 0;
        }
        if (minPos != 8) {
            int i = minPos >> 1;
            if ((minPos & 1) == 0) {
                if (ch.coeff[i] >= -16) --ch.coeff[i];
            } else {
                if (ch.coeff[i] <= 16) ++ch.coeff[i];
            }
        }
        if ((ch.byteCount & 0xFF) == 0) {
            for (int i = 0; i < 2; ++i) {
                ch.predDifCount[i] -= ch.lastPredDifCount[i];
                ch.lastPredDifCount[i] = ch.predDifCount[i];
            }
        }
    }
    ch.difCount[3] = ch.difCount[2];
    ch.difCount[2] = ch.difCount[1];
    ch.difCount[1] = ch.lastDelta - ch.difCount[0];
    ch.difCount[0] = ch.lastDelta;
}

size_t SoundCoder::Decode(BitReader& bits, uint8_t* out, size_t want, AceMode& next, bool& gotMode) {
    gotMode = false;
    size_t have = 0;
    // A request for 10 bytes yields at most 8.
    want &= ~size_t(3);  // whole sample frames only
    while (have < want) {
        int index = kChannelOrder[variant_][sample_ % 4];
        Channel& ch = channels_[index];
        int value = Residue(bits, ch, index, next);
        if (value < 0) {
            gotMode = true;
            break;
        }
        // When the prediction has cost more bits than the plain difference, the previous sample is
        // used instead.
        int predicted = ch.predDifCount[0] > ch.predDifCount[1] ? ch.lastByte : Predicted(ch);
        int sample = (value + predicted) & 0xFF;
        out[have++] = uint8_t(sample);
        Adjust(ch, SignedByte(sample));
        ++sample_;
    }
    return have;
}

}  // namespace plr::ace
