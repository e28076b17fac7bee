/*
 * Decodes ACE LZ77 into a ring of 2^22 bytes that lives across calls and entries; ringPos_ only
 * grows and is masked at each access. Decode writes literals and copies into the ring, reading a
 * new pair of tables and a 15-bit symbol count whenever a block runs out. A copy longer than the
 * request is carried into the next call, and decoding stops once the next mode is read at the
 * switch code. AddToDictionary appends other modes' output the same way, so later copies can reach
 * it.
 */
#include "Lz77.h"

#include <algorithm>
#include <cstring>

namespace plr::ace {
namespace {
constexpr int kMaxCodeWidth = 11;
constexpr int kMaxDicBits = 22;
constexpr int kNumMainCodes = 260 + kMaxDicBits + 2;
constexpr int kNumLengthCodes = 255;
constexpr uint32_t kMaxDistAtLen2 = 255;
constexpr uint32_t kMaxDistAtLen3 = 8191;
}  // namespace

// Delta mode carries an 8-bit distance and a 17-bit length, exe mode an 8-bit submode; other modes
// carry nothing.
AceMode AceMode::Read(BitReader& bits) {
    AceMode m;
    m.mode = int(bits.Read(8));
    if (m.mode == Delta) {
        m.deltaDist = int(bits.Read(8));
        m.deltaLen = int(bits.Read(17));
    } else if (m.mode == Exe) {
        m.exeMode = int(bits.Read(8));
    }
    return m;
}

Lz77::Lz77() : ring_(size_t(1) << kRingBits, 0) {}

// The ring and ringPos_ stay, so a solid entry's copies can reach the previous entry's bytes; new
// tables are read at the next symbol.
void Lz77::StartEntry() {
    blockLeft_ = 0;
    std::fill(std::begin(history_), std::end(history_), 0);
    copyLeft_ = 0;
    copyDist_ = 0;
}

size_t Lz77::Decode(BitReader& bits, uint8_t* out, size_t want, AceMode& next, bool& gotMode) {
    gotMode = false;
    uint8_t* ring = ring_.data();
    const uint32_t start = ringPos_;
    uint32_t pos = ringPos_;
    // Each step moves pos by at most end - pos, so pos lands exactly on end and the != test holds
    // across 32-bit wraparound, which the 2^22 mask follows too.
    const uint32_t end = start + uint32_t(want);
    // Output goes into the dictionary only; it is copied out in one go at the end.
    while (pos != end) {
        if (copyLeft_ > 0) {
            uint32_t n = std::min(copyLeft_, end - pos);
            uint32_t src = pos - copyDist_;
            const uint32_t from = src & kRingMask, to = pos & kRingMask;
            // Copying byte by byte handles overlap: with copyDist_ 1, a length of 5 repeats the
            // last byte five times.
            if (copyDist_ >= n && from + n <= kRingMask && to + n <= kRingMask) {
                std::memcpy(ring + to, ring + from, n);  // no overlap, no wrap
            } else {
                for (uint32_t i = 0; i < n; ++i) ring[(pos + i) & kRingMask] = ring[(src + i) & kRingMask];
            }
            pos += n;
            copyLeft_ -= n;
            continue;
        }
        while (blockLeft_ == 0) {
            // A block is its two tables and a symbol count; an empty block just brings new tables.
            mainTable_.Read(bits, kMaxCodeWidth, kNumMainCodes);
            lengthTable_.Read(bits, kMaxCodeWidth, kNumLengthCodes);
            blockLeft_ = bits.Read(15);
        }
        --blockLeft_;
        const int code = mainTable_.Decode(bits);
        if (code < 256) {
            ring[pos++ & kRingMask] = uint8_t(code);
            continue;
        }
        if (code == kTypeCode) {
            // The next mode's data follows directly; the rest of this block's symbols
            // are read when LZ77 resumes.
            next = AceMode::Read(bits);
            gotMode = true;
            break;
        }
        uint32_t dist;
        uint32_t length;
        if (code > 259) {
            dist = bits.ReadKnownWidth(code - 260);
            length = uint32_t(lengthTable_.Decode(bits));
            history_[0] = history_[1];
            history_[1] = history_[2];
            history_[2] = history_[3];
            history_[3] = dist;
            // Longer distances imply a longer minimum length. Distance 300 is above 255 but not
            // above 8191, so 3 is added to the length symbol.
            length += dist <= kMaxDistAtLen2 ? 2 : dist <= kMaxDistAtLen3 ? 3 : 4;
        } else {
            // 256..259: one of the last four distances, which becomes the newest again.
            const int offset = code & 0xFF;
            length = uint32_t(lengthTable_.Decode(bits)) + (offset > 1 ? 3 : 2);
            // Offset 0 takes the newest distance. History a,b,c,d and code 258 give distance b and
            // leave the history as a,c,d,b.
            const int index = 3 - offset;
            dist = history_[index];
            for (int i = index; i < 3; ++i) history_[i] = history_[i + 1];
            history_[3] = dist;
        }
        // Stored distances are one less than the step back.
        copyDist_ = dist + 1;
        copyLeft_ = length;
    }
    ringPos_ = pos;
    const size_t have = pos - start;
    const uint32_t first = start & kRingMask;
    // The bytes of this call may wrap past the ring's end, so they are copied out in two pieces.
    const size_t part = std::min<size_t>(have, ring_.size() - first);
    std::memcpy(out, ring + first, part);
    std::memcpy(out + part, ring, have - part);
    return have;
}

void Lz77::AddToDictionary(const uint8_t* data, size_t n) {
    uint8_t* ring = ring_.data();
    for (size_t i = 0; i < n; ++i) ring[(ringPos_ + i) & kRingMask] = data[i];
    ringPos_ += uint32_t(n);
}

}  // namespace plr::ace
