/*
 * Builds and applies the 4x4 matrices that take scene points to clip space and, through Inverse,
 * back again. Vectors are columns and translation sits in column 3, so in a * b the right-hand
 * matrix acts first: a full camera matrix is projection * view. LookAt makes the view matrix, with
 * the camera looking down its own negative z; Perspective and Orthographic expect that and map the
 * near plane to -1 and the far plane to 1.
 */
#include "geometry/GeometryMath.h"

#include <cmath>
#include <utility>

namespace brantel::geometry {

Mat4 Mat4::identity() noexcept {
    Mat4 r;
    for (int i = 0; i < 4; ++i) r(i, i) = 1;
    return r;
}

Mat4 operator*(const Mat4& a, const Mat4& b) noexcept {
    Mat4 r;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a(row, k) * b(k, column);
            r(row, column) = sum;
        }
    }
    return r;
}

Vec3f TransformPoint(const Mat4& m, Vec3f p) noexcept {
    const float x = m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3);
    const float y = m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3);
    const float z = m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3);
    const float w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3);
    // An affine matrix gives w = 1 and the division changes nothing; a perspective one gives w =
    // -z. Nothing guards against w = 0, so callers must keep points off the camera plane.
    return Vec3f{x, y, z} * (1.0f / w);
}

Vec3f TransformDirection(const Mat4& m, Vec3f d) noexcept {
    return {m(0, 0) * d.x + m(0, 1) * d.y + m(0, 2) * d.z, m(1, 0) * d.x + m(1, 1) * d.y + m(1, 2) * d.z,
            m(2, 0) * d.x + m(2, 1) * d.y + m(2, 2) * d.z};
}

// Gauss-Jordan with partial pivoting, in double: camera matrices mix scales of
// the scene and of the clip range.
Mat4 Inverse(const Mat4& matrix) noexcept {
    // The left half starts as the matrix and the right half as the identity; the row steps that
    // turn the left into the identity turn the right into the inverse.
    double a[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = matrix(r, c);
            a[r][c + 4] = r == c ? 1 : 0;
        }
    }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r) {
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        }
        // Written as a negation so that a NaN pivot takes this exit too.
        if (!(std::fabs(a[pivot][c]) > 0)) return Mat4::identity();
        if (pivot != c) {
            for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
        }
        const double scale = 1 / a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] *= scale;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            // Kept in a copy because the loop below overwrites a[r][c] with the eliminated value
            // halfway along the row.
            const double f = a[r][c];
            for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
        }
    }
    Mat4 r;
    for (int row = 0; row < 4; ++row) {
        for (int c = 0; c < 4; ++c) r(row, c) = static_cast<float>(a[row][c + 4]);
    }
    return r;
}

Mat4 LookAt(Vec3f eye, Vec3f target, Vec3f up) noexcept {
    const Vec3f f = Normalized(target - eye);
    const Vec3f s = Normalized(Cross(f, up));
    const Vec3f u = Cross(s, f);
    Mat4 r = Mat4::identity();
    r(0, 0) = s.x;
    r(0, 1) = s.y;
    r(0, 2) = s.z;
    r(1, 0) = u.x;
    r(1, 1) = u.y;
    r(1, 2) = u.z;
    r(2, 0) = -f.x;
    r(2, 1) = -f.y;
    r(2, 2) = -f.z;
    // The eye itself must land on the origin, so the translation is the eye's position along each
    // axis, negated; the third axis is -f, which makes its sign positive.
    r(0, 3) = -Dot(s, eye);
    r(1, 3) = -Dot(u, eye);
    r(2, 3) = Dot(f, eye);
    return r;
}

// The clip terms in double: the product of far and near overflows a float
// for scenes of 1e20 and more.
Mat4 Perspective(float fovY, float aspect, float nearPlane, float farPlane) noexcept {
    const double f = 1 / std::tan(static_cast<double>(fovY) / 2);
    const double n = nearPlane, fa = farPlane;
    Mat4 r;
    r(0, 0) = static_cast<float>(f / static_cast<double>(aspect));
    r(1, 1) = static_cast<float>(f);
    // With near 1 and far 3 the two terms are -2 and -3: z = -1 gives -1 / 1 = -1, and z = -3
    // gives 3 / 3 = 1.
    r(2, 2) = static_cast<float>((fa + n) / (n - fa));
    r(2, 3) = static_cast<float>(2 * fa * n / (n - fa));
    r(3, 2) = -1;
    return r;
}

Mat4 Orthographic(float halfWidth, float halfHeight, float nearPlane, float farPlane) noexcept {
    const double n = nearPlane, fa = farPlane;
    Mat4 r = Mat4::identity();
    r(0, 0) = static_cast<float>(1 / static_cast<double>(halfWidth));
    r(1, 1) = static_cast<float>(1 / static_cast<double>(halfHeight));
    r(2, 2) = static_cast<float>(-2 / (fa - n));
    r(2, 3) = static_cast<float>(-(fa + n) / (fa - n));
    return r;
}

}  // namespace brantel::geometry
