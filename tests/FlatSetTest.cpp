#include "base/FlatSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>

namespace brantel {
namespace {

// Against a node-based set, through many growths, with the value the table
// uses for an empty slot among the rest.
template <typename T>
void AgreesWithASet(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    FlatSet<T> flat;
    std::set<T> reference;
    for (int i = 0; i < 200000; ++i) {
        // Few distinct values at first, so that repeats are common; then any.
        const T value = i < 1000 ? static_cast<T>(random() % 50) : static_cast<T>(random());
        ASSERT_EQ(flat.insert(value), reference.insert(value).second) << value;
    }
    for (const T edge : {T{0}, T{1}, static_cast<T>(~T{0})}) {
        EXPECT_EQ(flat.insert(edge), reference.insert(edge).second) << edge;
        EXPECT_FALSE(flat.insert(edge)) << edge;
        EXPECT_TRUE(flat.contains(edge)) << edge;
    }
    EXPECT_EQ(flat.size(), reference.size());
    for (const T value : reference) ASSERT_TRUE(flat.contains(value)) << value;
    for (int i = 0; i < 10000; ++i) {
        const auto value = static_cast<T>(random());
        EXPECT_EQ(flat.contains(value), reference.count(value) == 1) << value;
    }
}

TEST(FlatSet, AgreesWithASetOfEitherWidth) {
    AgreesWithASet<std::uint32_t>(1);
    AgreesWithASet<std::uint64_t>(2);
}

TEST(FlatSet, EmptySetHoldsNothing) {
    const FlatSet<std::uint32_t> empty;
    EXPECT_FALSE(empty.contains(0));
    EXPECT_FALSE(empty.contains(7));
    EXPECT_EQ(empty.size(), 0u);
}

}  // namespace
}  // namespace brantel
