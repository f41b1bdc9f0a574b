/*
 * Checks that a ray picks the nearest drawn element of a record, and that the tree used to find it
 * gives the right answer quickly. One small record serves a table of rays with known answers,
 * while a large random record is compared with a plain loop over its elements. The triangle and
 * box intersections are also tested directly, since that loop relies on them. The last tests build
 * the tree on its own from awkward centres and look at its depth, its completeness and how much it
 * prunes. No state is shared: each test builds its own record or tree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "geometry/Camera.h"
#include "geometry/Picker.h"
#include "geometry/RecordGeometry.h"

namespace brantel::geometry {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One of everything, and one of each kind of element that cannot be drawn:
//  faces 0, 1: the square [0,2]x[0,2] at z = 0
//  face 2: a corner beyond the vertex count, lying where x in [10,12]
//  face 3: a non-finite corner (vertex 5), with its finite corners at x in [10,12]
//  face 4: the square's twin at z = 1, x in [0,1] only
//  sphere 0: radius 1 at (5, 0, 0); sphere 1: infinite radius at (20, 0, 0);
//  sphere 2: negative radius -1 at (5, 5, 0) (drawn with its size)
//  box 0: (-5,-1,-1)..(-3,1,1); box 1: NaN corner near (-10, 0, 0); box 2: corners
//  swapped (9,9,9)..(7,7,7); box 3: (-1,-1,-1)..(3,3,0.5) around faces 0, 1 and 4's lower part
//  vertex 4 at (0, 5, 0) and vertex 9 at (0, 7, 3): used by no face, drawn as points
RecordGeometry Fixture() {
    // The pick cases name elements by index and the faces name vertices by position, so a new
    // element belongs at the end of its list. It must also lie clear of the rays already in the
    // table, or their expected answers change.
    RecordGeometry g;
    g.vertices = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 5, 0}, {kNaN, 0, 0},
                  {10, 0, 0}, {12, 0, 0}, {0, 0, 1}, {0, 7, 3}, {1, 0, 1}, {0, 1, 1}};
    g.faces = {{0, 1, 2, 7}, {0, 2, 3, 7}, {6, 7, 99, 8}, {6, 7, 5, 8}, {8, 10, 11, 9}};
    g.spheres = {{1, {5, 0, 0}, 1}, {kInf, {20, 0, 0}, 1}, {-1, {5, 5, 0}, 2}};
    g.boxes = {{{-5, -1, -1}, {-3, 1, 1}, 3},
               {{-11, -1, -1}, {kNaN, 1, 1}, 3},
               {{9, 9, 9}, {7, 7, 7}, 4},
               {{-1, -1, -1}, {3, 3, 0.5f}, 5}};
    return g;
}

// The direction has length 1, so a pick's distance is simply the height fallen: from z = 10 to
// face 4 at z = 1 it is 9.
Ray Down(float x, float y, float z = 10) { return {{x, y, z}, {0, 0, -1}}; }
Ray Up(float x, float y, float z = -10) { return {{x, y, z}, {0, 0, 1}}; }

struct PickCase {
    // Becomes part of the gtest test name through the function at the end of the instantiation, so
    // it must be unique and free of spaces and punctuation.
    std::string name;
    Ray ray;
    std::optional<Pick> expected;
    // The first number is a fixed reach, the second a reach per unit of distance. With {0, 0.002},
    // vertex 9 is 0.2 off the ray: at distance 107 the reach is 0.214 and it is picked, at
    // distance 1 the reach is 0.002 and it is not.
    PickTolerance tolerance{};
};

class PickerFixture : public ::testing::TestWithParam<PickCase> {};

TEST_P(PickerFixture, PicksNearestDrawn) {
    const RecordGeometry geometry = Fixture();
    const Picker picker(geometry);
    const PickCase& c = GetParam();
    const std::optional<Pick> got = picker.pick(c.ray, c.tolerance);
    // Hit or miss has to agree before anything else: past this point a hit means that the expected
    // value exists too and can be dereferenced.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) return;
    EXPECT_EQ(got->kind, c.expected->kind);
    EXPECT_EQ(got->index, c.expected->index);
    EXPECT_NEAR(got->distance, c.expected->distance, 1e-4f);
}

// Faces and spheres win over boxes even when a box is nearer. In solidsBeforeBoxes the ray starts
// inside box 0, leaves it at distance 1 and enters box 3 at 3, yet sphere 0 at 8 is expected. From
// inside a sphere or box, the distance is that of the way out. On the edge shared by faces 0 and 1
// both are hit at 10, and the lower index is expected. The cases without a tolerance of their own
// must not catch a loose vertex nearby.
INSTANTIATE_TEST_SUITE_P(
    Geometry, PickerFixture,
    ::testing::Values(
        // The upper square (face 4) covers x + y <= 1 above faces 0 and 1.
        PickCase{"upperFaceFirst", Down(0.25f, 0.25f), Pick{PickKind::Face, 4, 9}},
        PickCase{"lowerFaceFromBelow", Up(0.25f, 0.25f), Pick{PickKind::Face, 0, 10}},
        PickCase{"faceOne", Down(0.5f, 1.5f), Pick{PickKind::Face, 1, 10}},
        PickCase{"faceZero", Down(1.5f, 0.5f), Pick{PickKind::Face, 0, 10}},
        PickCase{"sphereTop", Down(5, 0), Pick{PickKind::Sphere, 0, 9}},
        PickCase{"sphereSide", {{5, -10, 0}, {0, 1, 0}}, Pick{PickKind::Sphere, 0, 9}},
        PickCase{"fromInsideTheSphere", {{5, 0, 0}, {1, 0, 0}}, Pick{PickKind::Sphere, 0, 1}},
        PickCase{"negativeRadiusSphere", Down(5, 5.5f), Pick{PickKind::Sphere, 2, 10 - std::sqrt(0.75f)}},
        PickCase{"boxTop", Down(-4, 0), Pick{PickKind::Box, 0, 9}},
        PickCase{"boxCornersSwapped", Down(8, 8), Pick{PickKind::Box, 2, 1}},
        // Box 3 holds faces 0 and 1: the faces win wherever the ray meets them.
        PickCase{"faceInsideABox", Down(1.9f, 0.2f), Pick{PickKind::Face, 0, 10}},
        PickCase{"boxWhereNoFaceIs", Down(2.5f, 2.5f), Pick{PickKind::Box, 3, 9.5f}},
        PickCase{"vertexPointWithinTolerance", Down(0.05f, 5), Pick{PickKind::Vertex, 4, 10}, {0.1f, 0}},
        PickCase{"vertexPointOutsideTolerance", Down(0.05f, 5), std::nullopt, {0.01f, 0}},
        PickCase{"vertexToleranceGrowsWithDistance", {{0.2f, -100, 3}, {0, 1, 0}}, Pick{PickKind::Vertex, 9, 107},
                 {0, 0.002f}},
        PickCase{"vertexToleranceTooSmallNearby", {{0.2f, 6, 3}, {0, 1, 0}}, std::nullopt, {0, 0.002f}},
        PickCase{"miss", Down(50, 50), std::nullopt},
        PickCase{"pointingAway", Up(5, 0, 10), std::nullopt},
        PickCase{"sphereWithInfiniteRadiusIsNotDrawn", Down(20, 0), std::nullopt},
        PickCase{"sphereWithInfiniteRadiusFarAway", Down(200, 0), std::nullopt},
        PickCase{"boxWithNaNCornerIsNotDrawn", Down(-10.5f, 0), std::nullopt},
        PickCase{"faceBeyondVertexCountIsNotDrawn", Down(11, 0.0f, 10), std::nullopt},
        PickCase{"faceOnItsEdgeLine", {{11, -1, 0}, {0, 1, 0}}, std::nullopt},
        PickCase{"sharedEdgeOfTwoFaces", Down(1, 1), Pick{PickKind::Face, 0, 10}},
        PickCase{"alongTheAxisOfNoSlab", {{-4, 0, 0}, {-1, 0, 0}}, Pick{PickKind::Box, 0, 1}},
        PickCase{"solidsBeforeBoxes", {{-4, 0, 0}, {1, 0, 0}}, Pick{PickKind::Sphere, 0, 8}}),
    [](const auto& param) { return param.param.name; });

TEST(GeometryPicker, NothingDrawableMeansNothingPicked) {
    RecordGeometry g;
    g.vertices = {{0, 0, 0}, {1, 0, 0}, {kNaN, 1, 0}, {kInf, 0, 0}};
    // Each face is undrawable for a different reason: a NaN corner, an index past the four
    // vertices, the largest 32-bit index (adding 1 to it would wrap to 0), and an infinite corner.
    g.faces = {{0, 1, 2, 0}, {0, 1, 7, 0}, {4294967295u, 0, 1, 0}, {0, 1, 3, 0}};
    g.spheres = {{kNaN, {0, 0, 0}, 0}, {1, {kNaN, 0, 0}, 0}};
    g.boxes = {{{-kInf, 0, 0}, {1, 1, 1}, 0}};
    const Picker picker(g);
    // Vertices 0 and 1 are used by no drawn face: they alone can be picked.
    for (float x = -2; x <= 2; x += 0.125f) {
        // Steps of 0.125 are exact in binary, so the grid passes exactly through (0, 0) and (1,
        // 0). With a reach of 0.01, no other ray of the grid comes near those two vertices.
        for (float y = -2; y <= 2; y += 0.125f) {
            const auto got = picker.pick(Down(x, y), {0.01f, 0});
            if (got) {
                EXPECT_EQ(got->kind, PickKind::Vertex);
                EXPECT_TRUE(got->index == 0 || got->index == 1) << got->index;
            }
        }
    }
    // The loop above also accepts a miss everywhere, so this line makes sure that a loose vertex
    // really is found.
    EXPECT_EQ(picker.pick(Down(1, 0), {0.01f, 0}), (Pick{PickKind::Vertex, 1, 10}));
}

// The tolerance is generous on purpose: a miss here can only come from there being nothing to
// pick.
TEST(GeometryPicker, EmptyRecordPicksNothing) {
    const RecordGeometry g;
    const Picker picker(g);
    EXPECT_FALSE(picker.pick(Down(0, 0), {1, 1}));
}

TEST(GeometryPicker, RayFromTheCameraThroughAProjectedFacePicksIt) {
    const RecordGeometry geometry = Fixture();
    const Picker picker(geometry);
    Camera camera;
    Bounds bounds;
    bounds.add({-5, -1, -1});
    bounds.add({12, 9, 9});
    camera.fit(bounds);
    // From above, turned: face 4 (z = 1) covers x + y <= 1 only.
    camera.viewAlong(AxisView::Top, false);
    camera.orbit(40, 0);
    // The point has y > x, which puts it in face 1 rather than face 0, and x + y = 2.1 keeps it
    // out from under face 4.
    const auto pixel = camera.project({0.2f, 1.9f, 0}, 640, 480);
    ASSERT_TRUE(pixel);
    // The window size must be the one given to project, because this call has to undo that
    // projection.
    const auto got = picker.pick(camera.rayThroughPixel(pixel->x, pixel->y, 640, 480));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, PickKind::Face);
    EXPECT_EQ(got->index, 1u);
}

// The hierarchy must find what a test of every element finds.
TEST(GeometryPicker, HierarchyAgreesWithTestingEveryElement) {
    // A fixed seed makes a failure repeatable. The standard leaves the distributions' exact output
    // to the library, so no check below may depend on particular coordinates.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> coordinate(-50, 50), offset(-2, 2);
    RecordGeometry g;
    for (int i = 0; i < 30000; ++i) g.vertices.push_back({coordinate(random), coordinate(random), coordinate(random)});
    // Takes the vertices three at a time, the last face using 29997 to 29999. All 30000 thus
    // belong to a face and none is left as a loose point, which is why the comparison below need
    // not consider vertices.
    for (std::uint32_t i = 0; i + 2 < 30000; i += 3) {
        // Small triangles around the first corner, so that rays meet many of them.
        g.vertices[i + 1] = g.vertices[i] + Vec3f{offset(random), offset(random), offset(random)};
        g.vertices[i + 2] = g.vertices[i] + Vec3f{offset(random), offset(random), offset(random)};
        g.faces.push_back({i, i + 1, i + 2, i % 7});
    }
    for (int i = 0; i < 200; ++i) {
        // The offset runs from -2 to 2, so some radii are negative. The comparison below takes
        // their absolute value, as the picker is expected to.
        g.spheres.push_back({offset(random), {coordinate(random), coordinate(random), coordinate(random)}, 1});
        const Vec3f corner{coordinate(random), coordinate(random), coordinate(random)};
        // Offsets of either sign leave minimum above maximum on some axes, like the fixture's box
        // 2.
        g.boxes.push_back({corner, corner + Vec3f{offset(random), offset(random), offset(random)}, 2});
    }
    const Picker picker(g);
    int hits = 0;
    for (int r = 0; r < 400; ++r) {
        // Origins reach out to 100 on each axis while aims stay within 25 of the middle, so that
        // the rays tend to cross the crowded region.
        const Vec3f origin{coordinate(random) * 2, coordinate(random) * 2, coordinate(random) * 2};
        const Vec3f aim{coordinate(random) * 0.5f, coordinate(random) * 0.5f, coordinate(random) * 0.5f};
        const Ray ray{origin, Normalized(aim - origin)};
        std::optional<Pick> expected;
        const auto consider = [&](PickKind kind, std::size_t i, std::optional<float> t) {
            // The strict comparison keeps the first element on a tie, so the order of the loops
            // below matters: faces, then spheres, each by rising index.
            if (t && (!expected || *t < expected->distance)) expected = Pick{kind, static_cast<std::uint32_t>(i), *t};
        };
        for (std::size_t i = 0; i < g.faces.size(); ++i) {
            const Face& f = g.faces[i];
            consider(PickKind::Face, i, IntersectTriangle(ray, g.vertices[f.a], g.vertices[f.b], g.vertices[f.c]));
        }
        for (std::size_t i = 0; i < g.spheres.size(); ++i) {
            consider(PickKind::Sphere, i, IntersectSphere(ray, g.spheres[i].center, std::fabs(g.spheres[i].radius)));
        }
        // Boxes count only when no face or sphere was met, the same precedence the picker has to
        // follow. Merging this loop with the others would let a nearer box win.
        if (!expected) {
            for (std::size_t i = 0; i < g.boxes.size(); ++i) {
                consider(PickKind::Box, i, IntersectBox(ray, g.boxes[i].minimum, g.boxes[i].maximum));
            }
        }
        const auto got = picker.pick(ray);
        ASSERT_EQ(got.has_value(), expected.has_value()) << "ray " << r;
        if (!got) continue;
        ++hits;
        EXPECT_EQ(got->kind, expected->kind) << "ray " << r;
        EXPECT_EQ(got->index, expected->index) << "ray " << r;
        EXPECT_FLOAT_EQ(got->distance, expected->distance) << "ray " << r;
    }
    EXPECT_GT(hits, 100) << "the rays should meet something often enough to test the hierarchy";
}

struct TriangleCase {
    std::string name;
    Ray ray;
    std::optional<float> expected;
};

class TriangleIntersection : public ::testing::TestWithParam<TriangleCase> {};

TEST_P(TriangleIntersection, MatchesTheKnownAnswer) {
    // The triangle covers x + y <= 4 in the plane z = 0, with x and y not negative.
    const auto got = IntersectTriangle(GetParam().ray, {0, 0, 0}, {4, 0, 0}, {0, 4, 0});
    ASSERT_EQ(got.has_value(), GetParam().expected.has_value());
    if (got) {
        EXPECT_FLOAT_EQ(*got, *GetParam().expected);
    }
}

// Both sides count as hits, and so do edges and corners: (2, 2) sums to exactly 4 and is hit,
// (2.01, 2) is just over and is missed. The slanted ray goes from (0, 0, 2) to (1, 1, 0), a length
// of sqrt(1 + 1 + 4).
INSTANTIATE_TEST_SUITE_P(
    Geometry, TriangleIntersection,
    ::testing::Values(TriangleCase{"inside", Down(1, 1, 3), 3.0f}, TriangleCase{"backSide", Up(1, 1, -2), 2.0f},
                      TriangleCase{"onTheLongEdge", Down(2, 2, 5), 5.0f},
                      TriangleCase{"corner", Down(0, 0, 1), 1.0f},
                      TriangleCase{"justOutside", Down(2.01f, 2, 5), std::nullopt},
                      TriangleCase{"behindTheOrigin", Down(1, 1, -1), std::nullopt},
                      TriangleCase{"parallelInThePlane", {{-1, 1, 0}, {1, 0, 0}}, std::nullopt},
                      TriangleCase{"slanted", {{0, 0, 2}, Normalized({1, 1, -2})}, std::sqrt(6.0f)}),
    [](const auto& param) { return param.param.name; });

TEST(GeometryPicker, DegenerateTrianglesAreNeverHit) {
    // The ray passes right through the line the three corners lie on, so only the missing area can
    // make this a miss.
    EXPECT_FALSE(IntersectTriangle(Down(1, 0), {0, 0, 0}, {2, 0, 0}, {4, 0, 0}));
    EXPECT_FALSE(IntersectTriangle(Down(0, 0), {0, 0, 0}, {0, 0, 0}, {0, 0, 0}));
}

TEST(GeometryPicker, FlatBoxIsHitFromAboveAndMissedBeside) {
    // With no thickness, entry and exit fall together at z = 2, and 10 - 2 = 8 must still count as
    // a hit.
    EXPECT_EQ(IntersectBox(Down(0.5f, 0.5f), {0, 0, 2}, {1, 1, 2}), std::optional<float>(8.0f));
    EXPECT_FALSE(IntersectBox(Down(1.5f, 0.5f), {0, 0, 2}, {1, 1, 2}));
    // This ray runs parallel to the box at z = 3. Its direction has no z part, so the miss must
    // come from the origin lying outside the box's z range.
    EXPECT_FALSE(IntersectBox({{-1, 0.5f, 3}, {1, 0, 0}}, {0, 0, 2}, {1, 1, 2}));
}

TEST(GeometryPicker, HierarchyOfManyEqualBoxesStaysShallow) {
    // Every primitive in one place: the median split still halves the count.
    std::vector<Bvh::Item> items(100000, Bvh::Item{{1.5f, 1.5f, 1.5f}, 0});
    // Has to happen before the items are moved into the tree. The numbers let the tree tell the
    // primitives apart, as their centres are all equal.
    for (std::uint32_t i = 0; i < items.size(); ++i) items[i].primitive = i;
    const Bvh bvh(std::move(items), [](std::uint32_t, Bounds& into) {
        into.add({1, 1, 1});
        into.add({2, 2, 2});
    });
    // Depth by walking down the left side.
    int depth = 0;
    std::uint32_t node = 0;
    // A count of 0 marks an inner node, whose first is then the index of its left child. Any other
    // count marks a leaf and ends the walk.
    while (bvh.nodes()[node].count == 0) {
        node = bvh.nodes()[node].first;
        ++depth;
    }
    // Halving 100000 sixteen times leaves fewer than two items to a node, so an even split has no
    // need to go deeper.
    EXPECT_LE(depth, 16);
    EXPECT_EQ(bvh.order().size(), 100000u);
    // Infinity lets the first hit through whatever its distance. The traversal then lowers this
    // variable itself, as the check on it afterwards shows.
    float best = kInf;
    int visited = 0;
    bvh.traverse(Down(1.5f, 1.5f), best,
                 [&](std::uint32_t, float) {
                     ++visited;
                     return std::optional<float>(8.0f);
                 },
                 [](const Bvh::Node&) { return 0.0f; });
    EXPECT_EQ(best, 8.0f);
    // Every node has the same bounds, so the ray enters each one at 10 - 2 = 8. Once a hit at 8 is
    // known, a node entered at 8 can offer nothing nearer and must be skipped.
    EXPECT_LT(visited, 100000) << "a hit prunes the leaves behind it";
}

// Walks the whole tree from node 0 with a list of pending nodes instead of recursion, so a badly
// deep tree fails the depth check rather than exhausting the call stack. The root counts as depth
// 0.
int MaxDepth(const Bvh& bvh) {
    int deepest = 0;
    std::vector<std::pair<std::uint32_t, int>> pending{{0, 0}};
    while (!pending.empty()) {
        // The pair is copied out, because pop_back destroys the element it came from.
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        if (bvh.nodes()[node].count == 0) {
            pending.push_back({bvh.nodes()[node].first, depth + 1});
            // The right child has no index of its own in the node: it directly follows the left
            // one.
            pending.push_back({bvh.nodes()[node].first + 1, depth + 1});
        }
    }
    return deepest;
}

TEST(GeometryPicker, HierarchyOfLopsidedSpreadsStaysShallowAndFindsEachPrimitive) {
    // Centres crowding towards one end: halving the spread would peel off a
    // few at a time, and the tree would grow as deep as the count.
    const std::uint32_t n = 50000;
    // The largest exponent is about 0.00176 * 49999 = 88, just below the 88.7 or so at which a
    // float exponential overflows; a larger n needs a smaller step. The centres double about every
    // 394 entries (ln 2 / 0.00176), so cutting the spread in the middle would split off only about
    // that many at a time.
    std::vector<Vec3f> centres;
    // Each up to 3e38 is 1.00176 times the one before.
    for (std::uint32_t i = 0; i < n; ++i) centres.push_back({std::exp(0.00176f * static_cast<float>(i)), 0, 0});
    std::vector<Bvh::Item> items;
    for (std::uint32_t i = 0; i < n; ++i) items.push_back({centres[i], i});
    const Bvh bvh(std::move(items), [&](std::uint32_t i, Bounds& into) { into.add(centres[i]); });
    EXPECT_LE(MaxDepth(bvh), 45);  // log base 4/3 of n / 8 is about 30; halving alone makes 120
    // Sorted as a copy, since the tree itself is const. A primitive lost or stored twice would
    // shift the sorted numbers away from 0, 1, 2 and so on.
    std::vector<std::uint32_t> order = bvh.order();
    std::sort(order.begin(), order.end());
    for (std::uint32_t i = 0; i < n; ++i) ASSERT_EQ(order[i], i) << "every primitive once";
    // Covers the crowded low end, the middle and the far end, where the coordinates are near the
    // limit of a float.
    for (const std::uint32_t target : {0u, 1u, 777u, n / 2, n - 1}) {
        float best = kInf;
        std::optional<std::uint32_t> found;
        // All centres have y = 0 and z = 0, so every node's bounds are flat in both. The ray runs
        // exactly in the plane y = 0, and touching the bounds has to count as meeting them.
        const Ray ray{{centres[target].x, 0, 5}, {0, 0, -1}};
        bvh.traverse(ray, best,
                     [&](std::uint32_t i, float) -> std::optional<float> {
                         // Exact comparison works because the ray's x was copied from the same
                         // array and does not change along the ray.
                         if (centres[i].x != centres[target].x) return std::nullopt;
                         found = i;
                         return 5.0f;
                     },
                     [](const Bvh::Node&) { return 0.0f; });
        ASSERT_TRUE(found) << target;
        EXPECT_EQ(centres[*found].x, centres[target].x);
    }
}

}  // namespace
}  // namespace brantel::geometry
