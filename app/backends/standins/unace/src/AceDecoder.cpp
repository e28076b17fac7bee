/*
 * Decodes one entry's packed bytes into a sink according to the entry's method. Stored data passes
 * straight through, while LZ77 and blocked data are read bit by bit. Blocked data switches among
 * LZ77, exe, delta, sound and picture modes whenever a coder reports a new mode, and each switch
 * takes effect only after the output before it has gone out. Stored, sound and picture output is
 * added to the shared Lz77 dictionary explicitly, so later LZ77 data, including a later entry in a
 * solid archive, can copy from it.
 */
#include "AceDecoder.h"

#include <algorithm>

#include "AceError.h"
#include "BitReader.h"

namespace plr::ace {
namespace {

// The exe mode stores call and jump targets as absolute positions; this undoes it on
// the stream of output bytes. An opcode whose operand is not complete yet is held back.
class ExeFilter {
public:
    // data holds held-back bytes followed by new bytes; returns how many may go out.
    size_t Apply(std::vector<uint8_t>& data, uint64_t position, bool active, int exeMode, bool moreFollows) {
        size_t len = data.size();
        if (!active) return len;
        size_t i = 0;
        while (i < len) {
            // Fewer than four bytes follow position i, so an operand could be cut off; for
            // example, with len 10, i = 6 gives 6 + 4 ≥ 10.
            if (i + 4 >= len) {
                // An opcode found here is held back, together with everything after it, until more
                // data arrives; at the end of the entry it passes through unchanged.
                if (moreFollows && (data[i] == 0xE8 || data[i] == 0xE9)) return i;
                ++i;
                continue;
            }
            if (data[i] == 0xE8 && exeMode != 0) {
                uint32_t v = uint32_t(data[i + 1]) | uint32_t(data[i + 2]) << 8 | uint32_t(data[i + 3]) << 16 |
                             uint32_t(data[i + 4]) << 24;
                // position + i is the opcode's offset in the output, so the stored absolute target
                // becomes relative: 0x200 at offset 103 gives 0x199.
                v -= uint32_t(position + i);
                for (int k = 0; k < 4; ++k) data[i + 1 + k] = uint8_t(v >> (8 * k));
                i += 5;
            } else if (data[i] == 0xE8 || data[i] == 0xE9) {
                // Otherwise only a 16-bit operand is converted, wrapping modulo 65536; E9 always
                // takes this path.
                uint16_t v = uint16_t(data[i + 1] | data[i + 2] << 8);
                v = uint16_t(v - uint16_t(position + i));
                data[i + 1] = uint8_t(v);
                data[i + 2] = uint8_t(v >> 8);
                i += 3;
            } else {
                ++i;
            }
        }
        return len;
    }
};

}  // namespace

void AceDecoder::Decode(ByteSource& packed, int method, uint64_t size, const Sink& sink) {
    switch (method) {
        case kStored:
            return DecodeStored(packed, size, sink);
        case kLz77:
            return DecodeLz77(packed, size, sink);
        case kBlocked:
            return DecodeBlocked(packed, size, sink);
        default:
            throw CorruptData("unknown method");
    }
}

void AceDecoder::DecodeStored(ByteSource& packed, uint64_t size, const Sink& sink) {
    uint64_t done = 0;
    while (done < size) {
        // Works in chunks of at most the buffer size.
        size_t want = size_t(std::min<uint64_t>(buffer_.size(), size - done));
        size_t got = packed.Read(buffer_.data(), want);
        if (got == 0) throw CorruptData("stored data ends too early");
        // Stored bytes still enter the dictionary, so later LZ77 data in a solid archive can copy
        // from them.
        lz_.AddToDictionary(buffer_.data(), got);
        sink(buffer_.data(), got);
        done += got;
    }
}

void AceDecoder::DecodeLz77(ByteSource& packed, uint64_t size, const Sink& sink) {
    BitReader bits(packed);
    lz_.StartEntry();
    uint64_t done = 0;
    while (done < size) {
        AceMode next;
        bool gotMode = false;
        size_t want = size_t(std::min<uint64_t>(buffer_.size(), size - done));
        size_t n = lz_.Decode(bits, buffer_.data(), want, next, gotMode);
        // Mode switches belong only to the blocked method, so a switch here means the data is
        // damaged.
        if (gotMode) throw CorruptData("mode switch in ACE 1.0 data");
        sink(buffer_.data(), n);
        done += n;
    }
}

void AceDecoder::DecodeBlocked(ByteSource& packed, uint64_t size, const Sink& sink) {
    BitReader bits(packed);
    lz_.StartEntry();
    AceMode mode;
    AceMode next;
    bool haveNext = false;
    uint8_t lastDelta = 0;
    ExeFilter exe;
    std::vector<uint8_t> pending;  // exe bytes held back, then the chunk being filtered
    std::vector<uint8_t> delta;
    uint64_t done = 0;

    auto emit = [&](const uint8_t* p, size_t n) {
        sink(p, n);
        done += n;
    };

    while (done < size) {
        // A mode reported by the previous decode is applied only now, after the bytes produced
        // before it have gone out.
        if (haveNext) {
            if (next.mode != mode.mode) {
                // The sound and picture coders are restarted only when the mode actually changes;
                // a repeat of the same mode keeps their state, although sound_.StartBlock still
                // runs.
                if (next.mode >= AceMode::Sound8 && next.mode <= AceMode::Sound32b)
                    sound_.Start(next.mode);
                else if (next.mode == AceMode::Picture)
                    picture_.Start(bits);
            }
            if (next.mode != AceMode::Exe && !pending.empty()) {
                // Held-back exe bytes are plain data when exe mode ends.
                std::vector<uint8_t> held;
                held.swap(pending);
                emit(held.data(), held.size());
                if (done > size) throw CorruptData("too much data");
            }
            sound_.StartBlock();
            mode = next;
            haveNext = false;
            if (done >= size) break;
        }
        const uint64_t left = size - done;
        size_t produced = 0;
        switch (mode.mode) {
            case AceMode::Lz77:
            case AceMode::Exe: {
                // Subtracting pending keeps the held-back bytes plus the new ones within what the
                // entry still needs.
                size_t want = size_t(std::min<uint64_t>(buffer_.size(), left - pending.size()));
                produced = lz_.Decode(bits, buffer_.data(), want, next, haveNext);
                // Plain LZ77 with nothing held back goes straight out. Otherwise the bytes pass
                // through the filter, which is inactive in LZ77 mode and so releases everything.
                if (mode.mode == AceMode::Lz77 && pending.empty()) {
                    emit(buffer_.data(), produced);
                } else {
                    pending.insert(pending.end(), buffer_.data(), buffer_.data() + produced);
                    // more tells the filter whether an opcode at the very end may still receive
                    // its operand; at the entry's last byte nothing is held back.
                    bool more = done + pending.size() < size;
                    size_t out = exe.Apply(pending, done, mode.mode == AceMode::Exe, mode.exeMode, more);
                    std::vector<uint8_t> ready(pending.begin(), pending.begin() + out);
                    pending.erase(pending.begin(), pending.begin() + out);
                    emit(ready.data(), ready.size());
                }
                break;
            }
            case AceMode::Delta: {
                // deltaLen must be a positive multiple of deltaDist that fits in what is left;
                // dist 2 with len 6 is valid, but len 5 is not.
                if (mode.deltaDist == 0 || mode.deltaLen == 0 || mode.deltaLen % mode.deltaDist != 0 ||
                    uint64_t(mode.deltaLen) > left)
                    throw CorruptData("bad delta block");
                delta.resize(size_t(mode.deltaLen));
                size_t have = 0;
                while (have < delta.size()) {
                    AceMode m;
                    bool got = false;
                    size_t n = lz_.Decode(bits, delta.data() + have, delta.size() - have, m, got);
                    if (got) {
                        if (haveNext) throw CorruptData("two mode switches in one delta block");
                        next = m;
                        haveNext = true;
                        if (have + n == 0) break;  // a switch instead of another delta block
                    } else if (n == 0) {
                        throw CorruptData("empty delta data");
                    }
                    have += n;
                }
                // If a switch arrives before any delta byte, produced stays 0 but haveNext is set,
                // so the no-progress check passes and the loop changes mode.
                if (have == 0) break;
                // This is a running sum, and lastDelta persists across blocks, so each block
                // continues from the previous block's final byte.
                for (uint8_t& b : delta) {
                    b = uint8_t(b + lastDelta);
                    lastDelta = b;
                }
                // The block holds deltaDist planes one after the other; interleave them.
                const size_t planeSize = delta.size() / size_t(mode.deltaDist);
                std::vector<uint8_t> out;
                out.reserve(delta.size());
                // With dist 2 and len 6, the bytes a0 a1 a2 b0 b1 b2 come out as a0 b0 a1 b1 a2
                // b2.
                for (size_t pos = 0; pos < planeSize; ++pos)
                    for (size_t plane = 0; plane < delta.size(); plane += planeSize) out.push_back(delta[plane + pos]);
                produced = out.size();
                emit(out.data(), out.size());
                break;
            }
            case AceMode::Sound8:
            case AceMode::Sound16:
            case AceMode::Sound32a:
            case AceMode::Sound32b: {
                size_t want = size_t(std::min<uint64_t>(buffer_.size(), left));
                produced = sound_.Decode(bits, buffer_.data(), want, next, haveNext);
                // Sound output bypasses the LZ77 decoder, so it is added to the dictionary here.
                lz_.AddToDictionary(buffer_.data(), produced);
                emit(buffer_.data(), produced);
                break;
            }
            case AceMode::Picture: {
                size_t want = size_t(std::min<uint64_t>(buffer_.size(), left));
                produced = picture_.Decode(bits, buffer_.data(), want, next, haveNext);
                lz_.AddToDictionary(buffer_.data(), produced);
                emit(buffer_.data(), produced);
                break;
            }
            default:
                throw CorruptData("unknown mode");
        }
        // Stops an endless loop on data that yields neither bytes nor a mode switch.
        if (produced == 0 && !haveNext) throw CorruptData("no progress");
    }
    // Any bytes still held back by the exe filter go out unchanged.
    if (!pending.empty()) emit(pending.data(), pending.size());
    // The output must match the entry's size exactly; both overrun and shortfall fail.
    if (done != size) throw CorruptData("size mismatch");
}

}  // namespace plr::ace
