#include "MeshBuffers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <unordered_map>
#include <utility>

namespace brantel::geometry {

std::uint32_t TriangleMesh::faceOf(std::uint32_t triangle) const noexcept {
    return faceOfTriangle.empty() ? triangle : faceOfTriangle[triangle];
}

std::int64_t TriangleMesh::triangleOf(std::uint32_t face) const noexcept {
    if (faceOfTriangle.empty()) return face < triangleCount() ? std::int64_t{face} : -1;
    const auto it = std::lower_bound(faceOfTriangle.begin(), faceOfTriangle.end(), face);
    return it != faceOfTriangle.end() && *it == face ? it - faceOfTriangle.begin() : -1;
}

std::size_t TriangleMesh::memoryBytes() const noexcept {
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

ProvokingMesh BuildProvokingMesh(const RecordGeometry& geometry, const DrawStats& stats) {
    constexpr std::uint32_t kFree = 0xFFFFFFFFu;
    ProvokingMesh mesh;
    const std::uint32_t drawn = stats.drawnFaces();
    const bool allDrawn = drawn == geometry.faces.size();
    mesh.indices.reserve(std::size_t{drawn} * 3);
    if (!allDrawn) mesh.faceOfTriangle.reserve(drawn);
    mesh.rowOfVertex.assign(geometry.vertices.size(), kFree);
    // Copies made so far, by vertex and row: few, where regions of rows meet.
    std::unordered_map<std::uint64_t, std::uint32_t> copyOf;
    std::uint32_t lastSurface = 0;
    std::uint32_t row = 0;
    bool haveRow = false;
    for (std::size_t i = 0; i < geometry.faces.size(); ++i) {
        const Face& face = geometry.faces[i];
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
            const std::uint64_t key = std::uint64_t{corners[0]} << 32 | row;
            const auto [it, added] = copyOf.try_emplace(key, static_cast<std::uint32_t>(mesh.rowOfVertex.size()));
            if (added) {
                mesh.copies.push_back(geometry.vertices[corners[0]]);
                mesh.rowOfVertex.push_back(row);
            }
            provoking = it->second;
        }
        mesh.indices.insert(mesh.indices.end(),
                            {corners[(last + 1) % 3], corners[(last + 2) % 3], provoking});
        if (!allDrawn) mesh.faceOfTriangle.push_back(static_cast<std::uint32_t>(i));
    }
    std::replace(mesh.rowOfVertex.begin(), mesh.rowOfVertex.end(), kFree, 0u);
    return mesh;
}

namespace {

// Splits every triangle in four, pushing the new corners onto the sphere;
// an edge's midpoint is made once and shared by both its triangles.
void Subdivide(SphereMesh& mesh) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> midpoints;
    const auto midpoint = [&](std::uint32_t a, std::uint32_t b) {
        const auto key = std::minmax(a, b);
        const auto [it, added] = midpoints.try_emplace({key.first, key.second}, 0);
        if (added) {
            it->second = static_cast<std::uint32_t>(mesh.positions.size());
            mesh.positions.push_back(Normalized(mesh.positions[a] + mesh.positions[b]));
        }
        return it->second;
    };
    std::vector<std::uint32_t> finer;
    finer.reserve(mesh.indices.size() * 4);
    for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
        const std::uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
        const std::uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
        finer.insert(finer.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
    }
    mesh.indices = std::move(finer);
}

void AddEdges(SphereMesh& mesh) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
    for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
        for (std::size_t k = 0; k < 3; ++k) {
            edges.push_back(std::minmax(mesh.indices[i + k], mesh.indices[i + (k + 1) % 3]));
        }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    for (const auto& [a, b] : edges) mesh.lineIndices.insert(mesh.lineIndices.end(), {a, b});
}

}  // namespace

SphereMesh BuildIcosphere(int subdivisions) {
    const float t = (1 + std::sqrt(5.0f)) / 2;
    SphereMesh mesh;
    for (const Vec3f p : {Vec3f{-1, t, 0}, Vec3f{1, t, 0}, Vec3f{-1, -t, 0}, Vec3f{1, -t, 0}, Vec3f{0, -1, t},
                          Vec3f{0, 1, t}, Vec3f{0, -1, -t}, Vec3f{0, 1, -t}, Vec3f{t, 0, -1}, Vec3f{t, 0, 1},
                          Vec3f{-t, 0, -1}, Vec3f{-t, 0, 1}}) {
        mesh.positions.push_back(Normalized(p));
    }
    // Counter-clockwise seen from outside.
    mesh.indices = {0, 11, 5, 0, 5,  1,  0,  1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11, 4,  11, 10, 2,  10, 7, 6, 7, 1, 8,
                    3, 9,  4, 3, 4,  2,  3,  2, 6, 3, 6,  8,  3, 8,  9,  4, 9, 5, 2, 4,  11, 6,  2,  10, 8,  6, 7, 9, 8, 1};
    for (int i = 0; i < subdivisions; ++i) Subdivide(mesh);
    AddEdges(mesh);
    return mesh;
}

std::vector<SphereInstance> BuildSphereInstances(const RecordGeometry& geometry, const DrawStats& stats) {
    std::vector<SphereInstance> instances;
    for (std::size_t i = 0; i < geometry.spheres.size(); ++i) {
        const Sphere& s = geometry.spheres[i];
        if (!SphereDrawable(s)) continue;
        instances.push_back({s.center, std::fabs(s.radius), static_cast<std::uint32_t>(stats.rowOf(s.surface)),
                             static_cast<std::uint32_t>(i)});
    }
    return instances;
}

std::vector<Vec3f> BoxEdgePoints(Vec3f c1, Vec3f c2) {
    const auto corner = [&](int bits) {
        return Vec3f{bits & 1 ? c2.x : c1.x, bits & 2 ? c2.y : c1.y, bits & 4 ? c2.z : c1.z};
    };
    std::vector<Vec3f> points;
    points.reserve(24);
    // Corners one bit apart make an edge.
    for (int bits = 0; bits < 8; ++bits) {
        for (int bit = 1; bit < 8; bit <<= 1) {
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
        lines.rowOfSegment.insert(lines.rowOfSegment.end(), 12, static_cast<std::uint32_t>(stats.rowOf(box.surface)));
        lines.elementOfSegment.insert(lines.elementOfSegment.end(), 12, static_cast<std::uint32_t>(i));
    }
    return lines;
}

std::vector<Vec3f> CirclePoints(Vec3f center, float radius, Vec3f u, Vec3f v, int segments) {
    std::vector<Vec3f> points;
    const int n = std::max(segments, 3);
    points.reserve(static_cast<std::size_t>(n) * 2);
    const auto at = [&](int i) {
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
