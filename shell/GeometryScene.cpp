/*
 * Builds the drawable parts of one geometry record at construction and answers lookups about its
 * elements afterwards. The draw statistics are computed first, since the triangle, sphere and box
 * builders need them; the picker waits until it is first asked for.
 */
#include "GeometryScene.h"

#include <utility>

namespace brantel {

// Members are initialised in the order the class declares them, so `record` must stay declared
// before `stats`, and both before the parts built from them. The builders read `record` because
// `source` has been moved from.
GeometryScene::GeometryScene(geometry::RecordGeometry source)
    : record(std::move(source)),
      stats(geometry::ComputeDrawStats(record)),
      triangles(geometry::BuildTriangleMesh(record, stats)),
      spheres(geometry::BuildSphereInstances(record, stats)),
      boxEdges(geometry::BuildBoxEdges(record, stats)),
      points(geometry::BuildUnusedVertexPoints(record)) {}

const geometry::Picker& GeometryScene::picker() const {
    // Later calls return the same picker. This const method changes state, so first calls from
    // several threads need outside locking.
    if (!picker_) picker_ = std::make_unique<geometry::Picker>(record);
    return *picker_;
}

std::array<std::uint32_t, kSectionCount> GeometryScene::counts() const noexcept {
    std::array<std::uint32_t, kSectionCount> n{};
    n[SectionNumber(Section::Spheres)] = static_cast<std::uint32_t>(record.spheres.size());
    n[SectionNumber(Section::Boxes)] = static_cast<std::uint32_t>(record.boxes.size());
    n[SectionNumber(Section::Vertices)] = static_cast<std::uint32_t>(record.vertices.size());
    n[SectionNumber(Section::Faces)] = static_cast<std::uint32_t>(record.faces.size());
    return n;
}

int GeometryScene::rowOf(ElementRef element) const noexcept {
    switch (element.kind) {
        case geometry::PickKind::Sphere:
            // An index past the end of its list gives -1, not a read out of bounds.
            return element.index < record.spheres.size() ? stats.rowOf(record.spheres[element.index].surface) : -1;
        case geometry::PickKind::Box:
            return element.index < record.boxes.size() ? stats.rowOf(record.boxes[element.index].surface) : -1;
        case geometry::PickKind::Face:
            return element.index < record.faces.size() ? stats.rowOf(record.faces[element.index].surface) : -1;
        case geometry::PickKind::Vertex: return -1;
    }
    return -1;
}

}  // namespace brantel
