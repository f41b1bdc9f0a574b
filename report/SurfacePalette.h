#pragma once

#include <array>
#include <cstdint>

// One colour per surface value, the same in every view and export: the value
// picks from a fixed table, so small values (the common ones) never share a
// colour and any value always gets the same one.
namespace brantel {

struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr std::array<Rgb, 20> kSurfacePalette{{
    {230, 25, 75},   {60, 180, 75},   {255, 200, 25},  {0, 130, 200},   {245, 130, 48},
    {145, 30, 180},  {70, 220, 220},  {240, 50, 230},  {190, 230, 60},  {250, 170, 190},
    {0, 128, 128},   {200, 160, 255}, {170, 110, 40},  {255, 245, 160}, {128, 0, 0},
    {120, 255, 190}, {128, 128, 0},   {255, 215, 180}, {0, 0, 128},     {160, 160, 160},
}};

constexpr Rgb SurfaceColour(std::uint32_t surface) noexcept {
    return kSurfacePalette[surface % kSurfacePalette.size()];
}

}  // namespace brantel
