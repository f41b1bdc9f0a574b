#pragma once

#include <cstdint>
#include <vector>

#include "geometry/GeometryMath.h"
#include "geometry/RecordGeometry.h"
#include "report/SurfacePalette.h"

// What of a record can be drawn, what cannot and why, and the legend.
namespace brantel::geometry {

// One legend row: a surface value of the object, its colour and how many
// elements carry it (drawn or not).
struct SurfaceRow {
    std::uint32_t surface = 0;
    Rgb colour{};
    std::uint32_t spheres = 0, boxes = 0, faces = 0;
};

struct DrawStats {
    std::uint32_t spheres = 0, boxes = 0, vertices = 0, faces = 0;  // as read
    std::uint32_t facesBeyondVertexCount = 0;  // a corner >= the vertex count: not drawn
    std::uint32_t facesWithNonFiniteCorner = 0;  // not drawn
    std::uint32_t nonFiniteVertices = 0;
    std::uint32_t nonFiniteSpheres = 0;  // radius or centre: not drawn
    std::uint32_t nonFiniteBoxes = 0;    // a corner: not drawn
    std::uint32_t unusedVertices = 0;    // finite, used by no drawn face: drawn as points
    bool headerBoundsFinite = false;     // the record's minimum/maximum can be drawn
    bool headerSphereFinite = false;     // the record's radius/centre can be drawn
    // Ascending by value.
    std::vector<SurfaceRow> surfaces;
    // Of everything drawn, the header's bounds and sphere included; empty when nothing is drawn.
    Bounds bounds;

    std::uint32_t drawnFaces() const noexcept { return faces - facesBeyondVertexCount - facesWithNonFiniteCorner; }
    // Index into surfaces, or -1.
    int rowOf(std::uint32_t surface) const noexcept;
};

DrawStats ComputeDrawStats(const RecordGeometry& geometry);

// The rules every part of the view applies alike.
bool SphereDrawable(const Sphere& sphere) noexcept;  // finite radius and centre
bool BoxDrawable(const Box& box) noexcept;           // finite corners
bool FaceBeyondVertexCount(const Face& face, std::size_t vertexCount) noexcept;
// Corners within the vertex count and finite.
bool FaceDrawable(const Face& face, const std::vector<Vec3f>& vertices) noexcept;
// For each vertex: used by a drawable face.
std::vector<bool> VerticesUsedByFaces(const RecordGeometry& geometry);

}  // namespace brantel::geometry
