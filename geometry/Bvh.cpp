#include "Bvh.h"

#include <algorithm>

namespace brantel::geometry {
namespace {

// Leaves of up to this many primitives: fewer nodes (memory) against more
// primitive tests per leaf (a few nanoseconds each).
constexpr std::uint32_t kLeafSize = 8;

float Centre(const Bvh::Item& item, int axis) noexcept { return item.minimum[axis] + item.maximum[axis]; }

}  // namespace

Bvh::Bvh(std::vector<Item> items) {
    if (items.empty()) return;
    const auto count = static_cast<std::uint32_t>(items.size());
    // Splits at the median leave leaves of kLeafSize / 2 or more: at most this many nodes.
    nodes_.reserve(2 * (count / (kLeafSize / 2) + 1));
    nodes_.emplace_back();
    build(items, 0, 0, count);
    nodes_.shrink_to_fit();
    order_.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) order_[i] = items[i].primitive;
}

// Splits at the median of the box centres along their longest spread: not the
// best tree for rays, but a balanced one in O(n log n), which keeps the build
// of a million faces short and the depth within the traversal's stack.
void Bvh::build(std::vector<Item>& items, std::uint32_t node, std::uint32_t first, std::uint32_t count) {
    Bounds box, centres;
    for (std::uint32_t i = first; i < first + count; ++i) {
        box.add(items[i].minimum);
        box.add(items[i].maximum);
        centres.add((items[i].minimum + items[i].maximum) * 0.5f);
    }
    nodes_[node].minimum = box.minimum;
    nodes_[node].maximum = box.maximum;
    if (count <= kLeafSize) {
        nodes_[node].first = first;
        nodes_[node].count = count;
        return;
    }
    const Vec3f spread = centres.extent();
    const int axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : spread.y >= spread.z ? 1 : 2;
    const std::uint32_t half = count / 2;
    const auto begin = items.begin() + first;
    std::nth_element(begin, begin + half, begin + count,
                     [axis](const Item& a, const Item& b) { return Centre(a, axis) < Centre(b, axis); });
    const auto left = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
    nodes_.emplace_back();
    nodes_[node].first = left;
    nodes_[node].count = 0;
    build(items, left, first, half);
    build(items, left + 1, first + half, count - half);
}

std::size_t Bvh::memoryBytes() const noexcept {
    return nodes_.capacity() * sizeof(Node) + order_.capacity() * sizeof(std::uint32_t);
}

}  // namespace brantel::geometry
