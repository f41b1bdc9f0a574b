/*
 * Turns picked elements and measurements into text for the user, and finds the point a measurement
 * should start or end at. Stored floats are printed in their shortest exact form, while derived
 * values such as areas and lengths are computed in double and cut to seven digits; the argument
 * type alone selects which. Element texts are reached through one entry that checks the index
 * against the record. The measuring code instead expects a hit that belongs to the record it is
 * given.
 */
#include "geometry/ElementInfo.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/DataText.h"

namespace brantel {
namespace {

using geometry::Vec3f;

std::string Text(Msg key, int language) { return std::string(MessageCatalogue(key, language)); }

// Shortest text that reads back as the same float, as the report prints them.
std::string Number(float value) {
    // The formatter takes the float's bits and returns the text's length, which bounds the string.
    char text[kShortestFloatTextMax];
    return std::string(text, FormatShortestFloat(text, std::bit_cast<std::uint32_t>(value)));
}
// A value worked out from stored floats: to a float's seven digits, so that
// the difference of 0.3 and 0.1 reads 0.2 and not the rounding of either.
std::string Number(double value) {
    // Seven digits with sign and exponent, such as -1.234567e-308, need far less than 32
    // characters, so the error code is not looked at. to_chars writes no terminating zero, hence
    // the end pointer.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 7).ptr;
    return std::string(text, end);
}
std::string Point(Vec3f p) { return Number(p.x) + "; " + Number(p.y) + "; " + Number(p.z); }
// Element numbers as the report prints them: at least three digits.
std::string Padded(std::uint32_t index) {
    // A 32-bit number has at most ten digits. 7 becomes 007, while 1234 stays as it is.
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%03u", index);
    return std::string(digits, static_cast<std::size_t>(n));
}
std::string Line(Msg key, int language, const std::string& value) { return Text(key, language) + ": " + value + "\n"; }

// In double: a float's square overflows for coordinates beyond 1e19.
struct Vec3d {
    double x, y, z;
};
Vec3d D(Vec3f p) { return {p.x, p.y, p.z}; }
Vec3d Minus(Vec3d a, Vec3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3d CrossD(Vec3d a, Vec3d b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Even for a cross product of edges between the largest floats, the squares stay near 1e156, well
// inside a double.
double Norm(Vec3d a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// The index must be within the record's faces. Corners are numbered from 1, vertices by their
// stored index.
std::string FaceText(const geometry::RecordGeometry& r, std::uint32_t index, int language) {
    const geometry::Face& f = r.faces[index];
    std::string text = Text(Msg::GeometryFace, language) + " " + Padded(index) + "\n" +
                       Line(Msg::GeometrySurface, language, std::to_string(f.surface));
    const std::uint32_t corners[3] = {f.a, f.b, f.c};
    bool all = true;
    for (int k = 0; k < 3; ++k) {
        const std::uint32_t v = corners[k];
        const bool present = v < r.vertices.size();
        all = all && present;
        text += Text(Msg::GeometryCorner, language) + " " + std::to_string(k + 1) + ": " +
                Text(Msg::GeometryVertex, language) + " " + std::to_string(v) + " (" +
                (present ? Point(r.vertices[v]) : Text(Msg::GeometryMissingVertex, language)) + ")\n";
    }
    // Area, normal and edges need all three positions, so a face with a missing vertex ends after
    // its corner list.
    if (!all) return text;
    const Vec3d a = D(r.vertices[f.a]), b = D(r.vertices[f.b]), c = D(r.vertices[f.c]);
    // The cross product's length is twice the area, and its direction follows the corner order by
    // the right-hand rule. Corners (0, 0, 0), (2, 0, 0), (0, 3, 0) give (0, 0, 6): area 3, normal
    // (0, 0, 1).
    const Vec3d cross = CrossD(Minus(b, a), Minus(c, a));
    const double twiceArea = Norm(cross);
    text += Line(Msg::GeometryArea, language, Number(twiceArea / 2));
    // A face without area has no direction: its normal is left as zero.
    const Vec3d n = twiceArea > 0 ? Vec3d{cross.x / twiceArea, cross.y / twiceArea, cross.z / twiceArea} : Vec3d{0, 0, 0};
    text += Line(Msg::GeometryNormal, language, Point({float(n.x), float(n.y), float(n.z)}));
    // In the order corner 1 to 2, 2 to 3, 3 to 1; the triangle above gives 2, 3.605551 and 3.
    text += Line(Msg::GeometryEdgeLengths, language,
                 Number(Norm(Minus(b, a))) + "; " + Number(Norm(Minus(c, b))) + "; " + Number(Norm(Minus(a, c))));
    return text;
}

// Scans all faces, drawable or not. A face that names the vertex at two corners counts once. The
// scan goes on past the listing limit because the total is needed for the remainder.
std::string VertexText(const geometry::RecordGeometry& r, std::uint32_t index, int language, std::size_t listed) {
    std::string text = Text(Msg::GeometryVertex, language) + " " + Padded(index) + "\n" + Point(r.vertices[index]) + "\n";
    std::string faces;
    std::size_t users = 0;
    for (std::size_t i = 0; i < r.faces.size(); ++i) {
        const geometry::Face& f = r.faces[i];
        if (f.a != index && f.b != index && f.c != index) continue;
        if (users < listed) faces += (users ? ", " : "") + std::to_string(i);
        ++users;
    }
    if (users > listed) {
        const std::string_view more = MessageCatalogue(Msg::GeometryAndMore, language);
        // The message must contain %1, which is replaced by the number of faces left out: five
        // users with a limit of three list three and report 2.
        const std::size_t at = more.find("%1");
        faces += ' ';
        faces += more.substr(0, at);
        faces += std::to_string(users - listed);
        faces += more.substr(at + 2);
    }
    if (users == 0) faces.push_back('-');
    return text + Line(Msg::GeometryUsedByFaces, language, faces);
}

}  // namespace

// An index outside the record leaves its case by break and ends at the text for no selection, as
// an unknown kind would.
std::string ElementInfoText(const geometry::RecordGeometry& r, ElementRef element, int language,
                            std::size_t listedFaces) {
    switch (element.kind) {
        case geometry::PickKind::Face:
            if (element.index < r.faces.size()) return FaceText(r, element.index, language);
            break;
        case geometry::PickKind::Vertex:
            if (element.index < r.vertices.size()) return VertexText(r, element.index, language, listedFaces);
            break;
        case geometry::PickKind::Sphere:
            if (element.index < r.spheres.size()) {
                const geometry::Sphere& s = r.spheres[element.index];
                return Text(Msg::GeometrySphere, language) + " " + Padded(element.index) + "\n" +
                       Line(Msg::GeometrySurface, language, std::to_string(s.surface)) +
                       Line(Msg::GeometryCentre, language, Point(s.center)) +
                       Line(Msg::GeometryRadius, language, Number(s.radius));
            }
            break;
        case geometry::PickKind::Box:
            if (element.index < r.boxes.size()) {
                const geometry::Box& b = r.boxes[element.index];
                // The corners may be stored swapped, so the sizes are printed as absolute values:
                // 3 to 1 reads 2.
                const Vec3d size = Minus(D(b.maximum), D(b.minimum));
                return Text(Msg::GeometryBox, language) + " " + Padded(element.index) + "\n" +
                       Line(Msg::GeometrySurface, language, std::to_string(b.surface)) +
                       Line(Msg::GeometryCorners, language, Point(b.minimum) + " | " + Point(b.maximum)) +
                       Line(Msg::GeometrySize, language,
                            Number(std::fabs(size.x)) + "; " + Number(std::fabs(size.y)) + "; " + Number(std::fabs(size.z)));
            }
            break;
    }
    return Text(Msg::GeometryNothingSelected, language);
}

// Starts from the point where the ray met the element and replaces it with the nearest corner that
// lies within the snap tolerance. The ray's direction must have unit length, because the
// projection below does not divide by it.
MeasurePoint MeasurePointOf(const geometry::RecordGeometry& r, const geometry::Ray& ray, const geometry::Pick& hit,
                            geometry::PickTolerance snap) {
    const Vec3f onRay = ray.origin + ray.direction * hit.distance;
    MeasurePoint best{onRay, std::nullopt};
    std::optional<double> bestMiss;
    const auto consider = [&](Vec3f corner, std::optional<std::uint32_t> vertex) {
        if (!geometry::IsFinite(corner)) return;
        // Distance of the corner from the ray, against the tolerance at its depth.
        const Vec3d along = Minus(D(corner), D(ray.origin));
        const Vec3d dir = D(ray.direction);
        // t is how far along the ray the corner lies, and what remains is its sideways miss. From
        // the origin along z, corner (0.3, 0.4, 10) has t 10 and miss 0.5; a tolerance of 0.1 +
        // 0.05 * t allows 0.6, so it is taken.
        const double t = along.x * dir.x + along.y * dir.y + along.z * dir.z;
        const double miss = Norm(Minus(along, {dir.x * t, dir.y * t, dir.z * t}));
        // A corner behind the ray's start is held to the tolerance at distance 0, so a negative t
        // cannot shrink it below the base.
        if (miss > static_cast<double>(snap.at(static_cast<float>(std::max(t, 0.0))))) return;
        // Strictly less, so of equally near corners the first one considered stays.
        if (!bestMiss || miss < *bestMiss) {
            bestMiss = miss;
            best = {corner, vertex};
        }
    };
    switch (hit.kind) {
        case geometry::PickKind::Face: {
            const geometry::Face& f = r.faces[hit.index];
            for (const std::uint32_t v : {f.a, f.b, f.c}) {
                if (v < r.vertices.size()) consider(r.vertices[v], v);
            }
            break;
        }
        case geometry::PickKind::Box: {
            const geometry::Box& b = r.boxes[hit.index];
            // Bits 0, 1 and 2 choose the maximum for x, y and z: 5 is maximum x, minimum y,
            // maximum z. Box corners carry no vertex number.
            for (int bits = 0; bits < 8; ++bits) {
                consider({bits & 1 ? b.maximum.x : b.minimum.x, bits & 2 ? b.maximum.y : b.minimum.y,
                          bits & 4 ? b.maximum.z : b.minimum.z},
                         std::nullopt);
            }
            break;
        }
        case geometry::PickKind::Vertex:
            // A picked vertex is exact already, so its stored position is returned without the
            // tolerance test.
            return {r.vertices[hit.index], hit.index};
        // A sphere has no corners to snap to; the point on the ray stands.
        case geometry::PickKind::Sphere: break;
    }
    return best;
}

std::string MeasureText(Vec3f from, Vec3f to, int language) {
    // The signs run from the first point to the second: (1, 2, 3) to (4, 6, 3) gives distance 5
    // with dx 3, dy 4, dz 0.
    const Vec3d d = Minus(D(to), D(from));
    return Text(Msg::GeometryDistance, language) + ": " + Number(Norm(d)) + " (dx " + Number(d.x) + "; dy " +
           Number(d.y) + "; dz " + Number(d.z) + ")";
}

}  // namespace brantel
