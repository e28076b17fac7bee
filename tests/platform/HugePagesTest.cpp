#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/HugePages.h"

using namespace pellora;

// A table that grows through the small and the large blocks keeps every value, and its large
// blocks start on a huge-page boundary (allocation and release must agree on which kind a block is).
TEST(HugePageAllocator, GrowingTableKeepsItsValuesAndLargeBlocksAreAligned) {
    std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>> table;
    bool sawLarge = false;
    for (std::uint32_t i = 0; i < 3'000'000; ++i) {
        const std::size_t capacity = table.capacity();
        table.push_back(i * 2654435761u);
        if (table.capacity() != capacity && table.capacity() * sizeof(std::uint32_t) >= 2 * kHugePageBytes) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.data()) % kHugePageBytes, 0u);
            sawLarge = true;
        }
    }
    EXPECT_TRUE(sawLarge);
    for (std::uint32_t i = 0; i < table.size(); i += 9973) ASSERT_EQ(table[i], i * 2654435761u);
    table.clear();
    table.shrink_to_fit();
    table.reserve(10);
    EXPECT_GE(table.capacity(), 10u);
}

TEST(HugePageAllocator, AdviceOnSmallOrOddBlocksIsHarmless) {
    std::vector<char> small(100, 'x');
    AdviseHugePages(small.data(), small.size());
    AdviseHugePages(nullptr, 1 << 30);
    std::vector<char> odd((5 << 20) + 17, 'y');
    AdviseHugePages(odd.data() + 3, odd.size() - 3);
    EXPECT_EQ(small[99], 'x');
    EXPECT_EQ(odd[odd.size() - 1], 'y');
}
