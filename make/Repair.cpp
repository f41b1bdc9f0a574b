/*
 * Mends a record in place, in passes that build on one another, and warns of the changes as it
 * goes. Spheres and boxes are filtered first, then faces, and then the vertices that the kept
 * faces still use. The header's box and sphere are tested against what is left, so a dropped
 * element cannot force them wider. The size field comes last because it depends on how many
 * elements remain.
 */
#include "make/Repair.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "check/BoundsCheck.h"
#include "make/RecordBounds.h"

namespace brantel {
namespace {

// Marks a vertex that no kept face uses. In the renumbering table it stands where a new index
// would, so it must differ from every index given out.
constexpr std::uint32_t kDropped = 0xFFFFFFFFu;

bool FiniteVec(const Vec3Bits& v) noexcept { return IsFinite(v); }

// Flips the sign bit alone, so the magnitude keeps its exact bits.
FloatBits Negated(FloatBits bits) noexcept { return bits ^ 0x80000000u; }

bool FaceHasNoArea(const CollisionVertex& a, const CollisionVertex& b, const CollisionVertex& c) {
    return HasNoArea(ToPoint({a.x, a.y, a.z}), ToPoint({b.x, b.y, b.z}), ToPoint({c.x, c.y, c.z}));
}

class Mender {
public:
    Mender(MadeRecord& made, std::string_view file, MakeMessages& messages)
        : made_(made), r_(made.record), file_(file), messages_(messages) {}

    // The order matters: counts() compares the given counts with the elements before any are
    // dropped, header() needs finite elements with mended radii and corners, and the size needs
    // the final length.
    void run() {
        counts();
        spheres();
        boxes();
        facesAndVertices();
        header();
        if (r_.unknownValue != 0) {
            say(made_.offsetOf(Section::Spheres, r_.spheres.size()), "unknownValue",
                std::to_string(r_.unknownValue) + " set to 0");
            r_.unknownValue = 0;
        }
        const auto size = static_cast<std::uint32_t>(r_.length() - kSizeFieldExcludes);
        if (r_.header.size != size) {
            say(made_.inputOffset + header_field::kSize, "size", std::to_string(r_.header.size) + " set to " + std::to_string(size));
            r_.header.size = size;
        }
    }

private:
    void say(std::uint64_t offset, std::string where, std::string text) {
        messages_.warning(file_, RecordProblem(made_, offset, std::move(where), std::move(text)));
    }

    void counts() {
        // Indexed by SectionNumber, not by position in the file, so the order must follow the
        // section numbers even though the loop runs in file order.
        static constexpr const char* kNames[] = {"sphere count", "box count", "vertex count", "face count"};
        for (const Section s : kSectionsInFileOrder) {
            const std::uint32_t count = r_.counts[SectionNumber(s)];
            const auto held = static_cast<std::uint32_t>(r_.elementCount(s));
            if (count == held) continue;
            say(made_.inputOffset, kNames[SectionNumber(s)],
                std::to_string(count) + " set to the " + std::to_string(held) + " elements " +
                    (made_.truncated ? "the record has before the end of the file" : "it has"));
            r_.counts[SectionNumber(s)] = held;
        }
    }

    void spheres() {
        std::vector<CollisionSphere> kept;
        kept.reserve(r_.spheres.size());
        for (std::size_t i = 0; i < r_.spheres.size(); ++i) {
            CollisionSphere s = r_.spheres[i];
            const std::string where = "sphere " + std::to_string(i);
            if (!IsFiniteFloatBits(s.radius) || !FiniteVec(s.center)) {
                say(made_.offsetOf(Section::Spheres, i), where, "not finite: dropped");
                continue;
            }
            // The second test leaves a radius of -0 as it is: its sign bit is set, but it is not
            // below zero.
            if (std::signbit(std::bit_cast<float>(s.radius)) && ToDouble(s.radius) != 0) {
                s.radius = Negated(s.radius);
                say(made_.offsetOf(Section::Spheres, i), where, "negative radius made positive");
            }
            // Warnings name elements by their place in the input, so the kept ones go to a second
            // list and the old one stays whole until the loop ends.
            kept.push_back(s);
        }
        r_.spheres.swap(kept);
    }

    void boxes() {
        std::vector<CollisionBox> kept;
        kept.reserve(r_.boxes.size());
        for (std::size_t i = 0; i < r_.boxes.size(); ++i) {
            CollisionBox b = r_.boxes[i];
            const std::string where = "box " + std::to_string(i);
            if (!FiniteVec(b.minimum) || !FiniteVec(b.maximum)) {
                say(made_.offsetOf(Section::Boxes, i), where, "not finite: dropped");
                continue;
            }
            FloatBits* lo[] = {&b.minimum.x, &b.minimum.y, &b.minimum.z};
            FloatBits* hi[] = {&b.maximum.x, &b.maximum.y, &b.maximum.z};
            for (std::size_t a = 0; a < 3; ++a) {
                // Both corners are finite by now, so the comparison cannot meet a NaN. Equal
                // values, 0 and -0 among them, stay put; a minimum of 5 and a maximum of 2 trade
                // places on that axis alone.
                if (ToDouble(*lo[a]) <= ToDouble(*hi[a])) continue;
                std::swap(*lo[a], *hi[a]);
                say(made_.offsetOf(Section::Boxes, i), where,
                    std::string("minimum and maximum swapped on ") + "xyz"[a]);
            }
            kept.push_back(b);
        }
        r_.boxes.swap(kept);
    }

    void facesAndVertices() {
        const std::size_t vertexCount = r_.vertices.size();
        // Serves twice: first as a mark (0 for used by a kept face, kDropped for unused), then as
        // the map from old to new numbers. If kept faces use vertices 0, 2 and 3 of four, the map
        // becomes 0, kDropped, 1, 2, and a face 0, 2, 3 turns into 0, 1, 2.
        std::vector<std::uint32_t> newIndex(vertexCount, kDropped);
        std::vector<bool> finite(vertexCount);
        for (std::size_t i = 0; i < vertexCount; ++i) {
            const CollisionVertex& v = r_.vertices[i];
            finite[i] = FiniteVec({v.x, v.y, v.z});
        }
        std::vector<CollisionFace> kept;
        kept.reserve(r_.faces.size());
        for (std::size_t i = 0; i < r_.faces.size(); ++i) {
            const CollisionFace& f = r_.faces[i];
            const std::uint32_t corners[] = {f.vertex1, f.vertex2, f.vertex3};
            std::string why;
            for (std::size_t c = 0; c < 3 && why.empty(); ++c) {
                if (corners[c] >= vertexCount) {
                    why = "corner " + std::to_string(c + 1) + " is " + std::to_string(corners[c]) +
                          ", at or beyond the vertex count " + std::to_string(vertexCount);
                } else if (!finite[corners[c]]) {
                    why = "corner " + std::to_string(c + 1) + " is a vertex that is not finite";
                }
            }
            // The corners may be used as indices only when no reason has been found yet, since
            // that proves all three lie below the vertex count.
            if (why.empty() && FaceHasNoArea(r_.vertices[f.vertex1], r_.vertices[f.vertex2], r_.vertices[f.vertex3])) {
                why = "no area";
            }
            if (!why.empty()) {
                say(made_.offsetOf(Section::Faces, i), "face " + std::to_string(i), "dropped: " + why);
                continue;
            }
            // Marked only once the face is sure to stay, so vertices held by dropped faces alone
            // are dropped too. A non-finite vertex cannot be marked, as its faces have already
            // gone.
            for (const std::uint32_t c : corners) newIndex[c] = 0;
            kept.push_back(f);
        }
        r_.faces.swap(kept);
        std::vector<CollisionVertex> vertices;
        vertices.reserve(vertexCount);
        for (std::size_t i = 0; i < vertexCount; ++i) {
            if (newIndex[i] == kDropped) {
                say(made_.offsetOf(Section::Vertices, i), "vertex " + std::to_string(i),
                    finite[i] ? "dropped: no face uses it" : "dropped: not finite");
                continue;
            }
            newIndex[i] = static_cast<std::uint32_t>(vertices.size());
            vertices.push_back(r_.vertices[i]);
        }
        // With no vertex dropped the map gives every index back unchanged, so the faces need no
        // rewriting. Otherwise the lookup cannot yield kDropped, because the corners of kept faces
        // were all marked above.
        if (vertices.size() != vertexCount) {
            for (CollisionFace& f : r_.faces) {
                f.vertex1 = newIndex[f.vertex1];
                f.vertex2 = newIndex[f.vertex2];
                f.vertex3 = newIndex[f.vertex3];
            }
        }
        r_.vertices.swap(vertices);
        // Brings the counts in line with the lists after all the dropping, spheres and boxes
        // included, which the earlier counts() could not foresee.
        r_.countElements();
    }

    // True when every element lies within the header's box and sphere by the
    // checker's rule.
    bool headerHoldsAll(const RecordBounds& bounds) const {
        for (const CollisionVertex& v : r_.vertices) {
            const Point p = ToPoint({v.x, v.y, v.z});
            if (bounds.beyondBox(p, p) > 0 || bounds.beyondSphere(p, 0) > 0) return false;
        }
        for (const CollisionSphere& s : r_.spheres) {
            const Point c = ToPoint(s.center);
            const double rad = ToDouble(s.radius);
            // A sphere is tested as the box from centre less radius to centre plus radius: centre
            // 4 and radius 1 need the header's box to span 3 to 5 on that axis.
            if (bounds.beyondBox({c[0] - rad, c[1] - rad, c[2] - rad}, {c[0] + rad, c[1] + rad, c[2] + rad}) > 0 ||
                bounds.beyondSphere(c, rad) > 0) {
                return false;
            }
        }
        for (const CollisionBox& b : r_.boxes) {
            const Point lo = ToPoint(b.minimum), hi = ToPoint(b.maximum);
            if (bounds.beyondBox(lo, hi) > 0 || bounds.beyondSphere(bounds.farthestCorner(lo, hi), 0) > 0) return false;
        }
        return true;
    }

    void header() {
        CollisionHeader& h = r_.header;
        const bool sphereUsable = IsFiniteFloatBits(h.radius) && FiniteVec(h.center) && ToDouble(h.radius) >= 0;
        bool boxUsable = FiniteVec(h.minimum) && FiniteVec(h.maximum);
        const FloatBits lo[] = {h.minimum.x, h.minimum.y, h.minimum.z};
        const FloatBits hi[] = {h.maximum.x, h.maximum.y, h.maximum.z};
        for (std::size_t a = 0; a < 3; ++a) boxUsable = boxUsable && ToDouble(lo[a]) <= ToDouble(hi[a]);
        // Leaving here keeps a sufficient header byte for byte, even where a tighter one could be
        // computed.
        if (sphereUsable && boxUsable && headerHoldsAll(RecordBounds::Of(h))) return;

        const HeaderBounds computed = ComputeBounds(r_);
        if (!boxUsable) {
            h.minimum = computed.minimum;
            h.maximum = computed.maximum;
            say(made_.inputOffset + header_field::kMinimum, "minimum", "box computed anew from the elements");
        } else {
            FloatBits* hlo[] = {&h.minimum.x, &h.minimum.y, &h.minimum.z};
            FloatBits* hhi[] = {&h.maximum.x, &h.maximum.y, &h.maximum.z};
            const FloatBits clo[] = {computed.minimum.x, computed.minimum.y, computed.minimum.z};
            const FloatBits chi[] = {computed.maximum.x, computed.maximum.y, computed.maximum.z};
            bool widened = false;
            // ComputeBounds gives zeros for an empty record, and those must not count as an
            // extent: a header box from 5 to 6 would otherwise be stretched down to 0.
            const bool any = !r_.vertices.empty() || !r_.spheres.empty() || !r_.boxes.empty();
            for (std::size_t a = 0; a < 3 && any; ++a) {
                if (ToDouble(clo[a]) < ToDouble(*hlo[a])) *hlo[a] = clo[a], widened = true;
                if (ToDouble(chi[a]) > ToDouble(*hhi[a])) *hhi[a] = chi[a], widened = true;
            }
            if (widened) say(made_.inputOffset + header_field::kMinimum, "minimum", "box widened to hold every element");
        }
        // Taken after the box is mended, so that the old box cannot fail the test below and cause
        // a needless change to the sphere.
        RecordBounds now = RecordBounds::Of(h);
        if (!sphereUsable) {
            h.radius = computed.radius;
            h.center = computed.center;
            say(made_.inputOffset + header_field::kRadius, "radius", "sphere computed anew from the elements");
        } else if (!headerHoldsAll(now)) {
            // WidenBounds starts from the sphere still in the header, so radius and centre must
            // not be touched before this call.
            const HeaderBounds wider = WidenBounds(r_);
            h.radius = wider.radius;
            h.center = wider.center;
            say(made_.inputOffset + header_field::kRadius, "radius", "sphere widened to hold every element");
        }
    }

    MadeRecord& made_;
    CollisionRecord& r_;
    std::string_view file_;
    MakeMessages& messages_;
};

}  // namespace

void RepairRecord(MadeRecord& made, std::string_view file, MakeMessages& messages) {
    Mender(made, file, messages).run();
}

}  // namespace brantel
