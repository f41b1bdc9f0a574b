#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace brantel {

// A closed triangle mesh of the unit sphere: the icosahedron with each face
// split in four, its vertices pushed onto the sphere (42 vertices, 80 faces,
// every face turned outwards).
struct UnitSphereMesh {
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::array<std::uint32_t, 3>> faces;  // 0-based, counter-clockwise seen from outside
};

const UnitSphereMesh& Icosphere();

}  // namespace brantel
