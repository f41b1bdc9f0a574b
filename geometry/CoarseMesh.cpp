/*
 * Builds a smaller triangle list from a record by snapping its vertices to a grid of cubic cells.
 * One pass over the drawable faces numbers the cells, sums their vertices and keeps triangles as
 * cell numbers; a second pass turns these into positions once the sums are final. The stats must
 * come from the same geometry, since they supply both the grid's bounds and the legend rows.
 */
#include "geometry/CoarseMesh.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace brantel::geometry {

CoarseMesh BuildCoarseMesh(const RecordGeometry& geometry, const DrawStats& stats, std::uint32_t targetTriangles) {
    CoarseMesh mesh;
    if (stats.drawnFaces() <= targetTriangles || stats.bounds.empty()) return mesh;
    // A surface of n cells across keeps about 2 n^2 triangles.
    const auto cellsAcross = static_cast<std::uint32_t>(std::clamp(std::sqrt(targetTriangles / 2.0), 2.0, 120.0));
    const Vec3f low = stats.bounds.minimum, extent = stats.bounds.extent();
    // The longest side sets the edge length for all three axes. For a target of 40000, sqrt(20000)
    // is about 141, which the clamp cuts to 120 cells.
    const float size = std::max({extent.x, extent.y, extent.z}) / static_cast<float>(cellsAcross);
    const auto cellOf = [&](Vec3f p) {
        const auto axis = [&](float v, float from) {
            const float i = size > 0 ? std::floor((v - from) / size) : 0;
            return static_cast<std::uint64_t>(std::clamp(i, 0.0f, static_cast<float>(cellsAcross)));
        };
        // A vertex at the far end of the longest side gets index cellsAcross itself, so an axis
        // has one index more than it has cells: 121 for 120.
        const std::uint64_t n = cellsAcross + 1;
        return axis(p.x, low.x) + n * (axis(p.y, low.y) + n * axis(p.z, low.z));
    };
    // Each used vertex once: its cell's number, and the cell's running sum.
    constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::vector<std::uint32_t> cellOfVertex(geometry.vertices.size(), kNone);
    std::unordered_map<std::uint64_t, std::uint32_t> cells;
    // In double: the sum of a few corners near the largest float would overflow.
    struct Sum {
        double x = 0, y = 0, z = 0;
    };
    std::vector<Sum> sums;
    std::vector<std::uint32_t> counts;
    const auto cellNumber = [&](std::uint32_t vertex) {
        if (cellOfVertex[vertex] != kNone) return cellOfVertex[vertex];
        const Vec3f p = geometry.vertices[vertex];
        const auto [it, added] = cells.try_emplace(cellOf(p), static_cast<std::uint32_t>(sums.size()));
        if (added) {
            sums.push_back({});
            counts.push_back(0);
        }
        // Taken only after the push_back above, which may move the elements.
        Sum& sum = sums[it->second];
        sum.x += static_cast<double>(p.x);
        sum.y += static_cast<double>(p.y);
        sum.z += static_cast<double>(p.z);
        ++counts[it->second];
        return cellOfVertex[vertex] = it->second;
    };
    struct Kept {
        std::uint32_t a, b, c, row;
    };
    std::vector<Kept> kept;
    std::unordered_set<std::uint64_t> seen;
    std::uint32_t lastSurface = 0;
    std::uint32_t row = 0;
    bool haveRow = false;
    for (const Face& face : geometry.faces) {
        if (!FaceDrawable(face, geometry.vertices)) continue;
        const std::uint32_t a = cellNumber(face.a), b = cellNumber(face.b), c = cellNumber(face.c);
        // The corners are already in their cells' sums, so even a vanishing triangle shapes the
        // means.
        if (a == b || b == c || a == c) continue;
        std::uint32_t sorted[3] = {a, b, c};
        std::sort(sorted, sorted + 3);
        // 21 bits a cell: 121^3 cells fit.
        const std::uint64_t key = std::uint64_t{sorted[0]} << 42 | std::uint64_t{sorted[1]} << 21 | sorted[2];
        // Sorting gives both windings the same key; the first triangle's corner order and row win.
        if (!seen.insert(key).second) continue;
        // The flag is needed because 0, the initial lastSurface, may itself be a surface value.
        if (!haveRow || face.surface != lastSurface) {
            lastSurface = face.surface;
            row = static_cast<std::uint32_t>(stats.rowOf(face.surface));
            haveRow = true;
        }
        kept.push_back({a, b, c, row});
    }
    mesh.corners.reserve(kept.size() * 3);
    mesh.rows.reserve(kept.size() * 3);
    const auto mean = [&](std::uint32_t cell) {
        // Never zero: a cell is created only when a vertex is about to be added to it.
        const double n = counts[cell];
        return Vec3f{static_cast<float>(sums[cell].x / n), static_cast<float>(sums[cell].y / n),
                     static_cast<float>(sums[cell].z / n)};
    };
    for (const Kept& t : kept) {
        for (const std::uint32_t cell : {t.a, t.b, t.c}) {
            mesh.corners.push_back(mean(cell));
            mesh.rows.push_back(t.row);
        }
    }
    return mesh;
}

}  // namespace brantel::geometry
