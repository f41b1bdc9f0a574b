#pragma once

#include <optional>
#include <string>

#include "geometry/Camera.h"
#include "geometry/GeometryLink.h"
#include "geometry/GeometryMath.h"
#include "geometry/Picker.h"
#include "geometry/RecordGeometry.h"
#include "locale/MessageCatalogue.h"

// What the geometry window tells about one element and about a measurement,
// as Windows-1252 text in the window's language. No window here, so the
// texts and the arithmetic behind them are testable anywhere.
namespace brantel {

// The information panel's text for one element of `record`: for a face its
// corners (vertex number and coordinates), surface, area, normal and edge
// lengths; for a sphere its centre, radius and surface; for a box its two
// corners, size and surface; for a vertex its coordinates and the faces that
// use it (the first `listedFaces` of them, then how many more).
std::string ElementInfoText(const geometry::RecordGeometry& record, ElementRef element, int language,
                            std::size_t listedFaces = 16);

// A point picked for measuring, and the vertex it snapped to, if any.
struct MeasurePoint {
    geometry::Vec3f position;
    std::optional<std::uint32_t> vertex;
    friend bool operator==(const MeasurePoint&, const MeasurePoint&) = default;
};

// Where `ray` meets `hit` (an element the picker gave for that ray); the
// element's nearest corner instead when the ray passes within `snap` of it
// (a face's or box's corners, a vertex point itself, a sphere's centre never).
MeasurePoint MeasurePointOf(const geometry::RecordGeometry& record, const geometry::Ray& ray,
                            const geometry::Pick& hit, geometry::PickTolerance snap);

// "Distance: d (dx; dy; dz)" from `from` to `to`.
std::string MeasureText(geometry::Vec3f from, geometry::Vec3f to, int language);

}  // namespace brantel
