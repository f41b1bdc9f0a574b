#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "geometry/Bvh.h"
#include "geometry/Camera.h"
#include "geometry/GeometryMath.h"
#include "geometry/RecordGeometry.h"

// Which drawn element a ray meets first, exactly and on the CPU, so that
// clicking is testable without a GPU. Built once per object.
namespace brantel::geometry {

enum class PickKind : std::uint8_t { Face, Sphere, Box, Vertex };

struct Pick {
    PickKind kind = PickKind::Face;
    std::uint32_t index = 0;  // number of the element in its section
    float distance = 0;       // along the ray from its origin
    friend bool operator==(const Pick&, const Pick&) = default;
};

class Picker {
public:
    // Keeps a reference to `geometry`, which must outlive the picker.
    explicit Picker(const RecordGeometry& geometry);

    // The nearest face, sphere or vertex point (of a vertex no drawn face uses, within
    // `pointTolerance` of the ray) that the ray meets; where it meets none of
    // them, the nearest box. Boxes are drawn as wire frames, so a face inside
    // or behind one must stay reachable. Elements not drawn are never picked.
    std::optional<Pick> pick(const Ray& ray, PickTolerance pointTolerance = {}) const;

    std::size_t memoryBytes() const noexcept;

private:
    const RecordGeometry& geometry_;
    Bvh faces_, spheres_, boxes_, points_;
};

// Ray against one element; the distance of the nearest hit, or nothing.
std::optional<float> IntersectTriangle(const Ray& ray, Vec3f a, Vec3f b, Vec3f c) noexcept;
std::optional<float> IntersectSphere(const Ray& ray, Vec3f center, float radius) noexcept;
// The box spanned by two corners in any order; from inside, the exit distance.
std::optional<float> IntersectBox(const Ray& ray, Vec3f corner1, Vec3f corner2) noexcept;

}  // namespace brantel::geometry
