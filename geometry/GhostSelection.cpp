/*
 * Works in two stages. SelectGhost compares the element counts of an old and a shown record and
 * sorts element numbers into three groups: old versions, removed, and changed or added.
 * BuildGhostLines then turns each group into segments and points, reading the first two from the
 * old record and the third from the shown one. The second stage indexes the records without range
 * checks, so a selection may only be drawn with the two records it was made from.
 */
#include "geometry/GhostSelection.h"

#include <algorithm>
#include <cmath>

#include "geometry/MeshBuffers.h"

namespace brantel::geometry {
namespace {

std::array<std::uint32_t, kSectionCount> CountsOf(const RecordGeometry& r) {
    // The order here has to agree with SectionNumber, because SelectGhost indexes the result by
    // it.
    return {static_cast<std::uint32_t>(r.spheres.size()), static_cast<std::uint32_t>(r.boxes.size()),
            static_cast<std::uint32_t>(r.vertices.size()), static_cast<std::uint32_t>(r.faces.size())};
}

void AppendRange(std::vector<std::uint32_t>& out, std::uint32_t from, std::uint32_t to) {
    // Adds nothing when `from` is not below `to`, so callers can ask for removed and added
    // elements without comparing counts first. With 5 old and 3 new elements, the range 3 to 5
    // gives 3 and 4 as removed, and 5 to 3 gives none as added.
    for (std::uint32_t i = from; i < to; ++i) out.push_back(i);
}

// The listed elements that `r` holds: a list from another read of the file
// may name more than this one has.
std::vector<std::uint32_t> Below(const std::vector<std::uint32_t>& list, std::uint32_t count) {
    std::vector<std::uint32_t> out;
    for (const std::uint32_t i : list) {
        if (i < count) out.push_back(i);
    }
    return out;
}

// Vertices that are not the same in both records: listed as changed, or
// held by one only (a corner there and missing here moves a face as well).
std::vector<bool> MovedVertices(const std::vector<std::uint32_t>& changed, std::uint32_t before, std::uint32_t after) {
    std::vector<bool> moved(std::max(before, after), false);
    for (const std::uint32_t i : changed) {
        if (i < moved.size()) moved[i] = true;
    }
    // With 5 vertices before and 7 after, vertices 5 and 6 are marked even though the comparison
    // cannot list them.
    for (std::uint32_t i = std::min(before, after); i < moved.size(); ++i) moved[i] = true;
    return moved;
}

bool UsesMoved(const Face& f, const std::vector<bool>& moved) {
    // A corner number beyond both records counts as not moved; the range test also keeps the
    // lookup inside the vector.
    const auto at = [&](std::uint32_t v) { return v < moved.size() && moved[v]; };
    return at(f.a) || at(f.b) || at(f.c);
}

// Faces below `limit` that changed themselves or through a corner.
std::vector<std::uint32_t> FacesChanged(const std::vector<std::uint32_t>& changed, const std::vector<Face>& faces,
                                        std::uint32_t limit, const std::vector<bool>& moved) {
    // Flags instead of a search per face: one pass over the faces then gives ascending numbers
    // without duplicates, whatever the order of `changed`. `limit` must not exceed the size of
    // `faces`.
    std::vector<bool> listed(limit, false);
    for (const std::uint32_t i : changed) {
        if (i < limit) listed[i] = true;
    }
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < limit; ++i) {
        if (listed[i] || UsesMoved(faces[i], moved)) out.push_back(i);
    }
    return out;
}

void PushSegment(GhostLines& lines, Vec3f a, Vec3f b, GhostKind kind) {
    lines.segments.push_back(a);
    lines.segments.push_back(b);
    lines.kindOfSegment.push_back(kind);
}

void AddElements(GhostLines& lines, const ElementLists& lists, const RecordGeometry& r, GhostKind kind) {
    for (const std::uint32_t i : lists[SectionNumber(Section::Spheres)]) {
        const Sphere& s = r.spheres[i];
        // The sign of the radius does not matter for the outline, so a negative one is drawn at
        // its absolute size.
        const float radius = std::fabs(s.radius);
        if (!IsFinite(s.center) || !std::isfinite(radius)) continue;
        const Vec3f x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
        for (const auto& [u, v] : {std::pair{x, y}, std::pair{y, z}, std::pair{z, x}}) {
            const std::vector<Vec3f> circle = CirclePoints(s.center, radius, u, v, 24);
            // CirclePoints returns two points per segment, hence the step of 2. With 24 segments
            // per circle, a sphere adds 72 segments in its three planes.
            for (std::size_t p = 0; p + 1 < circle.size(); p += 2) PushSegment(lines, circle[p], circle[p + 1], kind);
        }
    }
    for (const std::uint32_t i : lists[SectionNumber(Section::Boxes)]) {
        const Box& b = r.boxes[i];
        if (!IsFinite(b.minimum) || !IsFinite(b.maximum)) continue;
        const std::vector<Vec3f> edges = BoxEdgePoints(b.minimum, b.maximum);
        for (std::size_t p = 0; p + 1 < edges.size(); p += 2) PushSegment(lines, edges[p], edges[p + 1], kind);
    }
    for (const std::uint32_t i : lists[SectionNumber(Section::Vertices)]) {
        if (!IsFinite(r.vertices[i])) continue;
        lines.points.push_back(r.vertices[i]);
        lines.kindOfPoint.push_back(kind);
    }
    // Null stands for a corner that is out of range or not finite; one such corner drops the whole
    // face, so no partial outlines appear.
    const auto corner = [&](std::uint32_t v) -> const Vec3f* {
        return v < r.vertices.size() && IsFinite(r.vertices[v]) ? &r.vertices[v] : nullptr;
    };
    for (const std::uint32_t i : lists[SectionNumber(Section::Faces)]) {
        const Face& f = r.faces[i];
        const Vec3f* a = corner(f.a);
        const Vec3f* b = corner(f.b);
        const Vec3f* c = corner(f.c);
        if (!a || !b || !c) continue;
        PushSegment(lines, *a, *b, kind);
        PushSegment(lines, *b, *c, kind);
        PushSegment(lines, *c, *a, kind);
    }
}

}  // namespace

GhostSelection SelectGhost(const ElementLists& changed, const RecordGeometry& before, const RecordGeometry& after) {
    const auto old = CountsOf(before);
    const auto now = CountsOf(after);
    GhostSelection out;
    for (const Section s : {Section::Spheres, Section::Boxes, Section::Vertices}) {
        const std::size_t n = SectionNumber(s);
        // Numbers below this exist in both records; those from here up belong to one only and are
        // added by the ranges below.
        const std::uint32_t shared = std::min(old[n], now[n]);
        out.ghost[n] = Below(changed[n], shared);
        AppendRange(out.removed[n], now[n], old[n]);
        // The same numbers serve both lists but are read from different records: the old shape as
        // the ghost, the new one as changed.
        out.changed[n] = out.ghost[n];
        AppendRange(out.changed[n], old[n], now[n]);
    }
    const std::size_t v = SectionNumber(Section::Vertices);
    const std::size_t f = SectionNumber(Section::Faces);
    const std::uint32_t sharedFaces = std::min(old[f], now[f]);
    const std::vector<bool> moved = MovedVertices(changed[v], old[v], now[v]);
    // Faces need the moved vertices, so they are handled after the other sections. Each record's
    // faces are tested with their own corners, here the old ones and below the shown ones.
    out.ghost[f] = FacesChanged(changed[f], before.faces, sharedFaces, moved);
    AppendRange(out.removed[f], now[f], old[f]);
    out.changed[f] = FacesChanged(changed[f], after.faces, sharedFaces, moved);
    AppendRange(out.changed[f], old[f], now[f]);
    return out;
}

GhostLines BuildGhostLines(const GhostSelection& selection, const RecordGeometry& before, const RecordGeometry& after) {
    GhostLines lines;
    AddElements(lines, selection.ghost, before, GhostKind::Ghost);
    AddElements(lines, selection.removed, before, GhostKind::Removed);
    AddElements(lines, selection.changed, after, GhostKind::Changed);
    return lines;
}

}  // namespace brantel::geometry
