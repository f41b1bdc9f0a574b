/*
 * Turns the decoded elements of a record into flat arrays ready for drawing, with the colour row
 * of each element looked up in the statistics by its surface. The builders leave out elements that
 * cannot be drawn, so those that do so also keep the original numbers for finding the way back
 * from a drawn item. For faces that list stays empty when all of them are drawn. The statistics
 * must come from the same record, since the face count in them decides whether that list is
 * needed.
 */
#include "geometry/MeshBuffers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <utility>

#include "base/Icosphere.h"

namespace brantel::geometry {

std::uint32_t TriangleMesh::faceOf(std::uint32_t triangle) const noexcept {
    return faceOfTriangle.empty() ? triangle : faceOfTriangle[triangle];
}

std::int64_t TriangleMesh::triangleOf(std::uint32_t face) const noexcept {
    if (faceOfTriangle.empty()) return face < triangleCount() ? std::int64_t{face} : -1;
    // Works because triangles are appended in face order. With faces 0, 2 and 5 drawn, face 2
    // gives triangle 1, while face 3 stops at the entry 5 and gives -1.
    const auto it = std::lower_bound(faceOfTriangle.begin(), faceOfTriangle.end(), face);
    return it != faceOfTriangle.end() && *it == face ? it - faceOfTriangle.begin() : -1;
}

std::size_t TriangleMesh::memoryBytes() const noexcept {
    // Counts capacity, not size, so reserved but unused room is included.
    return (indices.capacity() + faceOfTriangle.capacity() + rowOfTriangle.capacity()) * sizeof(std::uint32_t);
}

TriangleMesh BuildTriangleMesh(const RecordGeometry& geometry, const DrawStats& stats) {
    TriangleMesh mesh;
    const std::uint32_t drawn = stats.drawnFaces();
    mesh.indices.reserve(std::size_t{drawn} * 3);
    mesh.rowOfTriangle.reserve(drawn);
    const bool allDrawn = drawn == geometry.faces.size();
    if (!allDrawn) mesh.faceOfTriangle.reserve(drawn);
    std::uint32_t lastSurface = 0;
    // The row is looked up again only when the surface changes from one drawn face to the next.
    // The -1 forces the first lookup, as surface 0 may be a real one.
    int lastRow = -1;
    for (std::size_t i = 0; i < geometry.faces.size(); ++i) {
        const Face& face = geometry.faces[i];
        if (!FaceDrawable(face, geometry.vertices)) continue;
        mesh.indices.insert(mesh.indices.end(), {face.a, face.b, face.c});
        if (lastRow < 0 || face.surface != lastSurface) {
            lastSurface = face.surface;
            lastRow = stats.rowOf(face.surface);
        }
        mesh.rowOfTriangle.push_back(static_cast<std::uint32_t>(lastRow));
        if (!allDrawn) mesh.faceOfTriangle.push_back(static_cast<std::uint32_t>(i));
    }
    return mesh;
}

std::size_t ProvokingMesh::memoryBytes() const noexcept {
    return (indices.capacity() + rowOfVertex.capacity() + faceOfTriangle.capacity()) * sizeof(std::uint32_t) +
           copies.capacity() * sizeof(Vec3f);
}

// Stores the row per vertex instead of per triangle: each triangle takes its row from its last
// index, the provoking vertex. A vertex can provoke for one row only, so the work lies in choosing
// a corner for each face and copying a vertex when all three are taken by other rows.
ProvokingMesh BuildProvokingMesh(const RecordGeometry& geometry, const DrawStats& stats) {
    constexpr std::uint32_t kFree = 0xFFFFFFFFu;
    ProvokingMesh mesh;
    const std::uint32_t drawn = stats.drawnFaces();
    const bool allDrawn = drawn == geometry.faces.size();
    mesh.indices.reserve(std::size_t{drawn} * 3);
    if (!allDrawn) mesh.faceOfTriangle.reserve(drawn);
    // Entry i belongs to vertex i; entries for copies follow after the record's own vertices.
    mesh.rowOfVertex.assign(geometry.vertices.size(), kFree);
    // Copies made so far, by vertex and row: few, where regions of rows meet.
    std::unordered_map<std::uint64_t, std::uint32_t> copyOf;
    std::uint32_t lastSurface = 0;
    std::uint32_t row = 0;
    bool haveRow = false;
    for (std::size_t i = 0; i < geometry.faces.size(); ++i) {
        const Face& face = geometry.faces[i];
        // Has to come before the corners are used, as they index rowOfVertex and the vertices
        // unchecked below.
        if (!FaceDrawable(face, geometry.vertices)) continue;
        if (!haveRow || face.surface != lastSurface) {
            lastSurface = face.surface;
            row = static_cast<std::uint32_t>(stats.rowOf(face.surface));
            haveRow = true;
        }
        const std::uint32_t corners[3] = {face.a, face.b, face.c};
        // A corner that already carries the row, else a free one: free ones stay for other rows.
        int last = -1;
        for (int k = 0; k < 3 && last < 0; ++k) {
            if (mesh.rowOfVertex[corners[k]] == row) last = k;
        }
        for (int k = 0; k < 3 && last < 0; ++k) {
            if (mesh.rowOfVertex[corners[k]] == kFree) last = k;
        }
        std::uint32_t provoking = 0;
        if (last >= 0) {
            provoking = corners[last];
            mesh.rowOfVertex[provoking] = row;
        } else {
            last = 0;
            // Vertex number in the upper 32 bits, row in the lower 32, so a later face that needs
            // the same pair reuses the copy.
            const std::uint64_t key = std::uint64_t{corners[0]} << 32 | row;
            // The new number is the current length of rowOfVertex: with 100 vertices the first
            // copy is 100 and the second 101. Both pushes below must stay together, so that copy k
            // keeps the number 100 + k.
            const auto [it, added] = copyOf.try_emplace(key, static_cast<std::uint32_t>(mesh.rowOfVertex.size()));
            if (added) {
                mesh.copies.push_back(geometry.vertices[corners[0]]);
                mesh.rowOfVertex.push_back(row);
            }
            provoking = it->second;
        }
        // A rotation, not a swap, so the winding and with it the front side stay the same: with
        // `last` = 1 the corners a, b, c become c, a, b.
        mesh.indices.insert(mesh.indices.end(),
                            {corners[(last + 1) % 3], corners[(last + 2) % 3], provoking});
        if (!allDrawn) mesh.faceOfTriangle.push_back(static_cast<std::uint32_t>(i));
    }
    // Vertices still free provoke for no triangle, so their row is not used for a face; 0 replaces
    // the marker, which is no valid row.
    std::replace(mesh.rowOfVertex.begin(), mesh.rowOfVertex.end(), kFree, 0u);
    return mesh;
}

SphereMesh BuildIcosphere(int subdivisions) {
    // The qualification is needed: the plain name would find this function instead of the one in
    // the outer namespace.
    const UnitSphereMesh unit = brantel::BuildIcosphere(subdivisions);
    SphereMesh mesh;
    mesh.positions.reserve(unit.vertices.size());
    for (const auto& [x, y, z] : unit.vertices) {
        mesh.positions.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    }
    mesh.indices.reserve(unit.faces.size() * 3);
    for (const auto& [a, b, c] : unit.faces) mesh.indices.insert(mesh.indices.end(), {a, b, c});
    return mesh;
}

std::vector<SphereInstance> BuildSphereInstances(const RecordGeometry& geometry, const DrawStats& stats) {
    std::vector<SphereInstance> instances;
    for (std::size_t i = 0; i < geometry.spheres.size(); ++i) {
        const Sphere& s = geometry.spheres[i];
        if (!SphereDrawable(s)) continue;
        // The index i is stored because skipped spheres shift the positions in the list.
        instances.push_back({s.center, std::fabs(s.radius), static_cast<std::uint32_t>(stats.rowOf(s.surface)),
                             static_cast<std::uint32_t>(i)});
    }
    return instances;
}

std::vector<Vec3f> BoxEdgePoints(Vec3f c1, Vec3f c2) {
    // Each bit picks one axis from c1 or c2: 0 is c1 itself, 7 is c2, and 5 takes x and z from c2.
    const auto corner = [&](int bits) {
        return Vec3f{bits & 1 ? c2.x : c1.x, bits & 2 ? c2.y : c1.y, bits & 4 ? c2.z : c1.z};
    };
    std::vector<Vec3f> points;
    points.reserve(24);
    // Corners one bit apart make an edge.
    for (int bits = 0; bits < 8; ++bits) {
        for (int bit = 1; bit < 8; bit <<= 1) {
            // Taking an edge only from the end whose bit is clear gives each once: 8 corners with
            // 3 edges each, halved, make 12 edges and 24 points.
            if (!(bits & bit)) {
                points.push_back(corner(bits));
                points.push_back(corner(bits | bit));
            }
        }
    }
    return points;
}

LineSet BuildBoxEdges(const RecordGeometry& geometry, const DrawStats& stats) {
    LineSet lines;
    for (std::size_t i = 0; i < geometry.boxes.size(); ++i) {
        const Box& box = geometry.boxes[i];
        if (!BoxDrawable(box)) continue;
        const std::vector<Vec3f> points = BoxEdgePoints(box.minimum, box.maximum);
        lines.points.insert(lines.points.end(), points.begin(), points.end());
        // The 12 must match the segments BoxEdgePoints returns, or rows and element numbers would
        // slip against the points.
        lines.rowOfSegment.insert(lines.rowOfSegment.end(), 12, static_cast<std::uint32_t>(stats.rowOf(box.surface)));
        lines.elementOfSegment.insert(lines.elementOfSegment.end(), 12, static_cast<std::uint32_t>(i));
    }
    return lines;
}

std::vector<Vec3f> CirclePoints(Vec3f center, float radius, Vec3f u, Vec3f v, int segments) {
    std::vector<Vec3f> points;
    // Fewer than 3 segments would enclose no area, so smaller, zero and negative counts become 3.
    const int n = std::max(segments, 3);
    points.reserve(static_cast<std::size_t>(n) * 2);
    const auto at = [&](int i) {
        // The remainder brings the last point back to angle 0, so the outline closes exactly on
        // its first point. `u` and `v` must be perpendicular unit vectors for the result to be a
        // circle of this radius.
        const float angle = 2 * std::numbers::pi_v<float> * static_cast<float>(i % n) / static_cast<float>(n);
        return center + u * (radius * std::cos(angle)) + v * (radius * std::sin(angle));
    };
    for (int i = 0; i < n; ++i) {
        points.push_back(at(i));
        points.push_back(at(i + 1));
    }
    return points;
}

PointSet BuildUnusedVertexPoints(const RecordGeometry& geometry) {
    const std::vector<bool> used = VerticesUsedByFaces(geometry);
    PointSet set;
    for (std::size_t i = 0; i < geometry.vertices.size(); ++i) {
        // Vertices that faces use are left out here, and so are those with a coordinate that is
        // not finite.
        if (used[i] || !IsFinite(geometry.vertices[i])) continue;
        set.positions.push_back(geometry.vertices[i]);
        set.vertexOfPoint.push_back(static_cast<std::uint32_t>(i));
    }
    return set;
}

ColourF ToColourF(Rgb colour) noexcept {
    return {static_cast<float>(colour.r) / 255, static_cast<float>(colour.g) / 255, static_cast<float>(colour.b) / 255};
}

}  // namespace brantel::geometry
