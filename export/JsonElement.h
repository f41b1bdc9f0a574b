#pragma once

#include <cstddef>

#include "base/DataText.h"
#include "format/CollisionFormat.h"

// One element as a JSON value, the same in the export and in the comparison's
// findings, so that a script reads both with one filter:
//   sphere {"radius": r, "center": [x, y, z], "surface": n}
//   box    {"minimum": [..], "maximum": [..], "surface": n}
//   vertex [x, y, z]
//   face   {"vertices": [a, b, c], "surface": n}
// Floats in their exact JSON form (a NaN with a payload keeps it).
namespace brantel {

// Room a JSON element needs at most: a box's six floats, its keys and a surface.
inline constexpr std::size_t kJsonElementMax = 6 * (kShortestFloatTextMax + 2) + 96;

// Writes the element whose file bytes start at `bytes` and returns the end.
char* FormatJsonElement(char* out, Section section, const unsigned char* bytes) noexcept;
// "[x, y, z]"
char* FormatJsonVec3(char* out, const Vec3Bits& v) noexcept;

}  // namespace brantel
