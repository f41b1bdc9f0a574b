#include "geometry/Bvh.h"

#include <algorithm>

namespace brantel::geometry {
namespace {

// Leaves of up to this many primitives: fewer nodes (memory) against more
// primitive tests per leaf (a few nanoseconds each).
constexpr std::uint32_t kLeafSize = 8;

float Centre(const Bvh::Item& item, int axis) noexcept { return item.centre[axis]; }

}  // namespace

Bvh::Bvh(std::vector<Item> items, const AddBounds& addBounds) {
    if (items.empty()) return;
    const auto count = static_cast<std::uint32_t>(items.size());
    // Leaves mostly hold kLeafSize / 2 to kLeafSize: about this many nodes.
    nodes_.reserve(count / 3 + 1);
    nodes_.emplace_back();
    split(items, 0, 0, count);
    nodes_.shrink_to_fit();
    order_.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) order_[i] = items[i].primitive;
    items = {};
    fitBounds(addBounds);
}

// Children always come after their parent: from the back, every inner node
// meets children whose boxes are done.
void Bvh::fitBounds(const AddBounds& addBounds) {
    for (std::size_t i = nodes_.size(); i-- > 0;) {
        Node& node = nodes_[i];
        Bounds box;
        if (node.count > 0) {
            for (std::uint32_t k = node.first; k < node.first + node.count; ++k) addBounds(order_[k], box);
        } else {
            for (const Node* child : {&nodes_[node.first], &nodes_[node.first + 1]}) {
                box.add(child->minimum);
                box.add(child->maximum);
            }
        }
        node.minimum = box.minimum;
        node.maximum = box.maximum;
    }
}

// Splits along the longest spread of the box centres: not the best tree for
// rays, but built in O(n log n) with one pass per level, and no side ever
// holds more than three quarters, which bounds the depth (log base 4/3 of
// n / 8: 42 for a billion primitives, within the traversal's stack).
void Bvh::split(std::vector<Item>& items, std::uint32_t node, std::uint32_t first, std::uint32_t count) {
    if (count <= kLeafSize) {
        nodes_[node].first = first;
        nodes_[node].count = count;
        return;
    }
    Bounds centres;
    for (std::uint32_t i = first; i < first + count; ++i) centres.add(items[i].centre);
    const Vec3f spread = centres.extent();
    const int axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : spread.y >= spread.z ? 1 : 2;
    // Halves the centres' spread in one pass; where that leaves a side too
    // small (clustered centres), the median keeps the tree balanced.
    const auto begin = items.begin() + first;
    const float middle = centres.minimum[axis] + (centres.maximum[axis] - centres.minimum[axis]) / 2;
    std::uint32_t half = static_cast<std::uint32_t>(
        std::partition(begin, begin + count, [axis, middle](const Item& item) { return Centre(item, axis) < middle; }) -
        begin);
    if (half < count / 4 || half > count - count / 4) {
        half = count / 2;
        std::nth_element(begin, begin + half, begin + count,
                         [axis](const Item& a, const Item& b) { return Centre(a, axis) < Centre(b, axis); });
    }
    const auto left = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
    nodes_.emplace_back();
    nodes_[node].first = left;
    nodes_[node].count = 0;
    split(items, left, first, half);
    split(items, left + 1, first + half, count - half);
}

std::size_t Bvh::memoryBytes() const noexcept {
    return nodes_.capacity() * sizeof(Node) + order_.capacity() * sizeof(std::uint32_t);
}

}  // namespace brantel::geometry
