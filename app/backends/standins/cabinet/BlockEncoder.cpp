/*
 * Turns a TCOMP value into a block encoder. IsWritableCompression decides which values are
 * accepted. MakeBlockEncoder checks that first, then picks stored, MSZIP or LZX by the type bits.
 * The stored encoder hands each block back at once, byte for byte, and keeps the default Finish
 * because it holds nothing back.
 */
#include "BlockEncoder.h"

namespace plrcab {

namespace {

class StoredEncoder : public BlockEncoder {
public:
    bool Encode(const uint8_t* data, uint32_t length, std::vector<EncodedBlock>& ready) override {
        ready.push_back({std::vector<uint8_t>(data, data + length), length});
        return true;
    }
};

int LzxWindowBits(TCOMP compression) { return (compression & tcompMASK_LZX_WINDOW) >> tcompSHIFT_LZX_WINDOW; }

}  // namespace

bool IsWritableCompression(TCOMP compression) {
    switch (compression & tcompMASK_TYPE) {
        case tcompTYPE_NONE:
        case tcompTYPE_MSZIP:
            // None and MSZIP take no parameters, so any bit outside the type field rejects the
            // value.
            return (compression & ~tcompMASK_TYPE) == 0;
        case tcompTYPE_LZX: {
            int bits = LzxWindowBits(compression);
            // LZX must carry a window of 15 to 21 bits and no bits beyond the type and window
            // fields.
            return bits >= 15 && bits <= 21 && (compression & ~(tcompMASK_TYPE | tcompMASK_LZX_WINDOW)) == 0;
        }
        default:
            return false;
    }
}

std::unique_ptr<BlockEncoder> MakeBlockEncoder(TCOMP compression) {
    if (!IsWritableCompression(compression)) return nullptr;
    switch (compression & tcompMASK_TYPE) {
        case tcompTYPE_NONE:
            return std::make_unique<StoredEncoder>();
        case tcompTYPE_MSZIP:
            return MakeMszipEncoder();
        default:
            // Only LZX reaches this branch, since the check above rejected every other type.
            return MakeLzxEncoder(LzxWindowBits(compression));
    }
}

}  // namespace plrcab
