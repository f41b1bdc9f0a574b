#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

// One colour per surface value, the same in every view and export. A value
// picks from a fixed table of 64 colours chosen to be far apart in CIEDE2000
// (tools/make_surface_palette.py makes it; the first ones, for the common
// small values, are the most distinct). Within one object or file, values
// that would share a table entry are moved to free ones, so up to 64 values
// side by side never share a colour.
namespace brantel {

struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr std::array<Rgb, 64> kSurfacePalette{{
    {255, 30, 0}, {225, 30, 255}, {0, 150, 0}, {0, 135, 225},
    {210, 165, 0}, {0, 195, 195}, {120, 90, 30}, {225, 150, 165},
    {30, 105, 105}, {180, 30, 90}, {165, 240, 0}, {105, 90, 150},
    {180, 180, 255}, {165, 180, 135}, {255, 180, 135}, {0, 240, 165},
    {165, 135, 105}, {60, 195, 255}, {255, 150, 255}, {75, 105, 60},
    {120, 15, 255}, {150, 90, 75}, {255, 45, 150}, {135, 135, 30},
    {75, 150, 120}, {225, 120, 0}, {165, 120, 165}, {135, 120, 255},
    {0, 90, 225}, {180, 0, 165}, {90, 150, 165}, {225, 75, 90},
    {240, 210, 150}, {195, 0, 30}, {240, 210, 255}, {135, 180, 30},
    {210, 120, 90}, {165, 120, 0}, {165, 225, 240}, {180, 75, 0},
    {180, 225, 195}, {0, 195, 75}, {135, 90, 105}, {225, 210, 0},
    {30, 105, 135}, {210, 225, 135}, {135, 135, 180}, {255, 165, 45},
    {0, 120, 90}, {180, 120, 120}, {120, 135, 90}, {120, 165, 240},
    {120, 240, 225}, {255, 150, 135}, {0, 255, 75}, {105, 195, 150},
    {105, 105, 30}, {195, 120, 225}, {255, 195, 195}, {150, 90, 210},
    {150, 225, 135}, {165, 210, 255}, {195, 165, 210}, {180, 165, 90},
}};

// The colour a value has wherever no other value of its object claims the same entry.
constexpr Rgb SurfaceColour(std::uint32_t surface) noexcept {
    return kSurfacePalette[surface % kSurfacePalette.size()];
}

// The colours of the distinct values of one object or file, given ascending.
// A value keeps its own entry unless a smaller value of the set holds it;
// those displaced take the free entries in order. Only beyond 64 values do
// colours repeat.
inline std::vector<Rgb> SurfaceColours(std::span<const std::uint32_t> ascending) {
    constexpr std::size_t n = kSurfacePalette.size();
    std::vector<Rgb> colours(ascending.size());
    for (std::size_t first = 0; first < ascending.size(); first += n) {
        const std::size_t end = std::min(ascending.size(), first + n);
        std::bitset<n> taken;
        std::vector<std::size_t> displaced;
        for (std::size_t i = first; i < end; ++i) {
            const std::size_t home = ascending[i] % n;
            if (taken[home]) {
                displaced.push_back(i);
            } else {
                taken[home] = true;
                colours[i] = kSurfacePalette[home];
            }
        }
        std::size_t free = 0;
        for (const std::size_t i : displaced) {
            while (taken[free]) ++free;
            taken[free] = true;
            colours[i] = kSurfacePalette[free];
        }
    }
    return colours;
}

}  // namespace brantel
