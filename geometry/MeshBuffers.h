#pragma once

#include <cstdint>
#include <vector>

#include "geometry/DrawStats.h"
#include "geometry/GeometryMath.h"
#include "geometry/RecordGeometry.h"

// What the GPU draws, built once per object and kept small: a million faces
// must stay within 64 bytes each on the CPU side, pick hierarchy included.
//
// Faces are indexed triangles over the record's own vertex array (upload
// `RecordGeometry::vertices` as it is: no drawn triangle refers to a
// non-finite vertex). Flat shading takes the normal from the screen-space
// derivatives of the position in the fragment shader, and the colour from the
// triangle's legend row looked up by gl_PrimitiveID, so neither normals nor
// colours are stored per corner.
namespace brantel::geometry {

struct TriangleMesh {
    std::vector<std::uint32_t> indices;  // three vertex numbers per drawn triangle
    // Face number of each drawn triangle (ascending); empty when every face is drawn.
    std::vector<std::uint32_t> faceOfTriangle;
    // Legend row (DrawStats::surfaces) of each drawn triangle.
    std::vector<std::uint32_t> rowOfTriangle;

    std::uint32_t triangleCount() const noexcept { return static_cast<std::uint32_t>(indices.size() / 3); }
    std::uint32_t faceOf(std::uint32_t triangle) const noexcept;
    // The drawn triangle of a face, or -1 when the face is not drawn.
    std::int64_t triangleOf(std::uint32_t face) const noexcept;
    std::size_t memoryBytes() const noexcept;
};

TriangleMesh BuildTriangleMesh(const RecordGeometry& geometry, const DrawStats& stats);

// The same triangles for a renderer where a per-fragment lookup of the row is
// slow (software rasterisers): each triangle's last corner, OpenGL's provoking
// vertex, carries the triangle's legend row as a flat vertex attribute.
// Corners are rotated, which keeps the winding; a vertex is copied only where
// triangles of different rows all need it as their last corner. Upload
// `RecordGeometry::vertices` followed by `copies` as one position array.
struct ProvokingMesh {
    std::vector<std::uint32_t> indices;  // three per drawn triangle, the provoking corner last
    std::vector<Vec3f> copies;           // vertex number vertices.size() + i
    std::vector<std::uint32_t> rowOfVertex;  // for every vertex and copy; 0 where no triangle uses it last
    // Face number of each drawn triangle (ascending); empty when every face is drawn.
    std::vector<std::uint32_t> faceOfTriangle;

    std::uint32_t triangleCount() const noexcept { return static_cast<std::uint32_t>(indices.size() / 3); }
    std::size_t memoryBytes() const noexcept;
};

ProvokingMesh BuildProvokingMesh(const RecordGeometry& geometry, const DrawStats& stats);

// A unit sphere around the origin; a point's normal is its position.
struct SphereMesh {
    std::vector<Vec3f> positions;
    std::vector<std::uint32_t> indices;  // triangles
};

// 20 * 4^subdivisions triangles.
SphereMesh BuildIcosphere(int subdivisions);

// One drawn sphere: the unit sphere scaled and moved (instanced drawing).
struct SphereInstance {
    Vec3f center;
    float radius = 0;      // |radius| of the record's sphere
    std::uint32_t row = 0;  // legend row
    std::uint32_t sphere = 0;  // number in the section
};

std::vector<SphereInstance> BuildSphereInstances(const RecordGeometry& geometry, const DrawStats& stats);

// Line segments, two points each, with one legend row (or colour) and element
// number per segment.
struct LineSet {
    std::vector<Vec3f> points;
    std::vector<std::uint32_t> rowOfSegment;
    std::vector<std::uint32_t> elementOfSegment;
};

// The twelve edges of each drawable box.
LineSet BuildBoxEdges(const RecordGeometry& geometry, const DrawStats& stats);
// The twelve edges of one box (the record's minimum/maximum): 24 points.
std::vector<Vec3f> BoxEdgePoints(Vec3f corner1, Vec3f corner2);
// A closed circle as `segments` line segments in the plane of the unit vectors u and v.
std::vector<Vec3f> CirclePoints(Vec3f center, float radius, Vec3f u, Vec3f v, int segments);

// Finite vertices that no drawn face uses: points.
struct PointSet {
    std::vector<Vec3f> positions;
    std::vector<std::uint32_t> vertexOfPoint;
};

PointSet BuildUnusedVertexPoints(const RecordGeometry& geometry);

// Colours for shaders, 0..1.
struct ColourF {
    float r = 0, g = 0, b = 0;
};
ColourF ToColourF(Rgb colour) noexcept;

}  // namespace brantel::geometry
