// ACE 2.0 picture mode: lines of interleaved colour planes, each pixel predicted from
// its neighbours with a per-context choice of predictor and Golomb-Rice coded errors.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Lz77.h"

namespace plr::ace {

class PictureCoder {
public:
    PictureCoder();
    void Start(BitReader& bits);
    size_t Decode(BitReader& bits, uint8_t* out, size_t want, AceMode& next, bool& gotMode);

private:
    struct Context {
        int used;
        int predictor;
        int average;
        int errors[4];
    };
    static constexpr int kNumContexts = 365;

    void DecodeLine(BitReader& bits);
    int Predict(int predictor) const;
    int PixelX(BitReader& bits, Context& ctx);

    int difBitWidth_[256];
    int quantizer_[511];
    int quantizer9_[511];
    int quantizer81_[511];

    int width_ = 0;
    int planes_ = 0;
    std::vector<uint8_t> last_;
    std::vector<uint8_t> line_;
    size_t linePos_ = 0;  // bytes of line_ not yet handed out start here
    std::vector<Context> models_[2];
    int a_ = 0, b_ = 0, c_ = 0, d_ = 0, x_ = 0;
};

}  // namespace plr::ace
