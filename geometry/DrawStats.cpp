/*
 * Decides which elements of a record can be drawn and gathers counts, bounds and legend in one go.
 * Spheres, boxes and faces each go through the legend first and are then tested, so the legend
 * also covers what is not drawn, while the bounds take in only what passes. Vertices come in
 * through the faces that use them, or as loose points when no drawable face does. The legend is
 * sorted last, which the row lookup depends on.
 */
#include "geometry/DrawStats.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace brantel::geometry {

// A negative radius passes; the bounds below use its absolute value.
bool SphereDrawable(const Sphere& sphere) noexcept { return std::isfinite(sphere.radius) && IsFinite(sphere.center); }

bool BoxDrawable(const Box& box) noexcept { return IsFinite(box.minimum) && IsFinite(box.maximum); }

// An index equal to the count is already one past the last vertex.
bool FaceBeyondVertexCount(const Face& face, std::size_t vertexCount) noexcept {
    return face.a >= vertexCount || face.b >= vertexCount || face.c >= vertexCount;
}

bool FaceDrawable(const Face& face, const std::vector<Vec3f>& vertices) noexcept {
    // The range test must stay first: it stops the evaluation before a bad index reaches the
    // vertex array.
    return !FaceBeyondVertexCount(face, vertices.size()) && IsFinite(vertices[face.a]) &&
           IsFinite(vertices[face.b]) && IsFinite(vertices[face.c]);
}

std::vector<bool> VerticesUsedByFaces(const RecordGeometry& geometry) {
    std::vector<bool> used(geometry.vertices.size(), false);
    for (const Face& face : geometry.faces) {
        if (!FaceDrawable(face, geometry.vertices)) continue;
        used[face.a] = used[face.b] = used[face.c] = true;
    }
    return used;
}

// Binary search, valid only while surfaces is ascending. With rows 2, 5, 9, value 5 gives 1; value
// 6 stops at the row of 9, which does not match, and gives -1.
int DrawStats::rowOf(std::uint32_t surface) const noexcept {
    const auto it = std::lower_bound(surfaces.begin(), surfaces.end(), surface,
                                     [](const SurfaceRow& row, std::uint32_t value) { return row.surface < value; });
    return it != surfaces.end() && it->surface == surface ? static_cast<int>(it - surfaces.begin()) : -1;
}

namespace {

// Legend rows in ascending order of value. Runs of one value are common, so
// the last row is checked before the map.
class LegendBuilder {
public:
    // Finds or creates the row of a value; the colour is worked out only on creation. The
    // reference stays valid while further rows are added.
    SurfaceRow& row(std::uint32_t surface) {
        if (last_ && last_->surface == surface) return *last_;
        auto [it, added] = rows_.try_emplace(surface);
        if (added) {
            it->second.surface = surface;
            it->second.colour = SurfaceColour(surface);
        }
        last_ = &it->second;
        return it->second;
    }
    std::vector<SurfaceRow> sorted() const {
        std::vector<SurfaceRow> rows;
        rows.reserve(rows_.size());
        for (const auto& [surface, row] : rows_) rows.push_back(row);
        std::sort(rows.begin(), rows.end(), [](const SurfaceRow& a, const SurfaceRow& b) { return a.surface < b.surface; });
        return rows;
    }

private:
    std::unordered_map<std::uint32_t, SurfaceRow> rows_;
    SurfaceRow* last_ = nullptr;  // node addresses of the map are stable
};

// Each undrawable face lands in exactly one of the two counters, an index out of range taking
// precedence over a non-finite corner. drawnFaces() subtracts both, so counting a face twice would
// make it too small.
void CountFaces(const RecordGeometry& geometry, DrawStats& stats, LegendBuilder& legend) {
    for (const Face& face : geometry.faces) {
        ++legend.row(face.surface).faces;
        if (FaceBeyondVertexCount(face, geometry.vertices.size())) {
            ++stats.facesBeyondVertexCount;
        } else if (!FaceDrawable(face, geometry.vertices)) {
            ++stats.facesWithNonFiniteCorner;
        } else {
            stats.bounds.add(geometry.vertices[face.a]);
            stats.bounds.add(geometry.vertices[face.b]);
            stats.bounds.add(geometry.vertices[face.c]);
        }
    }
}

void CountVertices(const RecordGeometry& geometry, DrawStats& stats) {
    // A vertex named only by undrawable faces is not marked here, so if finite it counts as unused
    // and still widens the bounds.
    const std::vector<bool> used = VerticesUsedByFaces(geometry);
    for (std::size_t i = 0; i < geometry.vertices.size(); ++i) {
        if (!IsFinite(geometry.vertices[i])) {
            ++stats.nonFiniteVertices;
        } else if (!used[i]) {
            ++stats.unusedVertices;
            stats.bounds.add(geometry.vertices[i]);
        }
    }
}

}  // namespace

DrawStats ComputeDrawStats(const RecordGeometry& geometry) {
    DrawStats stats;
    stats.spheres = static_cast<std::uint32_t>(geometry.spheres.size());
    stats.boxes = static_cast<std::uint32_t>(geometry.boxes.size());
    stats.vertices = static_cast<std::uint32_t>(geometry.vertices.size());
    stats.faces = static_cast<std::uint32_t>(geometry.faces.size());
    LegendBuilder legend;
    for (const Sphere& sphere : geometry.spheres) {
        ++legend.row(sphere.surface).spheres;
        if (!SphereDrawable(sphere)) {
            ++stats.nonFiniteSpheres;
            continue;
        }
        // With radius -2 around 0 the box must still run from -2 to 2 on each axis.
        const float r = std::fabs(sphere.radius);
        stats.bounds.add(sphere.center - Vec3f{r, r, r});
        stats.bounds.add(sphere.center + Vec3f{r, r, r});
    }
    for (const Box& box : geometry.boxes) {
        ++legend.row(box.surface).boxes;
        if (!BoxDrawable(box)) {
            ++stats.nonFiniteBoxes;
            continue;
        }
        stats.bounds.add(box.minimum);
        stats.bounds.add(box.maximum);
    }
    CountFaces(geometry, stats, legend);
    CountVertices(geometry, stats);

    // The header's values are tested separately from the elements, so a record without elements
    // still gets bounds if they are finite.
    stats.headerBoundsFinite = IsFinite(geometry.minimum()) && IsFinite(geometry.maximum());
    if (stats.headerBoundsFinite) {
        stats.bounds.add(geometry.minimum());
        stats.bounds.add(geometry.maximum());
    }
    stats.headerSphereFinite = std::isfinite(geometry.radius()) && IsFinite(geometry.center());
    if (stats.headerSphereFinite) {
        const float r = std::fabs(geometry.radius());
        stats.bounds.add(geometry.center() - Vec3f{r, r, r});
        stats.bounds.add(geometry.center() + Vec3f{r, r, r});
    }
    // Copies the rows out, so it has to follow the last count made through the legend.
    stats.surfaces = legend.sorted();
    return stats;
}

}  // namespace brantel::geometry
