#pragma once

#include <cstdint>
#include <vector>

#include "geometry/DrawStats.h"
#include "geometry/GeometryMath.h"
#include "geometry/RecordGeometry.h"

// A stand-in for a large object while the camera moves: its vertices merged
// cell by cell on a grid over its bounds (each cell's vertices become their
// mean), so that the shape stays whole, only coarser, and a software renderer
// keeps up with the mouse. The full object is drawn again once it stops.
namespace brantel::geometry {

struct CoarseMesh {
    // Three corners per triangle, each with its triangle's legend row.
    std::vector<Vec3f> corners;
    std::vector<std::uint32_t> rows;
    std::uint32_t triangleCount() const noexcept { return static_cast<std::uint32_t>(corners.size() / 3); }
};

// About what Mesa's software renderer draws at 20 frames a second on two cores.
inline constexpr std::uint32_t kCoarseTriangles = 40000;

// Empty when the object's drawn faces are no more than `targetTriangles`
// (it is fast enough as it is). Triangles whose corners fall into fewer than
// three cells vanish; of triangles joining the same three cells one is kept.
CoarseMesh BuildCoarseMesh(const RecordGeometry& geometry, const DrawStats& stats, std::uint32_t targetTriangles);

}  // namespace brantel::geometry
