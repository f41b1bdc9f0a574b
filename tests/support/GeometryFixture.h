#pragma once

// Two small objects laid out so that, seen from above (key 7), every kind of
// element shows apart from the others: two faces, a sphere, a box and an
// unused vertex point in "ramp"; one box and one sphere in "post".

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "support/CollisionFileBuilder.h"
#include "report/ReportText.h"

namespace brantel::testing {

inline RecordSpec rampRecord() {
    RecordSpec r;
    r.name = "ramp";
    r.radius = 6;
    r.center = {1, 1, 0};
    r.minimum = {-4, -1, -1};
    r.maximum = {7, 5, 1};
    r.spheres = {{0.75f, {5, 1, 0}, 2}};
    r.boxes = {{{-3.5f, 0, -0.5f}, {-1.5f, 2, 0.5f}, 4}};
    r.vertices = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 4, 0},
                  {std::numeric_limits<float>::quiet_NaN(), 0, 0}};
    // The third face points past the vertex count: counted, not drawn.
    r.faces = {{0, 1, 2, 5}, {0, 2, 3, 7}, {0, 1, 9, 5}};
    return r;
}

inline RecordSpec postRecord() {
    RecordSpec r;
    r.name = "post";
    r.radius = 3;
    r.center = {0, 0, 1};
    r.minimum = {-1, -1, 0};
    r.maximum = {1, 1, 2};
    r.spheres = {{1, {0, 0, 2}, 1}};
    r.boxes = {{{-1, -1, 0}, {1, 1, 2}, 1}};
    return r;
}

inline std::string geometryFixtureBytes() { return encodeRecords({rampRecord(), postRecord()}); }

// A wavy grid of `faces` triangles in the plane z ~ 0, x and y from 0 to its
// side, eight surface values in stripes: a large object of any size.
inline RecordSpec gridRecord(std::uint32_t faces, std::string name = "grid") {
    const auto n = static_cast<std::uint32_t>(std::ceil(std::sqrt(faces / 2.0)));
    RecordSpec r;
    r.name = std::move(name);
    r.radius = static_cast<float>(n);
    r.maximum = {static_cast<float>(n), static_cast<float>(n), 1};
    r.vertices.reserve(static_cast<std::size_t>(n + 1) * (n + 1));
    for (std::uint32_t y = 0; y <= n; ++y) {
        for (std::uint32_t x = 0; x <= n; ++x) {
            r.vertices.push_back({float(x), float(y), 0.5f * std::sin(float(x) * 0.3f) * std::cos(float(y) * 0.2f)});
        }
    }
    r.faces.reserve(faces);
    for (std::uint32_t y = 0; y < n && r.faces.size() < faces; ++y) {
        for (std::uint32_t x = 0; x < n && r.faces.size() < faces; ++x) {
            const std::uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 2, d = a + n + 1;
            const std::uint32_t surface = (x / 16 + y / 16) % 8;
            r.faces.push_back({a, b, c, surface});
            if (r.faces.size() < faces) r.faces.push_back({a, c, d, surface});
        }
    }
    return r;
}

// The report line that begins with `prefix` at or after `from`, or -1.
inline std::int64_t lineStartingWith(const ReportText& report, std::string_view prefix, std::size_t from = 0) {
    for (std::size_t i = from; i < report.LineCount(); ++i) {
        if (report.lineText(i).substr(0, prefix.size()) == prefix) return static_cast<std::int64_t>(i);
    }
    return -1;
}

}  // namespace brantel::testing
