#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "base/GrowBuffer.h"

namespace brantel {
namespace {

// Grows through the heap, into a mapped range and through several moves of
// that range; every value must survive each step.
TEST(GrowBufferGrowth, KeepsEveryValueFromHeapToMappedRanges) {
    GrowBuffer<std::uint64_t> buffer;
    constexpr std::uint64_t kCount = 12'000'000;  // 96 MB: several range moves
    for (std::uint64_t i = 0; i < kCount; ++i) buffer.push_back(i * 2654435761u);
    ASSERT_EQ(buffer.size(), kCount);
    std::uint64_t wrong = 0;
    for (std::uint64_t i = 0; i < kCount; ++i) wrong += buffer[i] != i * 2654435761u;
    EXPECT_EQ(wrong, 0u);
}

TEST(GrowBufferGrowth, AppendResizeAndShrinkKeepThePrefix) {
    GrowBuffer<char> buffer;
    std::string chunk(100'000, 'x');
    for (int i = 0; i < 50; ++i) {
        chunk[0] = static_cast<char>('a' + i % 26);
        buffer.append(chunk.data(), chunk.size());
    }
    EXPECT_EQ(buffer.size(), 5'000'000u);
    EXPECT_EQ(buffer[4'900'000], 'a' + 49 % 26);
    buffer.shrinkTo(10);  // back to the heap
    EXPECT_EQ(buffer.size(), 10u);
    EXPECT_EQ(buffer[0], 'a');
    buffer.resize(3'000'000);  // and out again
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(buffer[9], 'x');
}

TEST(GrowBufferGrowth, MovesCarryTheContents) {
    GrowBuffer<int> a;
    for (int i = 0; i < 1'000'000; ++i) a.push_back(i);
    GrowBuffer<int> b(std::move(a));
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(b[999'999], 999'999);
    GrowBuffer<int> c;
    c.push_back(7);
    c = std::move(b);
    EXPECT_EQ(c.size(), 1'000'000u);
    EXPECT_EQ(c[123'456], 123'456);
}

}  // namespace
}  // namespace brantel
