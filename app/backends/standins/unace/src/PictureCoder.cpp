/*
 * Decodes picture-mode data line by line. Start reads the width and plane count as Golomb-Rice
 * numbers and resets both context models. Decode hands out the buffered line, reading one bit per
 * line to learn whether another line or a mode switch follows. DecodeLine walks each plane's
 * columns, slides the neighbour values, picks a context from their quantized differences, and
 * PixelX adds a Golomb-Rice error to that context's chosen predictor and retunes the choice. last_
 * keeps the previous line for the neighbours above.
 */
#include "PictureCoder.h"

#include <algorithm>
#include <cstdlib>

namespace plr::ace {
namespace {
constexpr int kN0 = 128;
constexpr int kS1 = 3, kS2 = 7, kS3 = 21;
constexpr int kMaxWidth = 1 << 24;

int BitLength(int v) {
    int n = 0;
    while (v > 0) {
        ++n;
        v >>= 1;
    }
    return n;
}

int Quantize(int i) {
    if (i <= -kS3) return -4;
    if (i <= -kS2) return -3;
    if (i <= -kS1) return -2;
    if (i <= -1) return -1;
    if (i == 0) return 0;
    if (i < kS1) return 1;
    if (i < kS2) return 2;
    if (i < kS3) return 3;
    return 4;
}
}  // namespace

PictureCoder::PictureCoder() {
    // Gives the cost of an error byte by its magnitude: +3 maps to 6 and -3 (byte 253) maps to 5,
    // both 3 bits long.
    for (int i = 0; i < 128; ++i) difBitWidth_[i] = BitLength(2 * i);
    for (int i = -128; i < 0; ++i) difBitWidth_[256 + i] = BitLength(-2 * i - 1);
    for (int i = -255; i < 256; ++i) {
        quantizer_[255 + i] = Quantize(i);
        quantizer9_[255 + i] = 9 * quantizer_[255 + i];
        quantizer81_[255 + i] = 81 * quantizer_[255 + i];
    }
}

void PictureCoder::Start(BitReader& bits) {
    int64_t width = bits.ReadGolombRice(12, false);
    int64_t planes = bits.ReadGolombRice(2, false);
    if (width <= 0 || planes <= 0 || width > kMaxWidth || planes > width) throw CorruptData("bad picture size");
    width_ = int(width);
    planes_ = int(planes);
    // A line holds width + planes bytes; the extra bytes stay zero and are what the look-ahead
    // neighbour reads past the last columns.
    last_.assign(size_t(width_ + planes_), 0);
    line_.clear();
    linePos_ = 0;
    // Each context starts with no uses, predictor 0 and average 4.
    for (auto& m : models_) m.assign(kNumContexts, Context{0, 0, 4, {0, 0, 0, 0}});
    a_ = b_ = c_ = d_ = x_ = 0;
}

int PictureCoder::Predict(int predictor) const {
    switch (predictor) {
        case 0:
            return a_;
        case 1:
            return b_;
        case 2:
            return (a_ + b_) >> 1;
        default:
            return (a_ + b_ - c_) & 0xFF;
    }
}

int PictureCoder::PixelX(BitReader& bits, Context& ctx) {
    ++ctx.used;
    int r = ctx.average / ctx.used;
    // The Golomb-Rice parameter is the bit length of the mean error: an average of 20 with used 5
    // after the increment gives 4, hence 3.
    int epsilon = int(bits.ReadGolombRice(BitLength(r), true));
    int pixel = (Predict(ctx.predictor) + epsilon) & 0xFF;

    int best = 0;
    for (int i = 0; i < 4; ++i) {
        ctx.errors[i] += difBitWidth_[(pixel - Predict(i)) & 0xFF];
        // Each predictor is charged the bit cost its guess would have had, and the cheapest wins,
        // with ties going to the lower number. All totals are halved once any of them passes 127.
        if (i == 0 || ctx.errors[i] < ctx.errors[best]) best = i;
    }
    if (ctx.errors[0] > 0x7F || ctx.errors[1] > 0x7F || ctx.errors[2] > 0x7F || ctx.errors[3] > 0x7F) {
        for (int& e : ctx.errors) e >>= 1;
    }
    ctx.predictor = best;
    ctx.average += std::abs(epsilon);
    // Halving both at 128 uses keeps average a mean over recent pixels.
    if (ctx.used == kN0) {
        ctx.used >>= 1;
        ctx.average >>= 1;
    }
    return pixel;
}

void PictureCoder::DecodeLine(BitReader& bits) {
    std::vector<uint8_t> data(size_t(width_ + planes_), 0);
    for (int plane = 0; plane < planes_; ++plane) {
        // Plane 0 has its own model, and all later planes share the second.
        int model = plane == 0 ? 0 : 1;
        int predictor = plane == 0 ? 0 : int(bits.Read(2));
        if (predictor == 3) throw CorruptData("unknown picture predictor");
        int prevPlane = plane == 0 ? int(last_.back()) : int(last_[plane - 1]);

        d_ = last_[plane];
        if (predictor == 1) {
            a_ = b_ = c_ = x_ = 128;
            d_ = (d_ - (prevPlane - 128)) & 0xFF;
        } else if (predictor == 2) {
            a_ = b_ = c_ = x_ = 128;
            d_ = (d_ - ((prevPlane * 11 >> 4) - 128)) & 0xFF;
        } else {
            a_ = b_ = c_ = x_ = 0;
        }

        // Columns of one plane step by planes_. After the shift, a_ is the byte above, c_ is
        // above-left, b_ is the pixel to the left, and d_ is the previous line's byte planes_
        // further on.
        for (int col = plane; col < width_; col += planes_) {
            c_ = a_;
            a_ = d_;
            b_ = x_;
            int above = last_[planes_ + col];
            int aboveLeft = last_[planes_ + col - 1];
            d_ = above;
            if (predictor == 1)
                d_ -= aboveLeft - 128;
            else if (predictor == 2)
                d_ -= (aboveLeft * 11 >> 4) - 128;
            d_ &= 0xFF;
            // Each quantized difference lies in -4..4, so the weighted sum spans -364..364 and its
            // absolute value picks one of 365 contexts.
            int context =
                std::abs(quantizer81_[255 + d_ - a_] + quantizer9_[255 + a_ - c_] + quantizer_[255 + c_ - b_]);
            x_ = PixelX(bits, models_[model][context]);

            int left = col > 0 ? data[col - 1] : data.back();
            // Predictors 1 and 2 code a later plane relative to the byte before it, which is the
            // previous plane's pixel, taken whole or scaled by 11/16.
            if (predictor == 1)
                data[col] = uint8_t((x_ + left - 128) & 0xFF);
            else if (predictor == 2)
                data[col] = uint8_t((x_ + (left * 11 >> 4) - 128) & 0xFF);
            else
                data[col] = uint8_t(x_);
        }
    }
    last_ = data;
    line_.assign(data.begin(), data.begin() + width_);
    linePos_ = 0;
}

size_t PictureCoder::Decode(BitReader& bits, uint8_t* out, size_t want, AceMode& next, bool& gotMode) {
    gotMode = false;
    size_t have = 0;
    while (have < want) {
        if (linePos_ < line_.size()) {
            size_t n = std::min(want - have, line_.size() - linePos_);
            std::copy_n(line_.data() + linePos_, n, out + have);
            have += n;
            linePos_ += n;
            continue;
        }
        // Modes therefore change only between whole lines.
        if (bits.Read(1) == 0) {
            next = AceMode::Read(bits);
            gotMode = true;
            break;
        }
        DecodeLine(bits);
    }
    return have;
}

}  // namespace plr::ace
