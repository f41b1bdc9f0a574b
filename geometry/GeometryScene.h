#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "base/WorkControl.h"
#include "format/CollisionDecoder.h"
#include "geometry/CoarseMesh.h"
#include "geometry/DrawStats.h"
#include "geometry/GeometryLink.h"
#include "geometry/MeshBuffers.h"
#include "geometry/Picker.h"
#include "geometry/RecordGeometry.h"

// One object as the geometry window holds it: the record, what can be drawn
// of it, its coarse stand-in and the pick hierarchy, all built at once and
// away from the window (every part grows with the object).
namespace brantel {

// Thrown by the scene's construction when its control asks to stop.
struct SceneStopped {};

// Whether the pick hierarchy is built with the rest, or later by a caller
// that shows the object first (BuildPicker, then setPicker).
enum class PickerBuild : std::uint8_t { Now, Later };

class GeometryScene {
public:
    // `control` hears the steps done and may stop the building between two of
    // them (then SceneStopped is thrown).
    explicit GeometryScene(geometry::RecordGeometry record, WorkControl* control = nullptr,
                           PickerBuild pickerBuild = PickerBuild::Now);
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
    // Drawn while the camera moves; empty for an object small enough as it is.
    geometry::CoarseMesh coarse;

    // False until the pick hierarchy is set, for a scene built without it.
    bool hasPicker() const noexcept { return picker_ != nullptr; }
    const geometry::Picker& picker() const { return *picker_; }
    // Reads `record` only, so it may run on another thread while the scene is
    // drawn; the scene must outlive the call.
    std::unique_ptr<geometry::Picker> BuildPicker() const;
    void setPicker(std::unique_ptr<geometry::Picker> picker) { picker_ = std::move(picker); }

private:
    std::unique_ptr<geometry::Picker> picker_;  // refers to `record`
};

// What is drawn brighter: one element (the report's caret line) and/or every
// element of one legend row.
struct Highlight {
    std::optional<ElementRef> element;
    int row = -1;
    friend bool operator==(const Highlight&, const Highlight&) = default;
};

// How faces are drawn: shaded, shaded with their edges over them, or edges
// only; back faces hatched; a short line along each face's normal.
enum class EdgeMode : std::uint8_t { None, OverFaces, Only };

struct DrawOptions {
    EdgeMode edges = EdgeMode::None;
    bool backFaces = false;
    bool normals = false;
    friend bool operator==(const DrawOptions&, const DrawOptions&) = default;
};

}  // namespace brantel
