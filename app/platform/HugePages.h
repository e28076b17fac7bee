#pragma once
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace pellora {

inline constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

// Asks the kernel to back the 2 MiB-aligned part of a large block with huge pages. Filling a
// table a million rows long then takes a few dozen page faults instead of tens of thousands,
// which on a virtual machine is a large part of listing such an archive. Only advice: where the
// kernel does not do it, nothing changes.
inline void AdviseHugePages(const void* data, std::size_t bytes) {
    constexpr std::uintptr_t kHuge = kHugePageBytes;
    if (data == nullptr || bytes < kHuge) return;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (start + bytes) & ~(kHuge - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// For containers that grow to many megabytes: blocks of 4 MiB and more start on a huge-page
// boundary and are advised as huge pages as a whole; smaller ones come from the usual allocator.
template <class T>
struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

    static bool Large(std::size_t n) { return n * sizeof(T) >= 2 * kHugePageBytes; }
    static std::size_t Rounded(std::size_t n) {
        return (n * sizeof(T) + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    }

    T* allocate(std::size_t n) {
        if (!Large(n)) return std::allocator<T>().allocate(n);
        if (n > std::size_t(-1) / sizeof(T) / 2) throw std::bad_array_new_length();
        void* p = std::aligned_alloc(kHugePageBytes, Rounded(n));
        if (p == nullptr) throw std::bad_alloc();
        AdviseHugePages(p, Rounded(n));
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (!Large(n)) return std::allocator<T>().deallocate(p, n);
        std::free(p);
    }
    template <class U>
    bool operator==(const HugePageAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace pellora
