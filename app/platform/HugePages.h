#pragma once
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace pellora {

// Asks the kernel to back the 2 MiB-aligned part of a large block with huge pages. Filling a
// table a million rows long then takes a few dozen page faults instead of tens of thousands,
// which on a virtual machine is a large part of listing such an archive. Only advice: where the
// kernel does not do it, nothing changes.
inline void AdviseHugePages(const void* data, std::size_t bytes) {
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    if (data == nullptr || bytes < kHuge) return;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (start + bytes) & ~(kHuge - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace pellora
