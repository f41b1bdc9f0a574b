#include "make/RecordBounds.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "base/DataText.h"

namespace brantel {
namespace {

using Point = std::array<double, 3>;

double Value(FloatBits bits) noexcept { return static_cast<double>(std::bit_cast<float>(bits)); }
Point ValueOf(const Vec3Bits& v) noexcept { return {Value(v.x), Value(v.y), Value(v.z)}; }
bool Finite(const Vec3Bits& v) noexcept {
    return IsFiniteFloatBits(v.x) && IsFiniteFloatBits(v.y) && IsFiniteFloatBits(v.z);
}

// A float at or below / at or above a double.
float FloatDown(double v) noexcept {
    float f = static_cast<float>(v);
    if (static_cast<double>(f) > v) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}
float FloatUp(double v) noexcept {
    float f = static_cast<float>(v);
    if (static_cast<double>(f) < v) f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

struct Ball {
    Point c{};
    double r2 = -1;  // squared radius; negative: empty
    bool holds(const Point& p) const noexcept {
        const double dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
        const double d2 = dx * dx + dy * dy + dz * dz;
        return d2 <= r2 * (1 + 1e-12) + 1e-300;
    }
};

Point Sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Point Cross(const Point& a, const Point& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dist2(const Point& a, const Point& b) { return Dot(Sub(a, b), Sub(a, b)); }

Ball BallOf2(const Point& a, const Point& b) {
    Ball ball;
    ball.c = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
    ball.r2 = Dist2(ball.c, a);
    return ball;
}

// The smallest ball with a, b, c on its surface; for corners on one line the
// ball of the farthest two.
Ball BallOf3(const Point& a, const Point& b, const Point& c) {
    const Point u = Sub(b, a), v = Sub(c, a);
    const Point n = Cross(u, v);
    const double n2 = Dot(n, n);
    if (n2 <= 1e-24 * Dot(u, u) * Dot(v, v)) {
        Ball best = BallOf2(a, b);
        for (const Ball& other : {BallOf2(a, c), BallOf2(b, c)}) {
            if (other.r2 > best.r2) best = other;
        }
        return best;
    }
    const Point t1 = Cross(n, u), t2 = Cross(v, n);
    const double uu = Dot(u, u), vv = Dot(v, v);
    Ball ball;
    for (std::size_t k = 0; k < 3; ++k) ball.c[k] = a[k] + (vv * t1[k] + uu * t2[k]) / (2 * n2);
    ball.r2 = Dist2(ball.c, a);
    return ball;
}

// The ball with all four on its surface; for four in one plane the smallest
// of the three-point balls that holds the fourth.
Ball BallOf4(const Point& a, const Point& b, const Point& c, const Point& d) {
    const Point u = Sub(b, a), v = Sub(c, a), w = Sub(d, a);
    const double det = Dot(u, Cross(v, w));
    const double scale = std::sqrt(Dot(u, u) * Dot(v, v) * Dot(w, w));
    if (std::fabs(det) <= 1e-12 * scale) {
        Ball best;
        best.r2 = std::numeric_limits<double>::infinity();
        const std::array<std::array<const Point*, 4>, 4> tries{{{&a, &b, &c, &d}, {&a, &b, &d, &c},
                                                                 {&a, &c, &d, &b}, {&b, &c, &d, &a}}};
        for (const auto& t : tries) {
            const Ball ball = BallOf3(*t[0], *t[1], *t[2]);
            if (ball.holds(*t[3]) && ball.r2 < best.r2) best = ball;
        }
        return best.r2 == std::numeric_limits<double>::infinity() ? BallOf3(a, b, c) : best;
    }
    const double uu = Dot(u, u), vv = Dot(v, v), ww = Dot(w, w);
    const Point vw = Cross(v, w), wu = Cross(w, u), uv = Cross(u, v);
    Ball ball;
    for (std::size_t k = 0; k < 3; ++k) ball.c[k] = a[k] + (uu * vw[k] + vv * wu[k] + ww * uv[k]) / (2 * det);
    ball.r2 = Dist2(ball.c, a);
    return ball;
}

// The smallest enclosing ball of points (Welzl's algorithm in its iterative
// form, expected linear time after a shuffle).
Ball SmallestBall(std::vector<Point>& p) {
    std::mt19937 random(12345);
    std::shuffle(p.begin(), p.end(), random);
    Ball ball;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (ball.holds(p[i])) continue;
        ball = Ball{p[i], 0};
        for (std::size_t j = 0; j < i; ++j) {
            if (ball.holds(p[j])) continue;
            ball = BallOf2(p[i], p[j]);
            for (std::size_t k = 0; k < j; ++k) {
                if (ball.holds(p[k])) continue;
                ball = BallOf3(p[i], p[j], p[k]);
                for (std::size_t l = 0; l < k; ++l) {
                    if (ball.holds(p[l])) continue;
                    ball = BallOf4(p[i], p[j], p[k], p[l]);
                }
            }
        }
    }
    return ball;
}

// Fourteen directions: a sphere is stood in for by these points on its surface
// when the ball is sought, and held exactly when the radius is set.
constexpr double kD = 0.57735026918962576;
constexpr std::array<Point, 14> kDirections{{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1},
                                              {kD, kD, kD}, {kD, kD, -kD}, {kD, -kD, kD}, {kD, -kD, -kD},
                                              {-kD, kD, kD}, {-kD, kD, -kD}, {-kD, -kD, kD}, {-kD, -kD, -kD}}};

struct Ball3 {
    Point center;
    double radius;
};

// The points and spheres a record's bounds must hold. Boxes count as their
// eight corners: the farthest point of a box from any centre is a corner.
class Gather {
public:
    void vertex(const Vec3Bits& v) {
        if (Finite(v)) point(ValueOf(v));
    }
    void box(const Vec3Bits& a, const Vec3Bits& b) {
        if (!Finite(a) || !Finite(b)) return;
        const Point p = ValueOf(a), q = ValueOf(b);
        for (unsigned corner = 0; corner < 8; ++corner) {
            point({(corner & 1) ? q[0] : p[0], (corner & 2) ? q[1] : p[1], (corner & 4) ? q[2] : p[2]});
        }
    }
    void sphere(FloatBits radius, const Vec3Bits& center) {
        if (!IsFiniteFloatBits(radius) || !Finite(center)) return;
        const Ball3 s{ValueOf(center), std::fabs(Value(radius))};
        for (std::size_t k = 0; k < 3; ++k) {
            extend(k, s.center[k] - s.radius);
            extend(k, s.center[k] + s.radius);
        }
        spheres_.push_back(s);
    }
    void record(const CollisionRecord& r) {
        points_.reserve(r.vertices.size() + 8 * r.boxes.size() + kDirections.size() * r.spheres.size());
        for (const CollisionVertex& v : r.vertices) vertex({v.x, v.y, v.z});
        for (const CollisionBox& b : r.boxes) box(b.minimum, b.maximum);
        for (const CollisionSphere& s : r.spheres) sphere(s.radius, s.center);
    }

    HeaderBounds bounds() {
        HeaderBounds out;
        if (points_.empty() && spheres_.empty()) return out;
        const auto bits = [](float f) { return std::bit_cast<FloatBits>(f); };
        out.minimum = {bits(FloatDown(lo_[0])), bits(FloatDown(lo_[1])), bits(FloatDown(lo_[2]))};
        out.maximum = {bits(FloatUp(hi_[0])), bits(FloatUp(hi_[1])), bits(FloatUp(hi_[2]))};

        // Spheres are stood in for by points on their surface while the ball
        // is sought, and held exactly when the radius is set.
        for (const Ball3& s : spheres_) {
            for (const Point& d : kDirections) {
                points_.push_back({s.center[0] + s.radius * d[0], s.center[1] + s.radius * d[1],
                                   s.center[2] + s.radius * d[2]});
            }
        }
        const Ball ball = SmallestBall(points_);
        const float c[3] = {static_cast<float>(ball.c[0]), static_cast<float>(ball.c[1]),
                            static_cast<float>(ball.c[2])};
        out.center = {bits(c[0]), bits(c[1]), bits(c[2])};
        // The radius from the centre as stored, measured as the checker
        // measures (the points on spheres lie within them, so may stay).
        const Point centre{static_cast<double>(c[0]), static_cast<double>(c[1]), static_cast<double>(c[2])};
        double radius = 0;
        for (const Point& p : points_) radius = std::max(radius, std::sqrt(Dist2(p, centre)));
        for (const Ball3& s : spheres_) radius = std::max(radius, std::sqrt(Dist2(s.center, centre)) + s.radius);
        out.radius = bits(FloatUp(radius));
        return out;
    }

private:
    void extend(std::size_t k, double v) {
        lo_[k] = std::min(lo_[k], v);
        hi_[k] = std::max(hi_[k], v);
    }
    void point(const Point& p) {
        for (std::size_t k = 0; k < 3; ++k) extend(k, p[k]);
        points_.push_back(p);
    }

    static constexpr double kInf = std::numeric_limits<double>::infinity();
    Point lo_{kInf, kInf, kInf}, hi_{-kInf, -kInf, -kInf};
    std::vector<Point> points_;
    std::vector<Ball3> spheres_;
};

}  // namespace

HeaderBounds ComputeBounds(const CollisionRecord& record) {
    Gather gather;
    gather.record(record);
    return gather.bounds();
}

HeaderBounds WidenBounds(const CollisionRecord& record) {
    Gather gather;
    gather.record(record);
    gather.sphere(record.header.radius, record.header.center);
    return gather.bounds();
}

void ApplyComputedHeader(CollisionRecord& record) {
    const HeaderBounds b = ComputeBounds(record);
    record.header.radius = b.radius;
    record.header.center = b.center;
    record.header.minimum = b.minimum;
    record.header.maximum = b.maximum;
    record.header.size = static_cast<std::uint32_t>(record.length() - kSizeFieldExcludes);
}

}  // namespace brantel
