/*
 * Starts from a fixed icosahedron and refines it in passes. Each pass appends vertices and
 * replaces the face list, so the indices of earlier vertices stay valid.
 */
#include "base/Icosphere.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace brantel {
namespace {

using Vertex = std::array<double, 3>;

Vertex Normalised(const Vertex& v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Splits every face in four; an edge's midpoint is made once, so neighbouring
// faces share it.
void Subdivide(UnitSphereMesh& mesh) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> midpoints;
    const auto midpoint = [&](std::uint32_t a, std::uint32_t b) {
        // Neighbouring faces run along their shared edge in opposite directions, so the ends are
        // sorted to give both the same key.
        const auto key = std::minmax(a, b);
        const auto [it, added] = midpoints.try_emplace(key, 0);
        if (added) {
            const Vertex& p = mesh.vertices[a];
            const Vertex& q = mesh.vertices[b];
            // Normalising makes halving the sum unnecessary. p and q refer into the vector, so the
            // new corner is computed before push_back may move the storage, and they are not read
            // afterwards.
            mesh.vertices.push_back(Normalised({p[0] + q[0], p[1] + q[1], p[2] + q[2]}));
            it->second = static_cast<std::uint32_t>(mesh.vertices.size() - 1);
        }
        return it->second;
    };
    std::vector<std::array<std::uint32_t, 3>> finer;
    finer.reserve(mesh.faces.size() * 4);
    for (const auto& [a, b, c] : mesh.faces) {
        const std::uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
        // In the first pass, face {0, 11, 5} gets the midpoints 12, 13 and 14 and becomes {0, 12,
        // 14}, {11, 13, 12}, {5, 14, 13} and {12, 13, 14}, all turned like the original.
        finer.push_back({a, ab, ca});
        finer.push_back({b, bc, ab});
        finer.push_back({c, ca, bc});
        finer.push_back({ab, bc, ca});
    }
    mesh.faces = std::move(finer);
}

}  // namespace

UnitSphereMesh BuildIcosphere(int subdivisions) {
    // The golden ratio, about 1.618, which makes the edges of the icosahedron equally long.
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    UnitSphereMesh mesh;
    for (const Vertex& v : std::array<Vertex, 12>{{{-1, t, 0},
                                                   {1, t, 0},
                                                   {-1, -t, 0},
                                                   {1, -t, 0},
                                                   {0, -1, t},
                                                   {0, 1, t},
                                                   {0, -1, -t},
                                                   {0, 1, -t},
                                                   {t, 0, -1},
                                                   {t, 0, 1},
                                                   {-t, 0, -1},
                                                   {-t, 0, 1}}}) {
        mesh.vertices.push_back(Normalised(v));
    }
    // These refer to the corners by their order above, so neither list can be reordered alone.
    mesh.faces = {{
        {0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
        {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
        {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1},
    }};
    for (int i = 0; i < subdivisions; ++i) Subdivide(mesh);
    return mesh;
}

}  // namespace brantel
