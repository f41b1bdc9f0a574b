#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "format/CollisionDecoder.h"
#include "geometry/DrawStats.h"
#include "geometry/GeometryLink.h"
#include "geometry/MeshBuffers.h"
#include "geometry/Picker.h"
#include "geometry/RecordGeometry.h"

// One object as the geometry window holds it: the record, what can be drawn
// of it and the pick hierarchy, all built once when the object is shown.
namespace brantel {

class GeometryScene {
public:
    explicit GeometryScene(geometry::RecordGeometry record);
    GeometryScene(const GeometryScene&) = delete;
    GeometryScene& operator=(const GeometryScene&) = delete;

    // Elements read from the file, per section.
    std::array<std::uint32_t, kSectionCount> counts() const noexcept;
    // The drawn triangle of a face, or -1 when the face is not drawn.
    std::int64_t triangleOfFace(std::uint32_t face) const noexcept;

    geometry::RecordGeometry record;
    geometry::DrawStats stats;
    geometry::ProvokingMesh triangles;
    std::vector<geometry::SphereInstance> spheres;
    geometry::LineSet boxEdges;
    geometry::PointSet points;

    // Built on the first pick: on a large mesh the hierarchy costs about as
    // much as all the rest, and a look needs none of it.
    const geometry::Picker& picker() const;

private:
    mutable std::unique_ptr<geometry::Picker> picker_;  // refers to `record`
};

// What is drawn brighter: one element (the report's caret line) and/or every
// element of one legend row.
struct Highlight {
    std::optional<ElementRef> element;
    int row = -1;
    friend bool operator==(const Highlight&, const Highlight&) = default;
};

}  // namespace brantel
