/*
 * Difference takes both colours from sRGB through linear light and XYZ to Lab, then combines their
 * lightness, chroma and hue differences into one number. Equal colours give 0; black against white
 * gives about 100.
 */
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "report/SurfacePalette.h"

namespace brantel::testing {

// CIEDE2000 colour difference of two sRGB colours, written here from the
// published formulas rather than shared with the tool that made the table.
inline double Difference(Rgb p, Rgb q) {
    // Lab relative to the D65 white, whose X and Z are the divisors 0.95047 and 1.08883; its Y is
    // 1.
    const auto lab = [](Rgb c) {
        const auto linear = [](std::uint8_t v) {
            const double x = v / 255.0;
            return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        const double r = linear(c.r), g = linear(c.g), b = linear(c.b);
        const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
        const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
        const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
        const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
        return std::array<double, 3>{116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
    };
    const auto [L1, a1, b1] = lab(p);
    const auto [L2, a2, b2] = lab(q);
    constexpr double pi = 3.14159265358979323846, deg = pi / 180;
    const double cm = (std::hypot(a1, b1) + std::hypot(a2, b2)) / 2;
    // Near 0.5 for greys and near 0 for strong colours, so a is stretched by up to half where
    // chroma is low.
    const double g = 0.5 * (1 - std::sqrt(std::pow(cm, 7) / (std::pow(cm, 7) + std::pow(25.0, 7))));
    const double a1p = a1 * (1 + g), a2p = a2 * (1 + g);
    const double c1 = std::hypot(a1p, b1), c2 = std::hypot(a2p, b2);
    const auto hue = [&](double b, double a) {
        const double h = std::atan2(b, a) / deg;
        return h < 0 ? h + 360 : h;
    };
    // A grey has no hue angle; 0 stands in and the tests on c1 * c2 below keep it from counting.
    const double h1 = c1 == 0 ? 0 : hue(b1, a1p), h2 = c2 == 0 ? 0 : hue(b2, a2p);
    double dh = h2 - h1;
    // Takes the short way round the circle: hues 350 and 10 differ by -340, which becomes 20.
    if (c1 * c2 == 0) dh = 0;
    else if (dh > 180) dh -= 360;
    else if (dh < -180) dh += 360;
    const double dL = L2 - L1, dC = c2 - c1, dH = 2 * std::sqrt(c1 * c2) * std::sin(dh / 2 * deg);
    const double Lm = (L1 + L2) / 2, cmp = (c1 + c2) / 2;
    double hm = h1 + h2;
    // The mean must lie on the short arc too: 340 and 10 give (350 + 360) / 2 = 355, not 175. With
    // a grey, the sum is already the other colour's hue.
    if (c1 * c2 != 0) hm = std::abs(h1 - h2) <= 180 ? hm / 2 : (hm < 360 ? (hm + 360) / 2 : (hm - 360) / 2);
    const double t = 1 - 0.17 * std::cos((hm - 30) * deg) + 0.24 * std::cos(2 * hm * deg) +
                     0.32 * std::cos((3 * hm + 6) * deg) - 0.20 * std::cos((4 * hm - 63) * deg);
    const double sl = 1 + 0.015 * (Lm - 50) * (Lm - 50) / std::sqrt(20 + (Lm - 50) * (Lm - 50));
    const double sc = 1 + 0.045 * cmp, sh = 1 + 0.015 * cmp * t;
    // A rotation term that matters only for strong colours with a mean hue near 275 degrees, the
    // blues.
    const double rt = -2 * std::sqrt(std::pow(cmp, 7) / (std::pow(cmp, 7) + std::pow(25.0, 7))) *
                      std::sin(60 * std::exp(-std::pow((hm - 275) / 25, 2)) * deg);
    return std::sqrt(std::pow(dL / sl, 2) + std::pow(dC / sc, 2) + std::pow(dH / sh, 2) + rt * (dC / sc) * (dH / sh));
}

}  // namespace brantel::testing
