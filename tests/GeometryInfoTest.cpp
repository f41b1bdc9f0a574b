// The geometry window's texts about one element and a measurement, and the
// normals it draws: the arithmetic behind them and the words around it.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "geometry/Camera.h"
#include "geometry/CoarseMesh.h"
#include "geometry/DrawStats.h"
#include "geometry/ElementInfo.h"
#include "geometry/MeshBuffers.h"
#include "geometry/Picker.h"

namespace brantel {
namespace {

using geometry::PickKind;
using geometry::Vec3f;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A 3-4-5 right triangle in the xy plane, a face past the vertex count, a
// face without area, a box stored with its corners swapped, a sphere, and a
// vertex (0) that many faces use.
geometry::RecordGeometry Record() {
    geometry::RecordGeometry r;
    r.vertices = {{0, 0, 0}, {3, 0, 0}, {0, 4, 0}, {1.5f, 0, 0}, {-2.5f, 1e-7f, 3e38f}};
    r.faces = {{0, 1, 2, 9}, {0, 2, 7, 4}, {0, 3, 1, 5}};
    for (int k = 0; k < 5; ++k) r.faces.push_back({2, 1, 0, 6});
    r.spheres = {{0.25f, {1, -2, 0.5f}, 12}};
    r.boxes = {{{2, 2, 2}, {-1, 0.5f, 1}, 3}};
    return r;
}

TEST(GeometryInfo, TellsEachKindOfElementInEitherLanguage) {
    const geometry::RecordGeometry r = Record();
    const struct {
        ElementRef element;
        int language;
        std::string expected;
    } cases[] = {
        {{PickKind::Face, 0}, kEnglish,
         "Face 000\nSurface: 9\nCorner 1: Vertex 0 (0; 0; 0)\nCorner 2: Vertex 1 (3; 0; 0)\n"
         "Corner 3: Vertex 2 (0; 4; 0)\nArea: 6\nNormal: 0; 0; 1\nEdge lengths: 3; 5; 4\n"},
        // A corner beyond the vertex count: no area, normal or lengths to give.
        {{PickKind::Face, 1}, kEnglish,
         "Face 001\nSurface: 4\nCorner 1: Vertex 0 (0; 0; 0)\nCorner 2: Vertex 2 (0; 4; 0)\n"
         "Corner 3: Vertex 7 (missing)\n"},
        // Three corners on a line: no area and no direction.
        {{PickKind::Face, 2}, kEnglish,
         "Face 002\nSurface: 5\nCorner 1: Vertex 0 (0; 0; 0)\nCorner 2: Vertex 3 (1.5; 0; 0)\n"
         "Corner 3: Vertex 1 (3; 0; 0)\nArea: 0\nNormal: 0; 0; 0\nEdge lengths: 1.5; 1.5; 3\n"},
        {{PickKind::Sphere, 0}, kEnglish, "Sphere 000\nSurface: 12\nCentre: 1; -2; 0.5\nRadius: 0.25\n"},
        {{PickKind::Sphere, 0}, kGerman, "Kugel 000\nOberfl\xE4" "che: 12\nMittelpunkt: 1; -2; 0.5\nRadius: 0.25\n"},
        // The size is positive whichever corner the file stores first.
        {{PickKind::Box, 0}, kEnglish, "Box 000\nSurface: 3\nCorners: 2; 2; 2 | -1; 0.5; 1\nSize: 3; 1.5; 1\n"},
        {{PickKind::Vertex, 4}, kEnglish, "Vertex 004\n-2.5; 1e-07; 3e+38\nUsed by faces: -\n"},
        {{PickKind::Vertex, 3}, kGerman, "Vertex 003\n1.5; 0; 0\nBenutzt von Fl\xE4" "chen: 2\n"},
        {{PickKind::Face, 8}, kEnglish, "No element selected"},
        {{PickKind::Vertex, 5}, kGerman, "Kein Element gew\xE4hlt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(ElementInfoText(r, c.element, c.language), c.expected);
    }
}

TEST(GeometryInfo, VertexListsFacesUsingIt) {
    const geometry::RecordGeometry r = Record();
    EXPECT_EQ(ElementInfoText(r, {PickKind::Vertex, 0}, kEnglish, 3),
              "Vertex 000\n0; 0; 0\nUsed by faces: 0, 1, 2 and 5 more\n");
    EXPECT_EQ(ElementInfoText(r, {PickKind::Vertex, 0}, kGerman, 7),
              "Vertex 000\n0; 0; 0\nBenutzt von Fl\xE4" "chen: 0, 1, 2, 3, 4, 5, 6 und 1 weitere\n");
    EXPECT_EQ(ElementInfoText(r, {PickKind::Vertex, 0}, kEnglish, 8),
              "Vertex 000\n0; 0; 0\nUsed by faces: 0, 1, 2, 3, 4, 5, 6, 7\n");
}

TEST(GeometryInfo, FiniteForTheLargestFloats) {
    geometry::RecordGeometry r;
    r.vertices = {{-3e38f, 0, 0}, {3e38f, 0, 0}, {0, 3e38f, 0}};
    r.faces = {{0, 1, 2, 1}};
    const std::string text = ElementInfoText(r, {PickKind::Face, 0}, kEnglish);
    // 6e38 * 3e38 / 2 overflows a float but not the double it is worked in.
    EXPECT_NE(text.find("Area: 9e+76\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Normal: 0; 0; 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Edge lengths: 6e+38; "), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
}

TEST(GeometryMeasure, DistanceAndDifferencesInEitherLanguage) {
    EXPECT_EQ(MeasureText({1, 2, 3}, {4, 6, 3}, kEnglish), "Distance: 5 (dx 3; dy 4; dz 0)");
    EXPECT_EQ(MeasureText({4, 6, 3}, {1, 2, 3}, kGerman), "Abstand: 5 (dx -3; dy -4; dz 0)");
    EXPECT_EQ(MeasureText({0.1f, 0, 0}, {0.3f, 0, 0}, kEnglish), "Distance: 0.2 (dx 0.2; dy 0; dz 0)");
    EXPECT_EQ(MeasureText({-3e38f, 0, 0}, {3e38f, 0, 0}, kEnglish), "Distance: 6e+38 (dx 6e+38; dy 0; dz 0)");
}

// Straight down onto the xy plane through (x, y).
geometry::Ray Down(float x, float y) { return {{x, y, 10}, {0, 0, -1}}; }

TEST(GeometryMeasure, PointsSnapToNearCornersOfWhatWasHit) {
    const geometry::RecordGeometry r = Record();
    const geometry::Picker picker(r);
    const geometry::PickTolerance snap{0.2f, 0};
    const struct {
        const char* name;
        geometry::Ray ray;
        MeasurePoint expected;
    } cases[] = {
        {"inside the face", Down(1, 1), {{1, 1, 0}, std::nullopt}},
        {"near its corner 1", Down(2.9f, 0.1f), {{3, 0, 0}, 1u}},
        {"near corner 2, not near enough", Down(0.25f, 3.5f), {{0.25f, 3.5f, 0}, std::nullopt}},
        // A box's corners are no vertices, but they snap too.
        {"near a box corner", {{-0.9f, 10, 1.05f}, {0, -1, 0}}, {{-1, 2, 1}, std::nullopt}},
        // A sphere has no corners: the point where the ray meets it.
        {"on the sphere", {{1, -2, 10}, {0, 0, -1}}, {{1, -2, 0.75f}, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto hit = picker.pick(c.ray);
        ASSERT_TRUE(hit);
        const MeasurePoint point = MeasurePointOf(r, c.ray, *hit, snap);
        EXPECT_EQ(point.vertex, c.expected.vertex);
        EXPECT_NEAR(point.position.x, c.expected.position.x, 1e-5f);
        EXPECT_NEAR(point.position.y, c.expected.position.y, 1e-5f);
        EXPECT_NEAR(point.position.z, c.expected.position.z, 1e-5f);
    }
}

TEST(GeometryMeasure, OfTwoCornersInReachTheNearerWins) {
    geometry::RecordGeometry r;
    r.vertices = {{0, 0, 0}, {0.3f, 0, 0}, {0, 1, 0}};
    r.faces = {{0, 1, 2, 1}};
    const geometry::Picker picker(r);
    const geometry::Ray ray = Down(0.2f, 0.01f);
    const MeasurePoint point = MeasurePointOf(r, ray, *picker.pick(ray), {0.5f, 0});
    EXPECT_EQ(point.vertex, 1u);
}

TEST(GeometryNormals, OneLinePerFaceAlongItsWinding) {
    geometry::RecordGeometry r;
    r.vertices = {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {1, 1, 1}, {kNaN, 0, 0}};
    r.faces = {{0, 1, 2, 1}, {0, 2, 1, 1}, {0, 1, 9, 1}, {0, 1, 4, 1}, {0, 0, 3, 1}};
    const std::vector<Vec3f> lines = geometry::FaceNormalLines(r, 0.5f);
    // Counter-clockwise seen from above points up; the reverse order down; the
    // face beyond the vertex count, the one with a NaN corner and the one
    // without area have none.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], (Vec3f{1, 1, 0}));
    EXPECT_EQ(lines[1], (Vec3f{1, 1, 0.5f}));
    EXPECT_EQ(lines[2], (Vec3f{1, 1, 0}));
    EXPECT_EQ(lines[3], (Vec3f{1, 1, -0.5f}));
}

TEST(GeometryCamera, AxisViewNamedUntilTurned) {
    geometry::Camera camera;
    EXPECT_FALSE(camera.namedView());
    camera.viewAlong(geometry::AxisView::Top, true);
    EXPECT_EQ(camera.namedView(), (geometry::NamedView{geometry::AxisView::Top, true}));
    // Fitting, zooming, panning and a still mouse keep the direction, so the name.
    geometry::Bounds bounds;
    bounds.add({0, 0, 0});
    bounds.add({2, 1, 1});
    camera.fit(bounds);
    camera.zoom(2, 10, 10, 100, 100);
    camera.pan(5, 5, 100, 100);
    camera.orbit(0, 0);
    EXPECT_EQ(camera.namedView(), (geometry::NamedView{geometry::AxisView::Top, true}));
    camera.orbit(1, 0);
    EXPECT_FALSE(camera.namedView());
}

}  // namespace
}  // namespace brantel

namespace brantel::geometry {
namespace {

// A flat n x n grid of unit squares, the left half surface 1, the right surface 2.
RecordGeometry FlatGrid(std::uint32_t n) {
    RecordGeometry r;
    for (std::uint32_t y = 0; y <= n; ++y) {
        for (std::uint32_t x = 0; x <= n; ++x) r.vertices.push_back({float(x), float(y), 0});
    }
    for (std::uint32_t y = 0; y < n; ++y) {
        for (std::uint32_t x = 0; x < n; ++x) {
            const std::uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 2, d = a + n + 1;
            const std::uint32_t surface = x < n / 2 ? 1 : 2;
            r.faces.push_back({a, b, c, surface});
            r.faces.push_back({a, c, d, surface});
        }
    }
    return r;
}

TEST(GeometryCoarseMesh, KeepsTheShapeInFewerTriangles) {
    const RecordGeometry grid = FlatGrid(200);  // 80,000 faces
    const DrawStats stats = ComputeDrawStats(grid);
    EXPECT_TRUE(BuildCoarseMesh(grid, stats, 80000).corners.empty()) << "small enough to draw whole";
    const CoarseMesh coarse = BuildCoarseMesh(grid, stats, 2000);
    ASSERT_GT(coarse.triangleCount(), 0u);
    EXPECT_LE(coarse.triangleCount(), 2000u);
    ASSERT_EQ(coarse.rows.size(), coarse.corners.size());
    // Every triangle faces up as the grid's do, inside its bounds, and
    // together they cover most of its 200 x 200 area: no holes worth a look.
    double area = 0;
    bool rows[2] = {false, false};
    for (std::uint32_t t = 0; t < coarse.triangleCount(); ++t) {
        const Vec3f a = coarse.corners[3 * t], b = coarse.corners[3 * t + 1], c = coarse.corners[3 * t + 2];
        const Vec3f n = Cross(b - a, c - a);
        EXPECT_GT(n.z, 0);
        area += static_cast<double>(n.z) / 2;
        for (const Vec3f p : {a, b, c}) {
            EXPECT_TRUE(p.x >= 0 && p.x <= 200 && p.y >= 0 && p.y <= 200 && p.z == 0);
        }
        ASSERT_LT(coarse.rows[3 * t], 2u);
        rows[coarse.rows[3 * t]] = true;
    }
    EXPECT_GT(area, 0.9 * 200 * 200);
    EXPECT_LE(area, 200.0 * 200 * 1.0001);
    EXPECT_TRUE(rows[0] && rows[1]) << "both surface values still show";
}

TEST(GeometryCoarseMesh, FacesThatCannotBeDrawnStayOut) {
    RecordGeometry grid = FlatGrid(100);
    grid.vertices[0] = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
    grid.faces.push_back({0, 1, 999999, 3});
    const DrawStats stats = ComputeDrawStats(grid);
    const CoarseMesh coarse = BuildCoarseMesh(grid, stats, 500);
    ASSERT_GT(coarse.triangleCount(), 0u);
    for (const Vec3f p : coarse.corners) EXPECT_TRUE(IsFinite(p));
}

}  // namespace
}  // namespace brantel::geometry
