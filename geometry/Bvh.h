#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "geometry/GeometryMath.h"

namespace brantel::geometry {

// A bounding-volume hierarchy over boxes of primitives: nodes of 32 bytes,
// leaves of a few primitives, one index per primitive.
class Bvh {
public:
    struct Node {
        Vec3f minimum, maximum;
        std::uint32_t first = 0;  // leaf: first entry in order; inner: left child (right follows it)
        std::uint32_t count = 0;  // primitives of a leaf, 0 for an inner node
    };

    // A primitive's centre and its number, which is what leaves hand to `hit`.
    // The split needs only centres; the boxes come from `addBounds` after it,
    // so a million primitives take 16 bytes each while building, not 28.
    struct Item {
        Vec3f centre;
        std::uint32_t primitive = 0;
    };
    using AddBounds = std::function<void(std::uint32_t primitive, Bounds& into)>;

    Bvh() = default;
    Bvh(std::vector<Item> items, const AddBounds& addBounds);

    const std::vector<Node>& nodes() const noexcept { return nodes_; }
    const std::vector<std::uint32_t>& order() const noexcept { return order_; }
    std::size_t memoryBytes() const noexcept;

    // Visits the leaves the ray may meet nearer than the best distance so far,
    // near ones first. `hit(primitive, best)` returns the primitive's distance
    // if the ray meets it nearer than best. `grow(node)` widens a node's box
    // for a ray that counts near misses (vertex points); 0 otherwise.
    template <typename Hit, typename Grow>
    void traverse(const Ray& ray, float& best, Hit&& hit, Grow&& grow) const;

private:
    void split(std::vector<Item>& items, std::uint32_t node, std::uint32_t first, std::uint32_t count);
    void fitBounds(const AddBounds& addBounds);

    std::vector<Node> nodes_;
    std::vector<std::uint32_t> order_;
};

// Slab test against a node's box widened by `grow`, up to `limit`; the entry
// distance, or infinity for a miss.
inline float EnterDistance(const Ray& ray, const Vec3f& inverse, Vec3f minimum, Vec3f maximum, float grow,
                           float limit) noexcept {
    float near = 0, far = limit;
    for (int axis = 0; axis < 3; ++axis) {
        const float o = ray.origin[axis], inv = inverse[axis];
        float t1 = (minimum[axis] - grow - o) * inv;
        float t2 = (maximum[axis] + grow - o) * inv;
        if (t1 > t2) std::swap(t1, t2);
        // A NaN (0 * infinity for a ray in the slab's plane) leaves the bound as it is.
        near = t1 > near ? t1 : near;
        far = t2 < far ? t2 : far;
    }
    // Rounding of the slab distances must not lose a primitive that touches the box.
    return near <= far * 1.0000004f ? near : std::numeric_limits<float>::infinity();
}

// A node entered at the best distance so far can only tie, and ties keep the
// element found first.
inline bool Reached(float enter, float best) noexcept { return enter < best; }

template <typename Hit, typename Grow>
void Bvh::traverse(const Ray& ray, float& best, Hit&& hit, Grow&& grow) const {
    if (nodes_.empty()) return;
    const Vec3f inverse{1.0f / ray.direction.x, 1.0f / ray.direction.y, 1.0f / ray.direction.z};
    // Deep enough for any tree the build makes (it splits until leaves are small).
    std::uint32_t stack[128];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& node = nodes_[stack[--top]];
        if (!Reached(EnterDistance(ray, inverse, node.minimum, node.maximum, grow(node), best), best)) continue;
        if (node.count > 0) {
            for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
                if (const auto t = hit(order_[i], best); t && *t < best) best = *t;
            }
            continue;
        }
        const Node& left = nodes_[node.first];
        const Node& right = nodes_[node.first + 1];
        const float tl = EnterDistance(ray, inverse, left.minimum, left.maximum, grow(left), best);
        const float tr = EnterDistance(ray, inverse, right.minimum, right.maximum, grow(right), best);
        // The nearer child goes on top so that its hits prune the other.
        const std::uint32_t nearer = tl <= tr ? node.first : node.first + 1;
        const std::uint32_t farther = tl <= tr ? node.first + 1 : node.first;
        if (Reached(std::max(tl, tr), best) && top < 128) stack[top++] = farther;
        if (Reached(std::min(tl, tr), best) && top < 128) stack[top++] = nearer;
    }
}

}  // namespace brantel::geometry
