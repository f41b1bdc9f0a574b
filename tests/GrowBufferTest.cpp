#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

// Resident pages of [begin, begin + bytes), the range page-aligned at begin.
std::size_t ResidentPages(const char* begin, std::size_t bytes) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> flags((bytes + page - 1) / page);
    if (::mincore(const_cast<char*>(begin), bytes, flags.data()) != 0) return SIZE_MAX;
    std::size_t resident = 0;
    for (unsigned char flag : flags) resident += flag & 1u;
    return resident;
}

// What a thread warming pages ahead leaves behind must go, with either page
// size, and nothing the buffer holds may go with it.
class GrowBufferRelease : public testing::TestWithParam<GrowPages> {};

TEST_P(GrowBufferRelease, GivesBackCommittedPagesPastTheEndOnly) {
    GrowBuffer<char> buffer(GetParam());
    constexpr std::size_t kFilled = 3'000'001;  // mapped, and ending inside a page
    buffer.resize(kFilled);
    for (std::size_t i = 0; i < kFilled; ++i) buffer[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(buffer.mapped());
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t usedEnd = (kFilled + page - 1) / page * page;
    const std::size_t spare = buffer.capacity() - usedEnd;
    ASSERT_GE(spare, 4 * page);
    // Commit pages past the end, as the warming thread does.
    for (std::size_t at = usedEnd; at < usedEnd + 4 * page; at += page) buffer.data()[at] = 1;
    ASSERT_GE(ResidentPages(buffer.data() + usedEnd, spare), 4u);

    buffer.releaseUnusedPages();

    EXPECT_EQ(ResidentPages(buffer.data() + usedEnd, spare), 0u);
    EXPECT_EQ(ResidentPages(buffer.data(), usedEnd), usedEnd / page);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < kFilled; ++i) wrong += buffer[i] != static_cast<char>(i * 7);
    EXPECT_EQ(wrong, 0u);
    buffer.append("after", 5);  // the released pages come back on demand
    EXPECT_EQ(buffer[kFilled + 4], 'r');
}

INSTANTIATE_TEST_SUITE_P(PageSizes, GrowBufferRelease, testing::Values(GrowPages::Huge, GrowPages::Small));

TEST(GrowBufferGrowth, ReleasingPagesLeavesAHeapBufferAlone) {
    GrowBuffer<char> buffer;
    buffer.append("kept", 4);
    ASSERT_FALSE(buffer.mapped());
    buffer.releaseUnusedPages();
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), "kept");
}

}  // namespace
}  // namespace brantel
