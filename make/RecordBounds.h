#pragma once

#include "format/CollisionEncoder.h"

namespace brantel {

// The header's minimum, maximum, centre and radius of a record made anew:
// the exact box around every finite vertex, sphere and box, and a bounding
// sphere of all of them, within a hair of the smallest, with its radius
// rounded outwards so that every element lies inside by the checker's own
// arithmetic. Non-finite elements are passed over. An empty record gets zeros.
struct HeaderBounds {
    FloatBits radius = 0;
    Vec3Bits center{}, minimum{}, maximum{};
};
HeaderBounds ComputeBounds(const CollisionRecord& record);

// As ComputeBounds, with the header's own sphere held as well (when it is
// usable), so that the sphere found only ever widens it (what --repair needs).
HeaderBounds WidenBounds(const CollisionRecord& record);

// Sets the bounds and the size field (the record's length less 8).
void ApplyComputedHeader(CollisionRecord& record);

}  // namespace brantel
