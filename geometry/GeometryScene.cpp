/*
 * Prepares everything the view needs from one record, in a fixed order. The statistics come first
 * because most of the builders read them; the pick hierarchy comes last, so it can be left out and
 * supplied later.
 */
#include "geometry/GeometryScene.h"

#include <algorithm>
#include <utility>

namespace brantel {

GeometryScene::GeometryScene(geometry::RecordGeometry source, WorkControl* control, PickerBuild pickerBuild)
    : record(std::move(source)) {
    // Must match the number of stepDone calls on each path, or the progress would not end at its
    // total.
    const std::uint64_t kSteps = pickerBuild == PickerBuild::Now ? 4 : 3;
    std::uint64_t step = 0;
    const auto stepDone = [&] {
        if (!control) return;
        // Checked before progress is reported, so a stop asked for during the last step still
        // throws and no scene comes into being.
        if (control->stopRequested()) throw SceneStopped{};
        control->progress(++step, kSteps);
    };
    stats = geometry::ComputeDrawStats(record);
    stepDone();
    triangles = geometry::BuildProvokingMesh(record, stats);
    stepDone();
    spheres = geometry::BuildSphereInstances(record, stats);
    boxEdges = geometry::BuildBoxEdges(record, stats);
    points = geometry::BuildUnusedVertexPoints(record);
    coarse = geometry::BuildCoarseMesh(record, stats, geometry::kCoarseTriangles);
    stepDone();
    if (pickerBuild == PickerBuild::Later) return;
    picker_ = BuildPicker();
    stepDone();
}

std::unique_ptr<geometry::Picker> GeometryScene::BuildPicker() const {
    return std::make_unique<geometry::Picker>(record);
}

std::array<std::uint32_t, kSectionCount> GeometryScene::counts() const noexcept {
    std::array<std::uint32_t, kSectionCount> n{};
    n[SectionNumber(Section::Spheres)] = static_cast<std::uint32_t>(record.spheres.size());
    n[SectionNumber(Section::Boxes)] = static_cast<std::uint32_t>(record.boxes.size());
    n[SectionNumber(Section::Vertices)] = static_cast<std::uint32_t>(record.vertices.size());
    n[SectionNumber(Section::Faces)] = static_cast<std::uint32_t>(record.faces.size());
    return n;
}

std::int64_t GeometryScene::triangleOfFace(std::uint32_t face) const noexcept {
    const std::vector<std::uint32_t>& faces = triangles.faceOfTriangle;
    // An empty list means triangles and faces share their numbers. Otherwise it ascends, since the
    // mesh is built in face order, and the binary search relies on that.
    if (faces.empty()) return face < triangles.triangleCount() ? std::int64_t{face} : -1;
    const auto found = std::lower_bound(faces.begin(), faces.end(), face);
    return found != faces.end() && *found == face ? found - faces.begin() : -1;
}

}  // namespace brantel
