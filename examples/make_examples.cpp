// Writes the example collision files bundled with Brantel into a folder.

#include <cstdio>
#include <string>

#include "support/CollisionFileBuilder.h"

using namespace brantel::testing;

namespace {

// A small scene of several named objects, all sections in use.
std::string harbourScene() {
    std::vector<RecordSpec> records;

    RecordSpec crate;
    crate.name = "crate_small";
    crate.id = {0x10, 0x00, 0x00, 0x00};
    // Half the diagonal of a cube with side 1: the square root of 3, halved, is about 0.866, so a
    // sphere of this radius around the center reaches the corners.
    crate.radius = 0.866f;
    crate.center = {0, 0, 0.5f};
    crate.minimum = {-0.5f, -0.5f, 0};
    crate.maximum = {0.5f, 0.5f, 1};
    crate.boxes = {{{-0.5f, -0.5f, 0}, {0.5f, 0.5f, 1}, 4}};
    records.push_back(crate);

    RecordSpec bollard;
    bollard.name = "Bollard";
    bollard.id = {0x11, 0x00, 0x00, 0x00};
    bollard.radius = 0.6f;
    bollard.center = {0, 0, 0.45f};
    bollard.minimum = {-0.3f, -0.3f, 0};
    bollard.maximum = {0.3f, 0.3f, 0.9f};
    bollard.spheres = {{0.3f, {0, 0, 0.3f}, 9}, {0.25f, {0, 0, 0.7f}, 9}};
    records.push_back(bollard);

    RecordSpec ramp;
    ramp.name = "ramp";
    ramp.id = {0x12, 0x01, 0x00, 0x00};
    ramp.radius = 3.2f;
    ramp.center = {0, 1.5f, 0.5f};
    ramp.minimum = {-1, 0, 0};
    ramp.maximum = {1, 3, 1};
    ramp.vertices = {{-1, 0, 0}, {1, 0, 0}, {1, 3, 1}, {-1, 3, 1}, {-1, 3, 0}, {1, 3, 0}};
    // Three quads, each split into two triangles: the slope over vertices 0 to 3, the back at y =
    // 3, and the base at z = 0. The first three numbers are positions in the vertex list, so
    // reordering the vertices means renumbering here; the fourth is the surface value, shared by
    // both halves.
    ramp.faces = {{0, 1, 2, 1}, {0, 2, 3, 1}, {3, 2, 5, 2}, {3, 5, 4, 2}, {0, 4, 5, 0}, {0, 5, 1, 0}};
    records.push_back(ramp);

    // The same record that main() also writes alone to barrier.col.
    records.push_back(barrierRecord());

    // The only record spelled out here that has spheres, a box and faces together.
    RecordSpec gate;
    gate.name = "gate_left";
    gate.id = {0xA0, 0x0F, 0x00, 0x00};
    gate.radius = 2.75f;
    // The gate's origin is at one edge: x runs from -2.5 to 0, so the middle is -1.25.
    gate.center = {-1.25f, 0, 1};
    gate.minimum = {-2.5f, -0.1f, 0};
    gate.maximum = {0, 0.1f, 2};
    gate.spheres = {{0.15f, {-2.5f, 0, 2}, 7}};
    gate.boxes = {{{-2.5f, -0.1f, 0}, {0, 0.1f, 2}, 7}};
    gate.vertices = {{-2.5f, 0, 0}, {0, 0, 0}, {0, 0, 2}, {-2.5f, 0, 2}};
    gate.faces = {{0, 1, 2, 7}, {0, 2, 3, 7}};
    records.push_back(gate);

    return encodeRecords(records);
}

}  // namespace

int main(int argc, char** argv) {
    // Without an argument the files go to the current folder.
    const std::string folder = argc > 1 ? argv[1] : ".";
    // The files are written one after the other, so a failure on the second leaves the first in
    // place.
    try {
        writeFile(folder + "/barrier.col", encodeRecords({barrierRecord()}));
        writeFile(folder + "/harbour.col", harbourScene());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_examples: %s\n", e.what());
        return 1;
    }
    return 0;
}
