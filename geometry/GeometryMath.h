#pragma once

#include <array>
#include <cstddef>
#include <cmath>
#include <limits>

// A tiny vector and matrix kit: the geometry view needs a dozen operations on
// 3-vectors and 4x4 matrices, which does not justify a dependency, and the
// column-major float layout goes to OpenGL as it is.
namespace brantel::geometry {

struct Vec3f {
    float x = 0, y = 0, z = 0;

    friend constexpr Vec3f operator+(Vec3f a, Vec3f b) noexcept { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vec3f operator-(Vec3f a, Vec3f b) noexcept { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vec3f operator-(Vec3f a) noexcept { return {-a.x, -a.y, -a.z}; }
    friend constexpr Vec3f operator*(Vec3f a, float s) noexcept { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vec3f operator*(float s, Vec3f a) noexcept { return a * s; }
    friend constexpr bool operator==(Vec3f, Vec3f) noexcept = default;
    constexpr float operator[](int axis) const noexcept { return axis == 0 ? x : axis == 1 ? y : z; }
};

constexpr float Dot(Vec3f a, Vec3f b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3f Cross(Vec3f a, Vec3f b) noexcept {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// In double: the square of a length beyond 1e19 overflows a float.
inline double LengthD(Vec3f a) noexcept {
    const double x = a.x, y = a.y, z = a.z;
    return std::sqrt(x * x + y * y + z * z);
}
inline float Length(Vec3f a) noexcept { return static_cast<float>(LengthD(a)); }
// The zero vector stays zero.
inline Vec3f Normalized(Vec3f a) noexcept {
    const double length = LengthD(a);
    if (!(length > 0)) return a;
    return {static_cast<float>(static_cast<double>(a.x) / length), static_cast<float>(static_cast<double>(a.y) / length),
            static_cast<float>(static_cast<double>(a.z) / length)};
}
constexpr Vec3f Min(Vec3f a, Vec3f b) noexcept {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
constexpr Vec3f Max(Vec3f a, Vec3f b) noexcept {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}
inline bool IsFinite(Vec3f a) noexcept { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// An axis-aligned box; empty until something is added.
struct Bounds {
    Vec3f minimum{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::infinity()};
    Vec3f maximum{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity()};

    bool empty() const noexcept { return !(minimum.x <= maximum.x); }
    void add(Vec3f p) noexcept {
        minimum = Min(minimum, p);
        maximum = Max(maximum, p);
    }
    void merge(const Bounds& b) noexcept {
        minimum = Min(minimum, b.minimum);
        maximum = Max(maximum, b.maximum);
    }
    Vec3f center() const noexcept { return (minimum + maximum) * 0.5f; }
    Vec3f extent() const noexcept { return maximum - minimum; }
};

// A half-line: origin + t * direction for t >= 0; direction has unit length.
struct Ray {
    Vec3f origin;
    Vec3f direction;
    Vec3f at(float t) const noexcept { return origin + direction * t; }
};

// Column-major, as OpenGL takes it: element (row r, column c) is m[c * 4 + r].
struct Mat4 {
    std::array<float, 16> m{};

    static Mat4 identity() noexcept;
    float operator()(int row, int column) const noexcept { return m[static_cast<std::size_t>(column * 4 + row)]; }
    float& operator()(int row, int column) noexcept { return m[static_cast<std::size_t>(column * 4 + row)]; }
    const float* data() const noexcept { return m.data(); }
    friend bool operator==(const Mat4&, const Mat4&) = default;
};

Mat4 operator*(const Mat4& a, const Mat4& b) noexcept;
// The point times the matrix with w = 1, divided by the resulting w.
Vec3f TransformPoint(const Mat4& matrix, Vec3f point) noexcept;
// w = 0: no translation, no division.
Vec3f TransformDirection(const Mat4& matrix, Vec3f direction) noexcept;
// The inverse, or the identity for a singular matrix.
Mat4 Inverse(const Mat4& matrix) noexcept;

Mat4 LookAt(Vec3f eye, Vec3f target, Vec3f up) noexcept;
Mat4 Perspective(float fovYRadians, float aspect, float nearPlane, float farPlane) noexcept;
Mat4 Orthographic(float halfWidth, float halfHeight, float nearPlane, float farPlane) noexcept;

}  // namespace brantel::geometry
