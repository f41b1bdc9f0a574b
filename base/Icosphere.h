#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace brantel {

// A closed triangle mesh of the unit sphere: the icosahedron with each face
// split in four `subdivisions` times, new corners pushed onto the sphere
// (20 * 4^subdivisions faces; at 1, 42 vertices and 80 faces), every face
// turned outwards.
struct UnitSphereMesh {
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::array<std::uint32_t, 3>> faces;  // 0-based, counter-clockwise seen from outside
};

UnitSphereMesh BuildIcosphere(int subdivisions);

}  // namespace brantel
