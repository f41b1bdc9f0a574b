#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <string>

#include "format/CollisionFormat.h"
#include "base/DataText.h"
#include "check/Problem.h"

namespace brantel {

using Point = std::array<double, 3>;

inline double ToDouble(FloatBits bits) noexcept {
    return static_cast<double>(std::bit_cast<float>(bits));
}
inline Point ToPoint(const Vec3Bits& v) noexcept {
    return {ToDouble(v.x), ToDouble(v.y), ToDouble(v.z)};
}
inline bool IsFinite(const Vec3Bits& v) noexcept {
    return IsFiniteFloatBits(v.x) && IsFiniteFloatBits(v.y) && IsFiniteFloatBits(v.z);
}

// The record's own box and sphere, where they are usable for comparisons.
struct RecordBounds {
    bool haveBox = false;
    bool haveSphere = false;
    Point minimum{}, maximum{}, center{};
    double radius = 0;
    double tolerance = kBoundsToleranceAbsolute;

    static RecordBounds Of(const CollisionHeader& h) {
        RecordBounds b;
        b.minimum = ToPoint(h.minimum);
        b.maximum = ToPoint(h.maximum);
        b.center = ToPoint(h.center);
        b.radius = ToDouble(h.radius);
        b.haveBox = IsFinite(h.minimum) && IsFinite(h.maximum);
        for (std::size_t a = 0; a < 3; ++a) b.haveBox = b.haveBox && b.minimum[a] <= b.maximum[a];
        b.haveSphere = IsFinite(h.center) && IsFiniteFloatBits(h.radius) && b.radius >= 0;
        double largest = 0;
        for (const Point* p : {&b.minimum, &b.maximum, &b.center}) {
            for (const double v : *p) {
                if (std::isfinite(v)) largest = std::max(largest, std::fabs(v));
            }
        }
        if (std::isfinite(b.radius)) largest = std::max(largest, std::fabs(b.radius));
        b.tolerance = kBoundsToleranceAbsolute + kBoundsToleranceRelative * largest;
        return b;
    }

    // How far the box [lo, hi] reaches beyond the record's box; 0 within tolerance.
    double beyondBox(const Point& lo, const Point& hi) const {
        if (!haveBox) return 0;
        double beyond = 0;
        for (std::size_t a = 0; a < 3; ++a) {
            beyond = std::max({beyond, minimum[a] - lo[a], hi[a] - maximum[a]});
        }
        return beyond > tolerance ? beyond : 0;
    }

    // How far a ball around `p` of radius `r` reaches beyond the record's sphere.
    double beyondSphere(const Point& p, double r) const {
        if (!haveSphere) return 0;
        const double dx = p[0] - center[0], dy = p[1] - center[1], dz = p[2] - center[2];
        const double beyond = std::sqrt(dx * dx + dy * dy + dz * dz) + r - radius;
        return beyond > tolerance ? beyond : 0;
    }

    // The corner of [lo, hi] farthest from the record's centre.
    Point farthestCorner(const Point& lo, const Point& hi) const {
        Point p{};
        for (std::size_t a = 0; a < 3; ++a) {
            p[a] = std::fabs(lo[a] - center[a]) > std::fabs(hi[a] - center[a]) ? lo[a] : hi[a];
        }
        return p;
    }
};

// A face without area: its corners coincide or lie on one line to within
// float precision. Anything that makes faces uses this rule too, so that
// what it keeps the checker never reports.
inline bool HasNoArea(const Point& a, const Point& b, const Point& c) noexcept {
    const Point u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const Point n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double cross2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    const double uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2], ww = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
    return cross2 <= 1e-14 * uu * ww;
}

// "NaN", "a signalling NaN", "Infinity", "-Infinity".
inline std::string NonFiniteWords(FloatBits bits) {
    if ((bits & 0x007FFFFFu) == 0) return (bits & 0x80000000u) ? "-Infinity" : "Infinity";
    return (bits & 0x00400000u) ? "NaN" : "a signalling NaN";
}

inline std::string FloatWords(FloatBits bits) {
    char text[kShortestFloatTextMax];
    return {text, FormatShortestFloat(text, bits)};
}

}  // namespace brantel
