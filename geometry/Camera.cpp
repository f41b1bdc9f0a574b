#include "geometry/Camera.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace brantel::geometry {
namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2;
constexpr float kRadiansPerPixel = 0.01f;
constexpr float kZoomPerStep = 0.85f;
// Far beyond any real object, short of the eye and the far plane overflowing a float.
constexpr float kLargestRadius = 5e37f;
constexpr float kSmallestRadius = 1e-20f;

}  // namespace

Camera::Camera() { fit(Bounds{}); }

void Camera::fit(const Bounds& bounds) {
    Vec3f centre{0, 0, 0};
    double radius = std::sqrt(3.0);
    if (!bounds.empty()) {
        // In double: the extent of finite floats may overflow a float.
        // A sphere of radius 3e38 at 3e38 reaches infinity; keep it at the widest float.
        const auto D = [](float v) {
            return std::clamp(static_cast<double>(v), -double{std::numeric_limits<float>::max()},
                              double{std::numeric_limits<float>::max()});
        };
        const double dx = D(bounds.maximum.x) - D(bounds.minimum.x);
        const double dy = D(bounds.maximum.y) - D(bounds.minimum.y);
        const double dz = D(bounds.maximum.z) - D(bounds.minimum.z);
        radius = std::sqrt(dx * dx + dy * dy + dz * dz) / 2;
        centre = {static_cast<float>((D(bounds.minimum.x) + D(bounds.maximum.x)) / 2),
                  static_cast<float>((D(bounds.minimum.y) + D(bounds.maximum.y)) / 2),
                  static_cast<float>((D(bounds.minimum.z) + D(bounds.maximum.z)) / 2)};
    }
    // A single point still gets a view around it.
    if (!(radius > 0)) radius = std::max(1.0, static_cast<double>(Length(centre)) * 1e-3);
    sceneRadius_ = static_cast<float>(std::clamp(radius, static_cast<double>(kSmallestRadius), static_cast<double>(kLargestRadius)));
    sceneCentre_ = centre;
    target_ = centre;
    // The sphere around the box fills the height, with a small margin.
    distance_ = sceneRadius_ * 1.1f / std::sin(kFieldOfViewY / 2);
}

// As if the object were grabbed: dragging right turns its front to the right,
// dragging down tips its top towards the viewer.
void Camera::orbit(float dxPixels, float dyPixels) {
    yaw_ = std::remainder(yaw_ - dxPixels * kRadiansPerPixel, 2 * std::numbers::pi_v<float>);
    pitch_ = std::clamp(pitch_ + dyPixels * kRadiansPerPixel, -kHalfPi, kHalfPi);
}

void Camera::pan(float dxPixels, float dyPixels, int width, int height) {
    (void)width;
    const float perPixel = 2 * halfHeightAt(distance_) / static_cast<float>(std::max(height, 1));
    target_ = target_ - right() * (dxPixels * perPixel) + up() * (dyPixels * perPixel);
}

void Camera::zoom(float steps, float x, float y, int width, int height) {
    const float factor = std::pow(kZoomPerStep, steps);
    const float distance = std::clamp(distance_ * factor, sceneRadius_ * 1e-5f, sceneRadius_ * 1e5f);
    const float applied = distance / distance_;
    // The point under the cursor in the plane of the target stays where it is.
    const Ray ray = rayThroughPixel(x, y, width, height);
    const float along = Dot(target_ - ray.origin, forward()) / Dot(ray.direction, forward());
    const Vec3f anchor = ray.at(along);
    target_ = anchor + (target_ - anchor) * applied;
    distance_ = distance;
}

void Camera::viewAlong(AxisView axis, bool opposite) {
    switch (axis) {
        case AxisView::Front:
            yaw_ = opposite ? std::numbers::pi_v<float> : 0;
            pitch_ = 0;
            break;
        case AxisView::Right:
            yaw_ = opposite ? -kHalfPi : kHalfPi;
            pitch_ = 0;
            break;
        case AxisView::Top:
            yaw_ = 0;
            pitch_ = opposite ? -kHalfPi : kHalfPi;
            break;
    }
}

Vec3f Camera::forward() const noexcept {
    return {-std::cos(pitch_) * std::sin(yaw_), std::cos(pitch_) * std::cos(yaw_), -std::sin(pitch_)};
}

Vec3f Camera::right() const noexcept { return {std::cos(yaw_), std::sin(yaw_), 0}; }

Vec3f Camera::up() const noexcept { return Cross(right(), forward()); }

Vec3f Camera::eye() const noexcept { return target_ - forward() * distance_; }

float Camera::halfHeightAt(float depth) const noexcept {
    return (perspective_ ? depth : distance_) * std::tan(kFieldOfViewY / 2);
}

float Camera::farPlane() const noexcept {
    const float reach = (Length(target_ - sceneCentre_) + sceneRadius_) * 1.01f;
    return distance_ + reach;
}

float Camera::nearPlane() const noexcept {
    const float reach = (Length(target_ - sceneCentre_) + sceneRadius_) * 1.01f;
    if (!perspective_) return distance_ - reach;
    // Depth precision runs out beyond a ratio of about 1e5 between far and near;
    // closer in than that, the target itself must stay in view.
    return std::min(std::max(distance_ - reach, farPlane() * 1e-5f), distance_ * 0.5f);
}

Mat4 Camera::viewMatrix() const noexcept { return LookAt(eye(), target_, up()); }

Mat4 Camera::projectionMatrix(float aspect) const noexcept {
    if (perspective_) return Perspective(kFieldOfViewY, aspect, nearPlane(), farPlane());
    const float halfHeight = halfHeightAt(distance_);
    return Orthographic(halfHeight * aspect, halfHeight, nearPlane(), farPlane());
}

Ray Camera::rayThroughPixel(float x, float y, int width, int height) const noexcept {
    const float w = static_cast<float>(std::max(width, 1)), h = static_cast<float>(std::max(height, 1));
    const float ndcX = 2 * x / w - 1, ndcY = 1 - 2 * y / h;
    const float halfHeight = halfHeightAt(1), aspect = w / h;
    if (perspective_) {
        // From the near plane on: what lies before it is not drawn, so not picked.
        const Vec3f through = forward() + right() * (ndcX * halfHeight * aspect) + up() * (ndcY * halfHeight);
        return {eye() + through * nearPlane(), Normalized(through)};
    }
    const float half = halfHeightAt(distance_);
    const Vec3f origin = eye() + forward() * nearPlane() + right() * (ndcX * half * aspect) + up() * (ndcY * half);
    return {origin, forward()};
}

std::optional<Vec3f> Camera::project(Vec3f point, int width, int height) const noexcept {
    const float w = static_cast<float>(std::max(width, 1)), h = static_cast<float>(std::max(height, 1));
    const Mat4 m = projectionMatrix(w / h) * viewMatrix();
    const float clipW = m(3, 0) * point.x + m(3, 1) * point.y + m(3, 2) * point.z + m(3, 3);
    if (!(clipW > 0)) return std::nullopt;
    const Vec3f ndc = TransformPoint(m, point);
    const float depth = (ndc.z + 1) / 2;
    if (!(depth >= 0 && depth <= 1)) return std::nullopt;
    return Vec3f{(ndc.x + 1) / 2 * w, (1 - ndc.y) / 2 * h, depth};
}

PickTolerance Camera::toleranceFor(float pixels, int height) const noexcept {
    const float h = static_cast<float>(std::max(height, 1));
    // Perspective rays start at the near plane.
    if (perspective_) return {pixels * 2 * halfHeightAt(nearPlane()) / h, pixels * 2 * halfHeightAt(1) / h};
    return {pixels * 2 * halfHeightAt(distance_) / h, 0};
}

}  // namespace brantel::geometry
