#pragma once
// The standard filters of the 2.9 to 4 format. The format ships each filter as a program for its
// virtual machine; every archiver writes the same few programs, so they are recognised by their
// length and CRC and run as native code. Any other program is refused.

#include <cstddef>
#include <cstdint>

namespace plr_unrar {

enum class Rar3FilterKind { None, E8, E8E9, Itanium, Delta, Rgb, Audio, Arm };  // Arm: format 5 only

// The kind of a filter program, or None when it is not one of the standard ones.
Rar3FilterKind IdentifyRar3Filter(const std::uint8_t* code, std::size_t size);

// The filter memory: the block at offset 0; filters that do not work in place write their
// output right after the block.
constexpr std::size_t kRar3FilterMemory = 0x40000;

// Runs `kind` over `mem` (kRar3FilterMemory + 4 bytes) with the registers the archive gave.
// `dataSize` is the block length (register 4); returns the offset of the result in `mem`, or
// false when the parameters do not fit.
bool RunRar3Filter(Rar3FilterKind kind, std::uint8_t* mem, std::uint32_t dataSize, const std::uint32_t r[7],
                   std::uint32_t fileOffset, std::size_t& resultOffset);

// The x86 call filter in place: relative call (and with `e9` jump) targets made absolute again.
// `modulo`: offsets wrap at 16 MiB, as format 5 counts them.
void RarE8Filter(std::uint8_t* data, std::uint32_t size, std::uint32_t fileOffset, bool e9, bool modulo);

}  // namespace plr_unrar
