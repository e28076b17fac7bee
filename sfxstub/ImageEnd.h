// Where the data appended to the stub begins: the end of its own ELF image.
#pragma once
#include <cstdint>
#include <optional>

namespace dorvex {

// The larger of the end of the section header table and the end of the last segment, read from
// the ELF headers of the open file `fd`; nothing when the headers are not a sound ELF image.
std::optional<uint64_t> ElfImageEnd(int fd);

}  // namespace dorvex
