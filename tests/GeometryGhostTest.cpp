// The comparison ghost: which elements of the two versions of a record the
// geometry window draws, and the lines it draws them with.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "geometry/GhostSelection.h"

namespace brantel {
namespace {

using geometry::ElementLists;
using geometry::GhostKind;
using geometry::RecordGeometry;

constexpr std::size_t kS = SectionNumber(Section::Spheres);
constexpr std::size_t kB = SectionNumber(Section::Boxes);
constexpr std::size_t kV = SectionNumber(Section::Vertices);
constexpr std::size_t kF = SectionNumber(Section::Faces);

// Two quads side by side (faces 0,1 on vertices 0-3; faces 2,3 on 2-5), a
// sphere and a box.
RecordGeometry Base() {
    RecordGeometry r;
    r.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}, {1, 2, 0}};
    r.faces = {{0, 1, 2, 1}, {1, 3, 2, 1}, {2, 3, 4, 2}, {3, 5, 4, 2}};
    r.spheres = {{0.5f, {3, 0, 0}, 4}};
    r.boxes = {{{-2, -2, -2}, {-1, -1, -1}, 5}};
    return r;
}

ElementLists Lists(std::vector<std::uint32_t> spheres, std::vector<std::uint32_t> boxes,
                   std::vector<std::uint32_t> vertices, std::vector<std::uint32_t> faces) {
    return {std::move(spheres), std::move(boxes), std::move(vertices), std::move(faces)};
}

TEST(GhostSelection, PicksWhatChangedInBothVersions) {
    const struct Case {
        const char* name;
        void (*edit)(RecordGeometry& before, RecordGeometry& after);
        ElementLists listed;  // what the comparison lists
        ElementLists ghost, removed, changed;
    } cases[] = {
        {"nothing listed", [](RecordGeometry&, RecordGeometry&) {}, {}, {}, {}, {}},
        {"a face's surface",
         [](RecordGeometry&, RecordGeometry& a) { a.faces[1].surface = 9; },
         Lists({}, {}, {}, {1}), Lists({}, {}, {}, {1}), {}, Lists({}, {}, {}, {1})},
        // Vertex 4 moves: faces 2 and 3 use it, though their own bytes are equal.
        {"a vertex moved",
         [](RecordGeometry&, RecordGeometry& a) { a.vertices[4].z = 1; },
         Lists({}, {}, {4}, {}), Lists({}, {}, {4}, {2, 3}), {}, Lists({}, {}, {4}, {2, 3})},
        {"a sphere and a box",
         [](RecordGeometry&, RecordGeometry& a) {
             a.spheres[0].radius = 2;
             a.boxes[0].surface = 7;
         },
         Lists({0}, {0}, {}, {}), Lists({0}, {0}, {}, {}), {}, Lists({0}, {0}, {}, {})},
        // The new version ends after face 1 and vertex 3: the old faces 2, 3
        // and vertices 4, 5 are removed; nothing left refers to them.
        {"faces and vertices removed",
         [](RecordGeometry&, RecordGeometry& a) {
             a.faces.resize(2);
             a.vertices.resize(4);
         },
         {}, {}, Lists({}, {}, {4, 5}, {2, 3}), {}},
        // Removed vertices leave face 2 of the new version pointing past its
        // vertices: its old version is a ghost, the new one changed.
        {"vertices removed under a face kept",
         [](RecordGeometry&, RecordGeometry& a) {
             a.faces.resize(3);
             a.vertices.resize(4);
         },
         {}, Lists({}, {}, {}, {2}), Lists({}, {}, {4, 5}, {3}), Lists({}, {}, {}, {2})},
        {"elements added",
         [](RecordGeometry&, RecordGeometry& a) {
             a.spheres.push_back({1, {0, 0, 5}, 4});
             a.vertices.push_back({2, 2, 2});
             a.faces.push_back({5, 4, 6, 3});
         },
         {}, {}, {}, Lists({1}, {}, {6}, {4})},
        // A vertex added under an old face (its corner was past the count):
        // that face is changed, its old version (undrawable) a ghost.
        {"a vertex added under an old face",
         [](RecordGeometry& b, RecordGeometry& a) {
             b.faces[0].c = 6;
             a.faces[0].c = 6;
             a.vertices.push_back({5, 5, 5});
         },
         {}, Lists({}, {}, {}, {0}), {}, Lists({}, {}, {6}, {0})},
        // A list from another read of the file may name elements this one
        // lacks: those are passed over, not drawn from beyond the arrays.
        {"listed past both counts",
         [](RecordGeometry&, RecordGeometry&) {},
         Lists({3}, {8}, {40}, {17}), {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordGeometry before = Base(), after = Base();
        c.edit(before, after);
        const geometry::GhostSelection got = geometry::SelectGhost(c.listed, before, after);
        for (const std::size_t s : {kS, kB, kV, kF}) {
            SCOPED_TRACE("section " + std::to_string(s));
            EXPECT_EQ(got.ghost[s], c.ghost[s]);
            EXPECT_EQ(got.removed[s], c.removed[s]);
            EXPECT_EQ(got.changed[s], c.changed[s]);
        }
    }
}

std::size_t SegmentsOf(const geometry::GhostLines& lines, GhostKind kind) {
    return static_cast<std::size_t>(std::count(lines.kindOfSegment.begin(), lines.kindOfSegment.end(), kind));
}

TEST(GhostSelection, DrawsEachKindFromItsOwnVersion) {
    RecordGeometry before = Base(), after = Base();
    after.vertices[4] = {7, 7, 7};
    after.faces.resize(3);
    geometry::GhostSelection selection;
    selection.ghost[kF] = {2};
    selection.ghost[kS] = {0};
    selection.removed[kF] = {3};
    selection.removed[kB] = {0};
    selection.changed[kF] = {2};
    selection.changed[kV] = {4};
    const geometry::GhostLines lines = geometry::BuildGhostLines(selection, before, after);
    ASSERT_EQ(lines.segments.size(), 2 * lines.kindOfSegment.size());
    EXPECT_EQ(SegmentsOf(lines, GhostKind::Ghost), 3u + 3 * 24);  // a face's edges, three circles
    EXPECT_EQ(SegmentsOf(lines, GhostKind::Removed), 3u + 12);    // a face's edges, a box's
    EXPECT_EQ(SegmentsOf(lines, GhostKind::Changed), 3u);
    // The ghost's face 2 runs through the old vertex 4, the changed one through the new.
    const auto has = [&](geometry::Vec3f p, GhostKind kind) {
        for (std::size_t i = 0; i < lines.segments.size(); ++i) {
            const geometry::Vec3f q = lines.segments[i];
            if (lines.kindOfSegment[i / 2] == kind && q.x == p.x && q.y == p.y && q.z == p.z) return true;
        }
        return false;
    };
    EXPECT_TRUE(has({0, 2, 0}, GhostKind::Ghost));
    EXPECT_FALSE(has({7, 7, 7}, GhostKind::Ghost));
    EXPECT_TRUE(has({7, 7, 7}, GhostKind::Changed));
    EXPECT_FALSE(has({0, 2, 0}, GhostKind::Changed));
    ASSERT_EQ(lines.points.size(), 1u);
    EXPECT_EQ(lines.kindOfPoint[0], GhostKind::Changed);
    EXPECT_EQ(lines.points[0].x, 7);
}

TEST(GhostSelection, LeavesOutWhatCannotBeDrawn) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    RecordGeometry r = Base();
    r.vertices[0].x = kNaN;
    r.faces.push_back({1, 3, 99, 1});
    r.spheres[0].center.y = kNaN;
    r.boxes[0].maximum.z = std::numeric_limits<float>::infinity();
    geometry::GhostSelection selection;
    selection.ghost = Lists({0}, {0}, {0, 1}, {0, 1, 4});
    const geometry::GhostLines lines = geometry::BuildGhostLines(selection, r, r);
    // Only face 1 (corners 1, 3, 2) and vertex 1 are whole and finite.
    EXPECT_EQ(lines.kindOfSegment.size(), 3u);
    EXPECT_EQ(lines.points.size(), 1u);
}

}  // namespace
}  // namespace brantel
