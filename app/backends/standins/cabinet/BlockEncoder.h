// Compression of a folder's data blocks (at most 32768 bytes each). An encoder lives as
// long as its folder: MSZIP and LZX carry history between blocks, and LZX holds a few
// blocks back so that one set of code trees serves them all.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "cabinet_api.h"

namespace plrcab {

struct EncodedBlock {
    std::vector<uint8_t> data;
    uint32_t uncompressedSize = 0;
};

class BlockEncoder {
public:
    virtual ~BlockEncoder() = default;
    // Takes one block; appends the blocks finished so far, in order. False when the codec failed.
    virtual bool Encode(const uint8_t* data, uint32_t length, std::vector<EncodedBlock>& ready) = 0;
    // End of the folder: appends the blocks still held back.
    virtual bool Finish(std::vector<EncodedBlock>& ready) {
        (void)ready;
        return true;
    }
};

// True for the compression values this library writes: none, MSZIP, LZX 15..21.
bool IsWritableCompression(TCOMP compression);

// Nullptr when the value is not writable.
std::unique_ptr<BlockEncoder> MakeBlockEncoder(TCOMP compression);

std::unique_ptr<BlockEncoder> MakeMszipEncoder();
std::unique_ptr<BlockEncoder> MakeLzxEncoder(int windowBits);

}  // namespace plrcab
