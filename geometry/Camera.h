#pragma once

#include <cstdint>
#include <optional>

#include "geometry/GeometryMath.h"

// An orbit camera around a target point, z up. Pixel coordinates have their
// origin in the top-left corner of the view and grow right and down, as the
// window's mouse events give them; project() and rayThroughPixel() use the
// same coordinates, so one undoes the other.
namespace brantel::geometry {

enum class AxisView : std::uint8_t {
    Front,  // key 1: looking along +y
    Right,  // key 3: looking along -x
    Top,    // key 7: looking along -z
};

// How far from a ray a point counts as hit, at distance t along it:
// base + perDistance * t (world units).
struct PickTolerance {
    float base = 0;
    float perDistance = 0;
    float at(float t) const noexcept { return base + perDistance * t; }
};

class Camera {
public:
    Camera();

    // Home: the whole of `bounds` in view, the viewing direction kept. An empty
    // box shows the unit cube around the origin.
    void fit(const Bounds& bounds);
    // Left drag by pixels: turns around the target.
    void orbit(float dxPixels, float dyPixels);
    // Middle or Shift+left drag by pixels: the point under the cursor follows it.
    void pan(float dxPixels, float dyPixels, int width, int height);
    // Wheel: positive steps come closer, keeping the point under (x, y) in place.
    void zoom(float steps, float x, float y, int width, int height);
    // Keys 1, 3, 7; `opposite` (Ctrl) looks from the other side.
    void viewAlong(AxisView axis, bool opposite);
    // Key 5.
    void togglePerspective() noexcept { perspective_ = !perspective_; }
    bool perspective() const noexcept { return perspective_; }

    Mat4 viewMatrix() const noexcept;
    Mat4 projectionMatrix(float aspect) const noexcept;
    // From the near plane through the point (x, y) of a width x height view.
    Ray rayThroughPixel(float x, float y, int width, int height) const noexcept;
    // Pixel x, y and depth in [0, 1]; nothing for a point behind the eye or
    // outside the near/far range.
    std::optional<Vec3f> project(Vec3f point, int width, int height) const noexcept;
    // World size of `pixels` pixels along a ray of this camera.
    PickTolerance toleranceFor(float pixels, int height) const noexcept;

    Vec3f eye() const noexcept;
    Vec3f target() const noexcept { return target_; }
    Vec3f forward() const noexcept;  // unit, from the eye towards the target
    Vec3f up() const noexcept;       // unit, screen up
    float distance() const noexcept { return distance_; }
    float nearPlane() const noexcept;
    float farPlane() const noexcept;

    static constexpr float kFieldOfViewY = 0.7853982f;  // 45 degrees

private:
    Vec3f right() const noexcept;
    float halfHeightAt(float depth) const noexcept;

    Vec3f target_{};
    Vec3f sceneCentre_{};
    float distance_ = 4;
    float yaw_ = 0;     // around z, radians; 0 looks along +y
    float pitch_ = 0;   // above the xy plane, radians
    float sceneRadius_ = 1;
    bool perspective_ = true;
};

}  // namespace brantel::geometry
