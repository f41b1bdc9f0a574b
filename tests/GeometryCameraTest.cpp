/*
 * Checks the camera by going round in circles: a world point is projected to a pixel, and the
 * pixel's ray, the matrices or a later movement must lead back to the same point. Properties that
 * should hold in any state run over a table of prepared cameras, in perspective and orthographic
 * projection. Fitting runs over a table of boxes, including flat, huge and empty ones, and the
 * axis views over a table of expected directions. The remaining tests move one camera by zoom, pan
 * or orbit and compare it before and after. Where a test toggles the projection, it relies on a
 * new camera being in perspective.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geometry/Camera.h"
#include "geometry/GeometryMath.h"

namespace brantel::geometry {
namespace {

// One viewport for all projections here; its ratio is 4 : 3.
constexpr int kWidth = 800, kHeight = 600;

Bounds MakeBounds(Vec3f a, Vec3f b) {
    Bounds bounds;
    bounds.add(a);
    bounds.add(b);
    return bounds;
}

// Takes the foot of the perpendicular from p, which is right only for a direction of unit length.
// t may be negative, so this measures to the whole line, also behind the origin.
float DistanceToRay(const Ray& ray, Vec3f p) {
    const float t = Dot(p - ray.origin, ray.direction);
    return Length(p - ray.at(t));
}

std::vector<Vec3f> Corners(const Bounds& b) {
    std::vector<Vec3f> corners;
    // Bit 0 chooses x, bit 1 y and bit 2 z. For example, 5 is binary 101 and gives maximum x,
    // minimum y, maximum z.
    for (int bits = 0; bits < 8; ++bits) {
        corners.push_back({bits & 1 ? b.maximum.x : b.minimum.x, bits & 2 ? b.maximum.y : b.minimum.y,
                           bits & 4 ? b.maximum.z : b.minimum.z});
    }
    return corners;
}

TEST(GeometryMath, InverseUndoesCameraMatricesAndSingularGivesIdentity) {
    Camera camera;
    camera.fit(MakeBounds({-3, 2, 1}, {40, 9, 12}));
    camera.orbit(37, -20);
    const Mat4 m = camera.projectionMatrix(4.0f / 3) * camera.viewMatrix();
    const Mat4 product = m * Inverse(m);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(product(r, c), r == c ? 1.0f : 0.0f, 1e-4f) << r << "," << c;
    }
    // A zero on the diagonal makes the determinant 0. Inverse must then return exactly the
    // identity, so the comparison has no tolerance.
    Mat4 singular = Mat4::identity();
    singular(2, 2) = 0;
    EXPECT_EQ(Inverse(singular).m, Mat4::identity().m);
}

TEST(GeometryMath, LookAtPutsTheTargetOnTheNegativeZAxis) {
    // The target lies 10 along +y from the eye, so it must come out at z = -10. The point one unit
    // higher in world z must come out at y = 1, which shows that the up vector is respected.
    const Mat4 view = LookAt({1, 2, 3}, {1, 12, 3}, {0, 0, 1});
    const Vec3f target = TransformPoint(view, {1, 12, 3});
    EXPECT_NEAR(target.x, 0, 1e-5f);
    EXPECT_NEAR(target.y, 0, 1e-5f);
    EXPECT_NEAR(target.z, -10, 1e-5f);
    const Vec3f above = TransformPoint(view, {1, 12, 4});
    EXPECT_NEAR(above.y, 1, 1e-5f);
}

// A camera in some state, for the checks that hold in every state.
struct CameraState {
    std::string name;
    bool perspective;
    void (*setUp)(Camera&);
};

const Bounds kScene = MakeBounds({-10, -4, 0}, {30, 6, 8});

// The lambdas capture nothing, so they convert to the plain function pointer in CameraState. The
// names become parts of test names and must be unique and made of letters, digits or underscores.
const CameraState kStates[] = {
    {"fitted", true, [](Camera&) {}},
    {"fittedOrtho", false, [](Camera&) {}},
    {"orbited", true, [](Camera& c) { c.orbit(120, 45); }},
    {"orbitedOrtho", false, [](Camera& c) { c.orbit(-300, -80); }},
    {"top", true, [](Camera& c) { c.viewAlong(AxisView::Top, false); }},
    {"bottomOrtho", false, [](Camera& c) { c.viewAlong(AxisView::Top, true); }},
    {"pannedAndZoomed", true,
     [](Camera& c) {
         // The cursor at (100, 500) is away from the middle, so this zoom has to shift the target
         // as well as change the distance.
         c.pan(40, -25, kWidth, kHeight);
         c.zoom(3, 100, 500, kWidth, kHeight);
     }},
    {"zoomedOutOrtho", false, [](Camera& c) { c.zoom(-4, 700, 20, kWidth, kHeight); }},
};

class CameraStates : public ::testing::TestWithParam<CameraState> {
protected:
    Camera Make() const {
        Camera camera;
        // The order matters: the set-up step runs on a camera that is already fitted and in its
        // final projection, since pan and zoom work from the view they find.
        camera.fit(kScene);
        if (!GetParam().perspective) camera.togglePerspective();
        GetParam().setUp(camera);
        return camera;
    }
};

TEST_P(CameraStates, RayThroughPixelMeetsPoint) {
    const Camera camera = Make();
    for (const Vec3f p : {Vec3f{0, 0, 0}, Vec3f{30, 6, 8}, Vec3f{-10, -4, 0}, Vec3f{12, 1, 5}, kScene.center()}) {
        const auto pixel = camera.project(p, kWidth, kHeight);
        ASSERT_TRUE(pixel) << p.x << " " << p.y << " " << p.z;
        const Ray ray = camera.rayThroughPixel(pixel->x, pixel->y, kWidth, kHeight);
        EXPECT_NEAR(Length(ray.direction), 1, 1e-5f);
        // The allowed error grows with the distance, because the rounding error in world units
        // does too.
        EXPECT_LT(DistanceToRay(ray, p), 1e-3f * camera.distance()) << p.x << " " << p.y << " " << p.z;
        // DistanceToRay would also accept a point behind the origin, hence this separate check.
        EXPECT_GT(Dot(p - ray.origin, ray.direction), 0) << "the point lies ahead of the ray";
    }
}

TEST_P(CameraStates, MatrixAgreesWithProject) {
    const Camera camera = Make();
    const Mat4 m = camera.projectionMatrix(static_cast<float>(kWidth) / kHeight) * camera.viewMatrix();
    const Vec3f p{12, 1, 5};
    const auto pixel = camera.project(p, kWidth, kHeight);
    ASSERT_TRUE(pixel);
    const Vec3f ndc = TransformPoint(m, p);
    // The matrices give coordinates from -1 to 1 with y upwards, while pixels count downwards from
    // the top. So x = 0 becomes 400, y = 1 becomes 0 and y = -1 becomes 600.
    EXPECT_NEAR(pixel->x, (ndc.x + 1) / 2 * kWidth, 1e-2f);
    EXPECT_NEAR(pixel->y, (1 - ndc.y) / 2 * kHeight, 1e-2f);
}

TEST_P(CameraStates, TargetSitsInTheMiddleOfTheView) {
    const Camera camera = Make();
    // This must hold after pan and zoom too: both have to move the target along with the view.
    const auto pixel = camera.project(camera.target(), kWidth, kHeight);
    ASSERT_TRUE(pixel);
    EXPECT_NEAR(pixel->x, kWidth / 2.0f, 0.01f);
    EXPECT_NEAR(pixel->y, kHeight / 2.0f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Geometry, CameraStates, ::testing::ValuesIn(kStates),
                         [](const auto& param) { return param.param.name; });

struct FitCase {
    std::string name;
    Bounds bounds;
};

class CameraFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(CameraFit, EveryCornerIsInViewInBothProjections) {
    for (const bool perspective : {true, false}) {
        Camera camera;
        // The orbit and the projection come before fit, so fit has to cope with a slanted view
        // that is already set and not only with the initial one.
        camera.orbit(55, 30);
        if (!perspective) camera.togglePerspective();
        camera.fit(GetParam().bounds);
        // Empty bounds have no corners to test. The camera is then expected to show at least the
        // cube from -1 to 1.
        const Bounds shown = GetParam().bounds.empty() ? MakeBounds({-1, -1, -1}, {1, 1, 1}) : GetParam().bounds;
        for (const Vec3f corner : Corners(shown)) {
            const auto pixel = camera.project(corner, kWidth, kHeight);
            ASSERT_TRUE(pixel) << "perspective " << perspective;
            EXPECT_GE(pixel->x, 0);
            EXPECT_LE(pixel->x, kWidth);
            EXPECT_GE(pixel->y, 0);
            EXPECT_LE(pixel->y, kHeight);
        }
    }
}

// The flat box and the point have no size in some or all directions, where a distance taken from
// the size alone would be zero. Near 1e6 neighbouring floats are 0.0625 apart, so the far box is
// only 32 steps wide. The square of 1e30 does not fit in a float, so lengths of the huge box
// overflow if they are computed naively.
INSTANTIATE_TEST_SUITE_P(Geometry, CameraFit,
                         ::testing::Values(FitCase{"box", MakeBounds({-10, -4, 0}, {30, 6, 8})},
                                           FitCase{"flat", MakeBounds({-2, -2, 5}, {2, 2, 5})},
                                           FitCase{"point", MakeBounds({7, 7, 7}, {7, 7, 7})},
                                           FitCase{"farAway", MakeBounds({1e6f, 1e6f, 0}, {1e6f + 2, 1e6f + 1, 1})},
                                           FitCase{"huge", MakeBounds({-1e30f, -1e30f, -1e30f}, {1e30f, 1e30f, 1e30f})},
                                           FitCase{"empty", Bounds{}}),
                         [](const auto& param) { return param.param.name; });

TEST(GeometryCamera, FitOfTheWidestFloatsStaysFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    // From -3e38 to 3e38 the width is 6e38, beyond the largest float of about 3.4e38, so a plain
    // subtraction gives infinity. The other two boxes contain infinity from the start. None of
    // this may reach the distance, the eye, the target or the matrices.
    for (const Bounds& bounds : {MakeBounds({-3e38f, -3e38f, -3e38f}, {3e38f, 3e38f, 3e38f}),
                                 MakeBounds({-inf, 0, 0}, {inf, 1, 1}), MakeBounds({3e38f, 0, 0}, {inf, 1, 1})}) {
        Camera camera;
        camera.fit(bounds);
        EXPECT_TRUE(std::isfinite(camera.distance()));
        EXPECT_TRUE(IsFinite(camera.eye()));
        EXPECT_TRUE(IsFinite(camera.target()));
        for (const float v : camera.viewMatrix().m) EXPECT_TRUE(std::isfinite(v));
        for (const float v : camera.projectionMatrix(1.5f).m) EXPECT_TRUE(std::isfinite(v));
    }
}

// Which screen direction each world axis takes in an axis view: the pixel
// offset of target + axis from the target's pixel.
struct AxisCase {
    std::string name;
    AxisView axis;
    bool opposite;
    Vec3f forward;    // the direction of view
    Vec3f toRight;    // world direction that appears to the right
    Vec3f toUp;       // world direction that appears upwards
};

class CameraAxisViews : public ::testing::TestWithParam<AxisCase> {};

TEST_P(CameraAxisViews, WorldAxesLandOnTheExpectedSides) {
    const AxisCase& c = GetParam();
    Camera camera;
    camera.orbit(77, 33);  // any earlier view is forgotten
    camera.fit(kScene);
    camera.viewAlong(c.axis, c.opposite);
    // Both are unit vectors, so their dot product reaches 1 only when they point the same way.
    EXPECT_NEAR(Dot(camera.forward(), c.forward), 1, 1e-5f);
    const auto middle = camera.project(camera.target(), kWidth, kHeight);
    const auto right = camera.project(camera.target() + c.toRight, kWidth, kHeight);
    const auto up = camera.project(camera.target() + c.toUp, kWidth, kHeight);
    ASSERT_TRUE(middle && right && up);
    // A step to the right must change x alone and a step up must change y alone, which also rules
    // out a view rolled about its axis. Up is negative because pixel rows count downwards.
    EXPECT_GT(right->x - middle->x, 1);
    EXPECT_NEAR(right->y, middle->y, 1e-2f);
    EXPECT_LT(up->y - middle->y, -1);
    EXPECT_NEAR(up->x, middle->x, 1e-2f);
}

// In each row toRight is the cross product of forward and toUp. For the top view, (0, 0, -1) x (0,
// 1, 0) = (1, 0, 0). A new row must keep to this, or no view without mirroring can satisfy it.
INSTANTIATE_TEST_SUITE_P(
    Geometry, CameraAxisViews,
    ::testing::Values(AxisCase{"front", AxisView::Front, false, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
                      AxisCase{"back", AxisView::Front, true, {0, -1, 0}, {-1, 0, 0}, {0, 0, 1}},
                      AxisCase{"right", AxisView::Right, false, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                      AxisCase{"left", AxisView::Right, true, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
                      AxisCase{"top", AxisView::Top, false, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
                      AxisCase{"bottom", AxisView::Top, true, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}}),
    [](const auto& param) { return param.param.name; });

TEST(GeometryCamera, ZoomKeepsThePointUnderTheCursor) {
    for (const bool perspective : {true, false}) {
        Camera camera;
        if (!perspective) camera.togglePerspective();
        camera.fit(kScene);
        camera.orbit(30, 20);
        const float x = 610, y = 140;
        // The point under the cursor in the target's plane.
        const Ray ray = camera.rayThroughPixel(x, y, kWidth, kHeight);
        // The numerator is the depth of the target's plane in front of the ray's origin, the
        // denominator the depth gained per unit along the ray. A slanted ray gains less depth per
        // unit, so it has to run further to reach the plane.
        const Vec3f anchor =
            ray.at(Dot(camera.target() - ray.origin, camera.forward()) / Dot(ray.direction, camera.forward()));
        const float before = camera.distance();
        camera.zoom(2, x, y, kWidth, kHeight);
        EXPECT_LT(camera.distance(), before);
        auto pixel = camera.project(anchor, kWidth, kHeight);
        ASSERT_TRUE(pixel);
        EXPECT_NEAR(pixel->x, x, 0.05f) << "perspective " << perspective;
        EXPECT_NEAR(pixel->y, y, 0.05f);
        // After 2 steps in, 5 steps out leave the camera 3 steps further out than at the start,
        // hence the comparison with the first distance.
        camera.zoom(-5, x, y, kWidth, kHeight);
        EXPECT_GT(camera.distance(), before);
        pixel = camera.project(anchor, kWidth, kHeight);
        ASSERT_TRUE(pixel);
        EXPECT_NEAR(pixel->x, x, 0.05f);
        EXPECT_NEAR(pixel->y, y, 0.05f);
    }
}

TEST(GeometryCamera, ZoomInIsBoundedAndNeverPassesTheTarget) {
    Camera camera;
    camera.fit(kScene);
    // Far more steps than any use needs: without a lower bound the distance would shrink to 0, and
    // near and far plane would fall together.
    for (int i = 0; i < 500; ++i) camera.zoom(10, kWidth / 2.0f, kHeight / 2.0f, kWidth, kHeight);
    EXPECT_GT(camera.distance(), 0);
    EXPECT_LT(camera.nearPlane(), camera.farPlane());
    EXPECT_TRUE(camera.project(camera.target(), kWidth, kHeight));
}

TEST(GeometryCamera, PanMovesTheSceneWithTheCursor) {
    for (const bool perspective : {true, false}) {
        Camera camera;
        if (!perspective) camera.togglePerspective();
        camera.fit(kScene);
        camera.orbit(-40, 15);
        // The target itself moves with the pan, so its old position is kept. That point started in
        // the middle at (400, 300) and must end at (435, 288).
        const Vec3f p = camera.target();
        camera.pan(35, -12, kWidth, kHeight);
        const auto pixel = camera.project(p, kWidth, kHeight);
        ASSERT_TRUE(pixel);
        EXPECT_NEAR(pixel->x, kWidth / 2.0f + 35, 0.05f);
        EXPECT_NEAR(pixel->y, kHeight / 2.0f - 12, 0.05f);
    }
}

TEST(GeometryCamera, OrbitKeepsDistanceAndTargetAndNeverTurnsOver) {
    Camera camera;
    camera.fit(kScene);
    const Vec3f target = camera.target();
    const float distance = camera.distance();
    camera.orbit(250, 0);
    EXPECT_NEAR(Length(camera.eye() - target), distance, distance * 1e-5f);
    EXPECT_EQ(camera.target(), target);
    // The pitch must stop at the pole. There the view direction is parallel to the world's z axis,
    // so an up vector derived from that axis alone would vanish; up() and the matrix must stay
    // usable.
    camera.orbit(0, 10000);  // far past straight down
    EXPECT_NEAR(camera.forward().z, -1, 1e-5f);
    EXPECT_GE(camera.up().z, -1e-5f);
    camera.orbit(0, -20000);
    EXPECT_NEAR(camera.forward().z, 1, 1e-5f);
    for (const float v : camera.viewMatrix().m) EXPECT_TRUE(std::isfinite(v));
}

TEST(GeometryCamera, DraggingMovesTheObjectAsIfGrabbed) {
    Camera camera;
    camera.fit(kScene);
    camera.viewAlong(AxisView::Front, false);
    // The front view looks along +y, so the side facing the viewer has the smaller y.
    const Vec3f front = camera.target() - Vec3f{0, 5, 0};  // the side facing the viewer
    const Vec3f side = camera.target() + Vec3f{5, 0, 0};   // the right-hand side
    const auto frontBefore = camera.project(front, kWidth, kHeight);
    const auto sideBefore = camera.project(side, kWidth, kHeight);
    camera.orbit(30, 0);
    const auto frontAfter = camera.project(front, kWidth, kHeight);
    const auto sideAfter = camera.project(side, kWidth, kHeight);
    ASSERT_TRUE(frontBefore && sideBefore && frontAfter && sideAfter);
    EXPECT_GT(frontAfter->x, frontBefore->x + 1) << "the front follows the cursor to the right";
    // The z of a projected point grows with its depth, so a larger value means further away.
    EXPECT_GT(sideAfter->z, sideBefore->z) << "the right-hand side turns away";
    const float eyeHeight = camera.eye().z;
    camera.orbit(0, 30);
    EXPECT_GT(camera.eye().z, eyeHeight) << "dragging down shows more of the top";
}

TEST(GeometryCamera, RaysStartAtTheNearPlane) {
    Camera camera;
    camera.fit(kScene);
    camera.zoom(12, kWidth / 2.0f, kHeight / 2.0f, kWidth, kHeight);  // the eye inside the scene
    for (const float x : {0.0f, 400.0f, 799.0f}) {
        const Ray ray = camera.rayThroughPixel(x, 300, kWidth, kHeight);
        // Within the rounding of the eye's coordinates.
        EXPECT_NEAR(Dot(ray.origin - camera.eye(), camera.forward()), camera.nearPlane(), 1e-6f * Length(camera.eye()));
    }
}

TEST(GeometryCamera, PointsBehindTheEyeAreNotProjected) {
    Camera camera;
    camera.fit(kScene);
    // Dividing by a negative depth would mirror such a point into the picture, so project must
    // give no result.
    const Vec3f behind = camera.eye() - camera.forward() * 5.0f;
    EXPECT_FALSE(camera.project(behind, kWidth, kHeight));
}

TEST(GeometryCamera, ToleranceCoversThatManyPixelsAtTheTarget) {
    for (const bool perspective : {true, false}) {
        Camera camera;
        if (!perspective) camera.togglePerspective();
        camera.fit(kScene);
        const PickTolerance tolerance = camera.toleranceFor(4, kHeight);
        const Ray centre = camera.rayThroughPixel(kWidth / 2.0f, kHeight / 2.0f, kWidth, kHeight);
        // The tolerance is asked for at a distance along the ray, counted from the ray's origin
        // and not from the eye.
        const float t = Dot(camera.target() - centre.origin, centre.direction);
        // Four pixels up from the middle, in the target's plane.
        const Vec3f p = camera.target() + camera.up() * tolerance.at(t);
        const auto pixel = camera.project(p, kWidth, kHeight);
        ASSERT_TRUE(pixel);
        EXPECT_NEAR(pixel->y, kHeight / 2.0f - 4, 0.01f) << "perspective " << perspective;
    }
}

}  // namespace
}  // namespace brantel::geometry
