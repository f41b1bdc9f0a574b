/*
 * Answers which element a ray meets by pairing four bounding hierarchies with exact ray tests. The
 * builders keep the drawable elements under their own section numbers, so a hit leads straight
 * back to the record. pick runs points, spheres and faces against one shared best distance and
 * turns to boxes when those three gave nothing. Distances of different kinds are compared with
 * each other, so every test must measure from the ray's origin in the same unit.
 */
#include "geometry/Picker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "geometry/DrawStats.h"

namespace brantel::geometry {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

Vec3f Centre(Vec3f a, Vec3f b) noexcept { return a + (b - a) * 0.5f; }

Bvh FaceHierarchy(const RecordGeometry& geometry) {
    const auto& v = geometry.vertices;
    std::vector<Bvh::Item> items;
    items.reserve(geometry.faces.size());
    for (std::size_t i = 0; i < geometry.faces.size(); ++i) {
        const Face& f = geometry.faces[i];
        // This test must precede the lookups in v, since a face's vertex numbers are unchecked as
        // read.
        if (!FaceDrawable(f, v)) continue;
        items.push_back({(v[f.a] + v[f.b] + v[f.c]) * (1.0f / 3), static_cast<std::uint32_t>(i)});
    }
    return Bvh(std::move(items), [&](std::uint32_t i, Bounds& into) {
        const Face& f = geometry.faces[i];
        into.add(v[f.a]);
        into.add(v[f.b]);
        into.add(v[f.c]);
    });
}

Bvh SphereHierarchy(const RecordGeometry& geometry) {
    std::vector<Bvh::Item> items;
    for (std::size_t i = 0; i < geometry.spheres.size(); ++i) {
        if (SphereDrawable(geometry.spheres[i])) items.push_back({geometry.spheres[i].center, static_cast<std::uint32_t>(i)});
    }
    return Bvh(std::move(items), [&](std::uint32_t i, Bounds& into) {
        const Sphere& s = geometry.spheres[i];
        // A stored radius may be negative; its magnitude counts, as in pick. Centre (1, 2, 3) with
        // radius -2 gives the corners (-1, 0, 1) and (3, 4, 5).
        const float r = std::fabs(s.radius);
        into.add(s.center - Vec3f{r, r, r});
        into.add(s.center + Vec3f{r, r, r});
    });
}

Bvh BoxHierarchy(const RecordGeometry& geometry) {
    std::vector<Bvh::Item> items;
    for (std::size_t i = 0; i < geometry.boxes.size(); ++i) {
        const Box& b = geometry.boxes[i];
        if (BoxDrawable(b)) items.push_back({Centre(b.minimum, b.maximum), static_cast<std::uint32_t>(i)});
    }
    // Both corners go in as plain points, so a minimum stored above its maximum needs no swap.
    return Bvh(std::move(items), [&](std::uint32_t i, Bounds& into) {
        into.add(geometry.boxes[i].minimum);
        into.add(geometry.boxes[i].maximum);
    });
}

Bvh PointHierarchy(const RecordGeometry& geometry) {
    const std::vector<bool> used = VerticesUsedByFaces(geometry);
    std::vector<Bvh::Item> items;
    for (std::size_t i = 0; i < geometry.vertices.size(); ++i) {
        const Vec3f v = geometry.vertices[i];
        if (!used[i] && IsFinite(v)) items.push_back({v, static_cast<std::uint32_t>(i)});
    }
    return Bvh(std::move(items), [&](std::uint32_t i, Bounds& into) { into.add(geometry.vertices[i]); });
}

// Distance along the ray of the closest approach to `point`, if within tolerance.
std::optional<float> NearPoint(const Ray& ray, Vec3f point, PickTolerance tolerance) noexcept {
    // The projection is a distance only for a direction of unit length. From the origin along z,
    // the point (3, 4, 10) gives t = 10 and a miss of 5.
    const float t = Dot(point - ray.origin, ray.direction);
    if (!(t >= 0)) return std::nullopt;
    const float miss = Length(point - ray.at(t));
    return miss <= tolerance.at(t) ? std::optional<float>(t) : std::nullopt;
}

// A hit on a solid element lies inside its bounds, so nodes need no margin; points, hit from
// beside, do.
constexpr auto kNoGrowth = [](const Bvh::Node&) noexcept { return 0.0f; };

}  // namespace

std::optional<float> IntersectTriangle(const Ray& ray, Vec3f a, Vec3f b, Vec3f c) noexcept {
    // Moller-Trumbore, both sides facing.
    const Vec3f e1 = b - a, e2 = c - a;
    const Vec3f p = Cross(ray.direction, e2);
    const float det = Dot(e1, p);
    // Zero means the ray runs parallel to the plane or the triangle has no area. The sign is not
    // tested, which makes both sides hittable.
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
    const float inverse = 1 / det;
    const Vec3f s = ray.origin - a;
    const float u = Dot(s, p) * inverse;
    // Written as a negated range so that a NaN, which fails every comparison, counts as a miss.
    if (!(u >= 0 && u <= 1)) return std::nullopt;
    const Vec3f q = Cross(s, e1);
    const float v = Dot(ray.direction, q) * inverse;
    if (!(v >= 0 && u + v <= 1)) return std::nullopt;
    const float t = Dot(e2, q) * inverse;
    return t >= 0 ? std::optional<float>(t) : std::nullopt;
}

std::optional<float> IntersectSphere(const Ray& ray, Vec3f center, float radius) noexcept {
    const Vec3f toCentre = center - ray.origin;
    const float along = Dot(toCentre, ray.direction);
    const Vec3f closest = toCentre - ray.direction * along;
    const float r2 = radius * radius;
    // Half the chord, squared; needs a unit direction. With the centre at (0, 3, 10), radius 5 and
    // a ray from the origin along z, h2 = 25 - 9 = 16, so the hits are at 6 and 14 and 6 is
    // returned.
    const float h2 = r2 - Dot(closest, closest);
    if (!(h2 >= 0)) return std::nullopt;
    const float h = std::sqrt(h2);
    if (along - h >= 0) return along - h;
    if (along + h >= 0) return along + h;
    return std::nullopt;
}

std::optional<float> IntersectBox(const Ray& ray, Vec3f corner1, Vec3f corner2) noexcept {
    const Vec3f lo = Min(corner1, corner2), hi = Max(corner1, corner2);
    float enter = -kInfinity, exit = kInfinity;
    for (int axis = 0; axis < 3; ++axis) {
        const float o = ray.origin[axis], d = ray.direction[axis];
        // A ray parallel to this pair of planes never crosses them: it misses if it starts outside
        // and is otherwise unrestricted. Dividing could give 0/0 for an origin on a plane.
        if (d == 0) {
            if (o < lo[axis] || o > hi[axis]) return std::nullopt;
            continue;
        }
        float t1 = (lo[axis] - o) / d, t2 = (hi[axis] - o) / d;
        if (t1 > t2) std::swap(t1, t2);
        enter = std::max(enter, t1);
        exit = std::min(exit, t2);
    }
    if (!(enter <= exit) || exit < 0) return std::nullopt;
    // A negative entry means the origin is inside: for z from 2 to 6 and an origin at z = 3, enter
    // is -1 and the result is 3.
    return enter >= 0 ? enter : exit;
}

// The hierarchies are computed once here and not refreshed, so the record's elements must stay
// unchanged while the picker is in use.
Picker::Picker(const RecordGeometry& geometry)
    : geometry_(geometry),
      faces_(FaceHierarchy(geometry)),
      spheres_(SphereHierarchy(geometry)),
      boxes_(BoxHierarchy(geometry)),
      points_(PointHierarchy(geometry)) {}

std::optional<Pick> Picker::pick(const Ray& ray, PickTolerance pointTolerance) const {
    std::optional<Pick> found;
    float best = kInfinity;
    const auto keep = [&](PickKind kind, std::uint32_t index, std::optional<float> t) {
        // Strictly less, so at equal distance the earlier find stays. keep leaves best alone and
        // hands t back to the traversal.
        if (t && *t < best) found = Pick{kind, index, *t};
        return t;
    };
    const auto& v = geometry_.vertices;
    // Points first: drawn over everything, they win a tie.
    points_.traverse(
        ray, best, [&](std::uint32_t i, float) { return keep(PickKind::Vertex, i, NearPoint(ray, v[i], pointTolerance)); },
        [&](const Bvh::Node& node) {
            // No point of the node is farther away than its centre's distance plus half its
            // diagonal, e.g. 10 + 3 = 13. The tolerance there covers the whole node as long as it
            // does not shrink with distance.
            const float reach = Length((node.minimum + node.maximum) * 0.5f - ray.origin) +
                                Length(node.maximum - node.minimum) * 0.5f;
            return pointTolerance.at(reach);
        });
    spheres_.traverse(
        ray, best,
        [&](std::uint32_t i, float) {
            const Sphere& s = geometry_.spheres[i];
            return keep(PickKind::Sphere, i, IntersectSphere(ray, s.center, std::fabs(s.radius)));
        },
        kNoGrowth);
    faces_.traverse(
        ray, best,
        [&](std::uint32_t i, float) {
            const Face& f = geometry_.faces[i];
            return keep(PickKind::Face, i, IntersectTriangle(ray, v[f.a], v[f.b], v[f.c]));
        },
        kNoGrowth);
    if (found) return found;
    boxes_.traverse(
        ray, best,
        [&](std::uint32_t i, float) {
            const Box& b = geometry_.boxes[i];
            return keep(PickKind::Box, i, IntersectBox(ray, b.minimum, b.maximum));
        },
        kNoGrowth);
    return found;
}

// Counts the hierarchies alone; the record belongs to the caller.
std::size_t Picker::memoryBytes() const noexcept {
    return faces_.memoryBytes() + spheres_.memoryBytes() + boxes_.memoryBytes() + points_.memoryBytes();
}

}  // namespace brantel::geometry
