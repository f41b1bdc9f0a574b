/*
 * Checks the path from a geometry record to what is drawn. ComputeDrawStats judges the record
 * first: it counts elements that cannot be drawn, finds the bounds and gives each surface value a
 * row in ascending order. Most of the mesh builders take the record together with these statistics
 * and refer to surfaces by row, so the statistics must come from the same record. One small
 * fixture with known defects serves many of the tests, and its numbers reappear in their expected
 * values. The box edge, circle and icosphere builders need no record and are tested by their
 * geometric properties.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "geometry/DrawStats.h"
#include "geometry/MeshBuffers.h"
#include "report/SurfacePalette.h"

namespace brantel::geometry {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Faces 0, 2 drawable; face 1 points beyond the vertex count; face 3 uses the
// NaN vertex 4; vertex 5 is used by no face, vertex 3 only by face 1 (not drawn).
RecordGeometry Fixture() {
    RecordGeometry g;
    // Seven vertices, numbered 0 to 6, so the 7 in face 1 is the first number out of range.
    // Changing an entry here shifts the expected counts, bounds and rows in the tests below.
    g.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-7, 0, 0}, {0, kNaN, 0}, {3, 3, 3}, {0, 0, 1}};
    g.faces = {{0, 1, 2, 40}, {0, 3, 7, 40}, {0, 2, 6, 5}, {0, 1, 4, 4294967295u}};
    // The second sphere has an infinite radius and the second box a NaN corner. Neither can be
    // drawn, but their surface values 40 and 5 still count in the legend.
    g.spheres = {{1, {0, 0, -2}, 5}, {kInf, {0, 0, 0}, 40}};
    g.boxes = {{{1, 1, 1}, {2, 2, 2}, 7}, {{kNaN, 0, 0}, {1, 1, 1}, 5}};
    // The header holds floats as raw bit patterns, hence the casts. Its box is finite while its
    // radius is NaN, so the two header checks must give different answers.
    g.header.minimum = {std::bit_cast<std::uint32_t>(-1.0f), 0, 0};
    g.header.maximum = {std::bit_cast<std::uint32_t>(4.0f), std::bit_cast<std::uint32_t>(4.0f), 0};
    g.header.radius = std::bit_cast<std::uint32_t>(kNaN);
    return g;
}

TEST(GeometryPalette, SurfaceValuesMapToFixedDistinctColours) {
    std::set<std::tuple<int, int, int>> first;
    for (std::uint32_t v = 0; v < kSurfacePalette.size(); ++v) {
        const Rgb c = SurfaceColour(v);
        // The set drops duplicates, so its size equals the palette's only if no two entries are
        // alike.
        first.insert({c.r, c.g, c.b});
    }
    EXPECT_EQ(first.size(), kSurfacePalette.size()) << "small values never share a colour";
    // Any value maps into the table, the same each time.
    for (const std::uint32_t v : {20u, 21u, 1000u, 65535u, 4294967295u}) {
        // With 20 entries, 20 and 1000 fall on entry 0, 21 on entry 1, and 65535 and 4294967295 on
        // entry 15.
        EXPECT_EQ(SurfaceColour(v), SurfaceColour(v % static_cast<std::uint32_t>(kSurfacePalette.size())));
    }
    EXPECT_EQ(SurfaceColour(0), (Rgb{230, 25, 75}));
    EXPECT_EQ(SurfaceColour(4294967295u), (Rgb{120, 255, 190}));  // 4294967295 % 20 == 15
    const ColourF f = ToColourF({255, 0, 51});
    EXPECT_FLOAT_EQ(f.r, 1);
    EXPECT_FLOAT_EQ(f.g, 0);
    EXPECT_FLOAT_EQ(f.b, 0.2f);
}

TEST(GeometryDrawStats, CountsWhatCannotBeDrawnAndWhy) {
    const DrawStats s = ComputeDrawStats(Fixture());
    EXPECT_EQ(s.faces, 4u);
    EXPECT_EQ(s.vertices, 7u);
    EXPECT_EQ(s.spheres, 2u);
    EXPECT_EQ(s.boxes, 2u);
    EXPECT_EQ(s.facesBeyondVertexCount, 1u);
    EXPECT_EQ(s.facesWithNonFiniteCorner, 1u);
    // Of the 4 faces, one with a vertex out of range and one with a NaN corner drop out. Each is
    // counted under one reason only, so the subtraction gives 2.
    EXPECT_EQ(s.drawnFaces(), 2u);
    // This is vertex 4. No drawn face uses it either, but it is not among the unused vertices
    // below, which are finite and can be shown as points.
    EXPECT_EQ(s.nonFiniteVertices, 1u);
    EXPECT_EQ(s.nonFiniteSpheres, 1u);
    EXPECT_EQ(s.nonFiniteBoxes, 1u);
    // Vertex 3 (used only by the face that is not drawn) and vertex 5.
    EXPECT_EQ(s.unusedVertices, 2u);
    EXPECT_TRUE(s.headerBoundsFinite);
    EXPECT_FALSE(s.headerSphereFinite);
}

TEST(GeometryDrawStats, BoundsHoldEverythingDrawnAndNothingElse) {
    const DrawStats s = ComputeDrawStats(Fixture());
    // The sphere of radius 1 around (0, 0, -2) supplies the lowest y, -1, and the lowest z, -3.
    // Had the infinite sphere or the NaN box been taken in, no finite bounds could result.
    ASSERT_FALSE(s.bounds.empty());
    // x from the unused vertex 3 (-7) to the header maximum (4); z from the sphere (-3) to vertex 5 (3).
    EXPECT_EQ(s.bounds.minimum, (Vec3f{-7, -1, -3}));
    EXPECT_EQ(s.bounds.maximum, (Vec3f{4, 4, 3}));
}

TEST(GeometryDrawStats, LegendRowsAscendWithColoursAndCounts) {
    const DrawStats s = ComputeDrawStats(Fixture());
    // The legend counts elements whether or not they can be drawn. Value 40 has the infinite
    // sphere and faces 0 and 1, though only face 0 is drawn; the last row belongs to face 3 alone,
    // which is not drawn at all.
    ASSERT_EQ(s.surfaces.size(), 4u);
    const struct {
        std::uint32_t surface, spheres, boxes, faces;
    } expected[] = {{5, 1, 1, 1}, {7, 0, 1, 0}, {40, 1, 0, 2}, {4294967295u, 0, 0, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.surfaces[i].surface, expected[i].surface);
        EXPECT_EQ(s.surfaces[i].colour, SurfaceColour(expected[i].surface));
        EXPECT_EQ(s.surfaces[i].spheres, expected[i].spheres);
        EXPECT_EQ(s.surfaces[i].boxes, expected[i].boxes);
        EXPECT_EQ(s.surfaces[i].faces, expected[i].faces);
        EXPECT_EQ(s.rowOf(expected[i].surface), static_cast<int>(i));
    }
    // 6 lies between two rows and 0 before the first, so a search that returns the nearest row
    // would fail here.
    EXPECT_EQ(s.rowOf(6), -1);
    EXPECT_EQ(s.rowOf(0), -1);
}

TEST(GeometryDrawStats, EmptyRecordDrawsNothing) {
    RecordGeometry g;
    // One bad coordinate is enough to make the header's box or sphere unusable. With no elements
    // either, nothing is left to give bounds.
    g.header.minimum = g.header.maximum = {std::bit_cast<std::uint32_t>(kNaN), 0, 0};
    g.header.center = {std::bit_cast<std::uint32_t>(kInf), 0, 0};
    const DrawStats s = ComputeDrawStats(g);
    EXPECT_TRUE(s.bounds.empty());
    EXPECT_TRUE(s.surfaces.empty());
    EXPECT_FALSE(s.headerBoundsFinite);
    EXPECT_FALSE(s.headerSphereFinite);
}

TEST(GeometryMesh, TrianglesSkipFacesThatCannotBeDrawn) {
    const RecordGeometry g = Fixture();
    const DrawStats s = ComputeDrawStats(g);
    const TriangleMesh mesh = BuildTriangleMesh(g, s);
    // Faces 0 and 2 remain and become triangles 0 and 1. From here on triangle and face numbers
    // differ, and faceOf and triangleOf translate between them.
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 6}));
    ASSERT_EQ(mesh.triangleCount(), 2u);
    EXPECT_EQ(mesh.faceOf(0), 0u);
    EXPECT_EQ(mesh.faceOf(1), 2u);
    EXPECT_EQ(mesh.triangleOf(0), 0);
    EXPECT_EQ(mesh.triangleOf(2), 1);
    EXPECT_EQ(mesh.triangleOf(1), -1);
    EXPECT_EQ(mesh.triangleOf(3), -1);
    // There is no face 4: a number past the end gives -1 as well, like a face that was skipped.
    EXPECT_EQ(mesh.triangleOf(4), -1);
    EXPECT_EQ(mesh.rowOfTriangle, (std::vector<std::uint32_t>{2, 0}));  // values 40 and 5
}

TEST(GeometryMesh, EveryFaceDrawnNeedsNoFaceMap) {
    RecordGeometry g;
    g.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    g.faces = {{0, 1, 2, 3}, {2, 1, 0, 3}, {0, 2, 1, 9}};
    const TriangleMesh mesh = BuildTriangleMesh(g, ComputeDrawStats(g));
    // When no face is skipped the two numberings are the same, so the map is left empty and faceOf
    // returns its argument.
    EXPECT_TRUE(mesh.faceOfTriangle.empty());
    EXPECT_EQ(mesh.faceOf(2), 2u);
    EXPECT_EQ(mesh.triangleOf(2), 2);
    EXPECT_EQ(mesh.triangleOf(3), -1);
    EXPECT_EQ(mesh.rowOfTriangle, (std::vector<std::uint32_t>{0, 0, 1}));
    // Three triangles take 9 indices and 3 rows of 4 bytes each, 48 bytes in all; the empty map
    // adds nothing.
    EXPECT_EQ(mesh.memoryBytes(), (9 + 3) * sizeof(std::uint32_t));
}

// Every drawn triangle: its last corner carries its row, and its corners are
// the face's own in the face's turning order.
void ExpectProvokingMeshDraws(const RecordGeometry& g, const DrawStats& stats, const ProvokingMesh& mesh) {
    // The plain mesh serves as the reference for which faces are drawn, in which order and with
    // which row.
    const TriangleMesh plain = BuildTriangleMesh(g, stats);
    ASSERT_EQ(mesh.triangleCount(), plain.triangleCount());
    EXPECT_EQ(mesh.faceOfTriangle, plain.faceOfTriangle);
    ASSERT_EQ(mesh.rowOfVertex.size(), g.vertices.size() + mesh.copies.size());
    // Numbers past the record's vertices refer to the copies. With 3 vertices, number 4 means
    // copies[1].
    const auto position = [&](std::uint32_t v) {
        return v < g.vertices.size() ? g.vertices[v] : mesh.copies[v - g.vertices.size()];
    };
    for (std::uint32_t t = 0; t < mesh.triangleCount(); ++t) {
        const Face& face = g.faces[plain.faceOf(t)];
        const std::uint32_t* corner = &mesh.indices[3 * std::size_t{t}];
        EXPECT_EQ(mesh.rowOfVertex[corner[2]], plain.rowOfTriangle[t]) << "triangle " << t;
        const Vec3f want[3] = {g.vertices[face.a], g.vertices[face.b], g.vertices[face.c]};
        bool rotated = false;
        // The builder may turn a triangle to bring a suitable corner last, but must not mirror it.
        // For corners 0, 1, 2 the order 1, 2, 0 is accepted and 0, 2, 1 is not. Positions are
        // compared, not numbers, because a corner may be a copy.
        for (int r = 0; r < 3; ++r) {
            rotated = rotated || (position(corner[0]) == want[r] && position(corner[1]) == want[(r + 1) % 3] &&
                                  position(corner[2]) == want[(r + 2) % 3]);
        }
        EXPECT_TRUE(rotated) << "triangle " << t;
    }
}

TEST(GeometryMesh, ProvokingCornersCarryTheRowsWithFewCopies) {
    // A grid of 40 x 40 quads in four regions of rows.
    RecordGeometry g;
    for (std::uint32_t y = 0; y <= 40; ++y) {
        for (std::uint32_t x = 0; x <= 40; ++x) g.vertices.push_back({static_cast<float>(x), static_cast<float>(y), 0});
    }
    for (std::uint32_t y = 0; y < 40; ++y) {
        for (std::uint32_t x = 0; x < 40; ++x) {
            // A line of the grid has 41 vertices, so v + 41 is the one above v and v + 42 the one
            // above and to the right. The surface is 0 to 3, one value per quarter of the grid.
            const std::uint32_t v = y * 41 + x, surface = (x < 20 ? 0u : 1u) + (y < 20 ? 0u : 2u);
            g.faces.push_back({v, v + 1, v + 42, surface});
            g.faces.push_back({v, v + 42, v + 41, surface});
        }
    }
    const DrawStats stats = ComputeDrawStats(g);
    const ProvokingMesh mesh = BuildProvokingMesh(g, stats);
    ExpectProvokingMeshDraws(g, stats, mesh);
    // The two border lines hold 41 + 41 - 1 = 81 vertices, so copying each vertex on them would
    // already be too many.
    EXPECT_LT(mesh.copies.size(), 80u) << "copies only where regions meet";
}

TEST(GeometryMesh, ProvokingCornersCopyAVertexWhereRowsRunOut) {
    RecordGeometry g;
    g.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // One triangle in five rows: three corners for the first three, copies for the rest.
    g.faces = {{0, 1, 2, 10}, {0, 1, 2, 11}, {0, 1, 2, 12}, {0, 1, 2, 13}, {2, 0, 1, 14}, {0, 1, 2, 13}};
    const DrawStats stats = ComputeDrawStats(g);
    const ProvokingMesh mesh = BuildProvokingMesh(g, stats);
    ExpectProvokingMeshDraws(g, stats, mesh);
    EXPECT_EQ(mesh.copies.size(), 2u) << "row 13 shares its copy";
    // Faces that cannot be drawn are left out here too.
    const RecordGeometry bad = Fixture();
    const DrawStats badStats = ComputeDrawStats(bad);
    ExpectProvokingMeshDraws(bad, badStats, BuildProvokingMesh(bad, badStats));
}

TEST(GeometryMesh, OtherElementsKeepTheirNumbersAndRows) {
    const RecordGeometry g = Fixture();
    const DrawStats s = ComputeDrawStats(g);
    const auto spheres = BuildSphereInstances(g, s);
    ASSERT_EQ(spheres.size(), 1u);
    // The instance keeps the sphere's number in the record, so it can be traced back although
    // others are left out. Row 0 is surface value 5.
    EXPECT_EQ(spheres[0].sphere, 0u);
    EXPECT_EQ(spheres[0].row, 0u);
    const LineSet boxes = BuildBoxEdges(g, s);
    // Only the finite box is drawn: 12 edges with 2 end points each, all in row 1, which is
    // surface value 7.
    EXPECT_EQ(boxes.points.size(), 24u);
    EXPECT_EQ(boxes.rowOfSegment, std::vector<std::uint32_t>(12, 1));
    EXPECT_EQ(boxes.elementOfSegment, std::vector<std::uint32_t>(12, 0));
    const PointSet points = BuildUnusedVertexPoints(g);
    EXPECT_EQ(points.vertexOfPoint, (std::vector<std::uint32_t>{3, 5}));
    EXPECT_EQ(points.positions, (std::vector<Vec3f>{{-7, 0, 0}, {3, 3, 3}}));
}

TEST(GeometryMesh, BoxEdgesAreTheTwelveEdgesEvenWithCornersSwapped) {
    // The side lengths are 3, 2 and 4. As all differ, an edge with the length of another axis is
    // noticed.
    const Vec3f a{4, 5, 6}, b{1, 3, 2};  // every coordinate of a above b
    const std::vector<Vec3f> points = BoxEdgePoints(a, b);
    ASSERT_EQ(points.size(), 24u);
    std::set<std::pair<std::tuple<float, float, float>, std::tuple<float, float, float>>> edges;
    int perAxis[3] = {0, 0, 0};
    for (std::size_t i = 0; i < points.size(); i += 2) {
        const Vec3f d = points[i + 1] - points[i];
        const int changed = (d.x != 0) + (d.y != 0) + (d.z != 0);
        ASSERT_EQ(changed, 1) << "an edge runs along one axis";
        const int axis = d.x != 0 ? 0 : d.y != 0 ? 1 : 2;
        ++perAxis[axis];
        EXPECT_FLOAT_EQ(std::fabs(d[axis]), std::fabs(a[axis] - b[axis]));
        auto p = std::make_tuple(points[i].x, points[i].y, points[i].z);
        auto q = std::make_tuple(points[i + 1].x, points[i + 1].y, points[i + 1].z);
        // The end points are put in order first, so an edge listed twice in opposite directions
        // counts once and the total falls below 12.
        edges.insert({std::min(p, q), std::max(p, q)});
        for (const Vec3f& corner : {points[i], points[i + 1]}) {
            for (int k = 0; k < 3; ++k) EXPECT_TRUE(corner[k] == a[k] || corner[k] == b[k]);
        }
    }
    EXPECT_EQ(edges.size(), 12u);
    EXPECT_EQ(perAxis[0], 4);
    EXPECT_EQ(perAxis[1], 4);
    EXPECT_EQ(perAxis[2], 4);
}

TEST(GeometryMesh, CircleIsClosedAndRound) {
    const Vec3f centre{1, 2, 3};
    const std::vector<Vec3f> points = CirclePoints(centre, 2.5f, {1, 0, 0}, {0, 0, 1}, 48);
    // Each of the 48 segments has its own two end points, so inner points appear twice.
    ASSERT_EQ(points.size(), 96u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(Length(points[i] - centre), 2.5f, 1e-5f);
        EXPECT_FLOAT_EQ(points[i].y, 2);
        // An odd index is the end of a segment and the next one the start of the following. They
        // must be equal to the last bit, as must the closing point, which an angle of a full turn
        // would not give after rounding.
        if (i % 2 == 1 && i + 1 < points.size()) {
            EXPECT_EQ(points[i], points[i + 1]) << "segments join";
        }
    }
    EXPECT_EQ(points.back(), points.front()) << "the last segment returns to the start";
}

class Icosphere : public ::testing::TestWithParam<int> {};

TEST_P(Icosphere, IsAClosedUnitSphereFacingOutwards) {
    const int n = GetParam();
    const SphereMesh mesh = BuildIcosphere(n);
    const std::size_t triangles = mesh.indices.size() / 3;
    // Each subdivision splits a triangle into four, so the count is 20 * 4^n: 20, 80, 320 and 1280
    // for the levels tested.
    EXPECT_EQ(triangles, 20u << (2 * n));
    std::set<std::pair<std::uint32_t, std::uint32_t>> edgeSet;
    for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
        // Neighbouring triangles run along a shared edge in opposite directions. Ordering the two
        // numbers makes both the same entry.
        for (std::size_t k = 0; k < 3; ++k) edgeSet.insert(std::minmax(mesh.indices[i + k], mesh.indices[i + (k + 1) % 3]));
    }
    const std::size_t edges = edgeSet.size();
    EXPECT_EQ(edges * 2, triangles * 3) << "every edge shared by two triangles";
    // Euler's formula for a closed surface of genus 0.
    EXPECT_EQ(static_cast<long>(mesh.positions.size()) - static_cast<long>(edges) + static_cast<long>(triangles), 2);
    // For level 0 the sum is 12 - 30 + 20 = 2. The first difference is negative, hence the signed
    // type. Vertices that were duplicated instead of shared would break this count or the one
    // above.
    for (const Vec3f& p : mesh.positions) EXPECT_NEAR(Length(p), 1, 1e-6f);
    for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
        const Vec3f a = mesh.positions[mesh.indices[i]], b = mesh.positions[mesh.indices[i + 1]],
                    c = mesh.positions[mesh.indices[i + 2]];
        // The cross product is the normal that follows from the order of the corners, and a + b +
        // c points from the centre of the sphere towards the triangle. A positive product means
        // that the corners run counter-clockwise seen from outside.
        EXPECT_GT(Dot(Cross(b - a, c - a), a + b + c), 0) << "triangle " << i / 3 << " faces inwards";
    }
}

INSTANTIATE_TEST_SUITE_P(Geometry, Icosphere, ::testing::Values(0, 1, 2, 3));

}  // namespace
}  // namespace brantel::geometry
