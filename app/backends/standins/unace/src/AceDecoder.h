// Turns one entry's packed data into its bytes: stored, ACE 1.0 LZ77 and the ACE 2.0
// blocked method with its delta, exe, sound and picture modes. Keeps the state that
// solid archives carry from entry to entry.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "ByteSource.h"
#include "Lz77.h"
#include "PictureCoder.h"
#include "SoundCoder.h"

namespace plr::ace {

enum AceMethod { kStored = 0, kLz77 = 1, kBlocked = 2 };

class AceDecoder {
public:
    using Sink = std::function<void(const uint8_t*, size_t)>;

    static bool KnowsMethod(int method) { return method >= kStored && method <= kBlocked; }

    // Produces exactly `size` bytes through sink, or throws CorruptData.
    void Decode(ByteSource& packed, int method, uint64_t size, const Sink& sink);

private:
    void DecodeStored(ByteSource& packed, uint64_t size, const Sink& sink);
    void DecodeLz77(ByteSource& packed, uint64_t size, const Sink& sink);
    void DecodeBlocked(ByteSource& packed, uint64_t size, const Sink& sink);

    Lz77 lz_;
    SoundCoder sound_;
    PictureCoder picture_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(1 << 16);
};

}  // namespace plr::ace
