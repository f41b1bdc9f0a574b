#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "format/CollisionFormat.h"
#include "geometry/GeometryMath.h"
#include "geometry/RecordGeometry.h"

// The other file's version of the shown record, drawn over it as a
// wireframe ghost: what of the two records to draw, and the lines for it.
namespace brantel::geometry {

// Element numbers per section (by SectionNumber), ascending.
using ElementLists = std::array<std::vector<std::uint32_t>, kSectionCount>;

struct GhostSelection {
    ElementLists ghost;    // of the old record: its version of what changed
    ElementLists removed;  // of the old record: what the shown one no longer holds
    ElementLists changed;  // of the shown record: changed or added
};

// `changed`: the elements both records hold whose bytes differ, as the
// comparison lists them. Elements past the other record's count are added
// or removed. A face whose own bytes are equal still moved when a corner
// did: it counts as changed, and its old version is a ghost.
GhostSelection SelectGhost(const ElementLists& changed, const RecordGeometry& before, const RecordGeometry& after);

// Coloured by what they show; the renderer picks the tints.
enum class GhostKind : std::uint8_t { Ghost, Removed, Changed };

struct GhostLines {
    std::vector<Vec3f> segments;  // two points each
    std::vector<GhostKind> kindOfSegment;
    std::vector<Vec3f> points;  // vertices
    std::vector<GhostKind> kindOfPoint;

    bool empty() const noexcept { return segments.empty() && points.empty(); }
};

// Faces as their three edges, boxes as their twelve, spheres as three great
// circles, vertices as points; what cannot be drawn (a corner missing or
// not finite) is left out.
GhostLines BuildGhostLines(const GhostSelection& selection, const RecordGeometry& before, const RecordGeometry& after);

}  // namespace brantel::geometry
