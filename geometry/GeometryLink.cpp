/*
 * Links report lines and drawn elements by arithmetic on line numbers. Going from a line to an
 * element takes two steps: ObjectAtLine finds the object, then ElementAtLine finds the section
 * whose run of lines covers it. ReportLineOf goes back by adding the element's index to its
 * section's first line.
 */
#include "geometry/GeometryLink.h"

#include <algorithm>

namespace brantel {

Section SectionOf(geometry::PickKind kind) noexcept {
    switch (kind) {
        case geometry::PickKind::Sphere: return Section::Spheres;
        case geometry::PickKind::Box: return Section::Boxes;
        case geometry::PickKind::Vertex: return Section::Vertices;
        case geometry::PickKind::Face: return Section::Faces;
    }
    return Section::Faces;
}

namespace {

geometry::PickKind KindOf(Section section) noexcept {
    switch (section) {
        case Section::Spheres: return geometry::PickKind::Sphere;
        case Section::Boxes: return geometry::PickKind::Box;
        case Section::Vertices: return geometry::PickKind::Vertex;
        case Section::Faces: return geometry::PickKind::Face;
    }
    return geometry::PickKind::Face;
}

}  // namespace

std::optional<std::size_t> ObjectAtLine(std::span<const ObjectEntry> objects, std::int64_t line) {
    // File order is line order; the header line is the one before "Name: ".
    const auto after = std::upper_bound(objects.begin(), objects.end(), line,
                                        [](std::int64_t l, const ObjectEntry& e) { return l < e.NameLine - 1; });
    if (after == objects.begin()) return std::nullopt;
    return static_cast<std::size_t>(after - objects.begin() - 1);
}

std::optional<ElementRef> ElementAtLine(const ObjectEntry& object, std::int64_t line,
                                        const std::array<std::uint32_t, kSectionCount>& counts) {
    for (const Section section : kSectionsInFileOrder) {
        const std::int64_t first = object.FirstElementLine(section);
        if (first < 0 || line < first) continue;
        if (line - first < static_cast<std::int64_t>(counts[SectionNumber(section)])) {
            return ElementRef{KindOf(section), static_cast<std::uint32_t>(line - first)};
        }
    }
    return std::nullopt;
}

std::int64_t ReportLineOf(const ObjectEntry& object, ElementRef element) {
    const std::int64_t first = object.FirstElementLine(SectionOf(element.kind));
    return first < 0 ? -1 : first + element.index;
}

}  // namespace brantel
