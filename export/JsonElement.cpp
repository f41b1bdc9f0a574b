/*
 * Formats one collision element, or a vector of three floats, as JSON text directly into memory
 * that the caller supplies. The functions hand a write pointer along: each takes the place to
 * write at and returns the place after its last character. None of them checks for room, so the
 * caller reserves kJsonElementMax characters before it asks for an element.
 */
#include "export/JsonElement.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "report/NumberText.h"

namespace brantel {
namespace {

// Copies exactly text.size() characters, so a literal's terminating zero stays out of the JSON.
char* Put(char* out, std::string_view text) noexcept {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* Integer(char* out, std::uint32_t value) noexcept { return FormatUnsigned(out, value); }

}  // namespace

char* FormatJsonVec3(char* out, const Vec3Bits& v) noexcept {
    *out++ = '[';
    out = FormatExactJsonFloat(out, v.x);
    out = Put(out, ", ");
    out = FormatExactJsonFloat(out, v.y);
    out = Put(out, ", ");
    out = FormatExactJsonFloat(out, v.z);
    *out++ = ']';
    return out;
}

// The section alone decides how `bytes` is decoded, so both must belong to the same element. A
// value outside the four cases writes nothing and returns `out` unchanged.
char* FormatJsonElement(char* out, Section section, const unsigned char* bytes) noexcept {
    switch (section) {
        case Section::Spheres: {
            const CollisionSphere s = readSphere(bytes);
            out = Put(out, "{\"radius\": ");
            out = FormatExactJsonFloat(out, s.radius);
            out = Put(out, ", \"center\": ");
            out = FormatJsonVec3(out, s.center);
            out = Put(out, ", \"surface\": ");
            out = Integer(out, s.surface);
            *out++ = '}';
            return out;
        }
        case Section::Boxes: {
            const CollisionBox b = readBox(bytes);
            out = Put(out, "{\"minimum\": ");
            out = FormatJsonVec3(out, b.minimum);
            out = Put(out, ", \"maximum\": ");
            out = FormatJsonVec3(out, b.maximum);
            out = Put(out, ", \"surface\": ");
            out = Integer(out, b.surface);
            *out++ = '}';
            return out;
        }
        case Section::Vertices: {
            const CollisionVertex v = readVertex(bytes);
            return FormatJsonVec3(out, {v.x, v.y, v.z});
        }
        case Section::Faces: {
            // Corner numbers go out as stored, counted from 0 within the record; the OBJ export
            // adds its own offset to the same fields.
            const CollisionFace f = readFace(bytes);
            out = Put(out, "{\"vertices\": [");
            out = Integer(out, f.vertex1);
            out = Put(out, ", ");
            out = Integer(out, f.vertex2);
            out = Put(out, ", ");
            out = Integer(out, f.vertex3);
            out = Put(out, "], \"surface\": ");
            out = Integer(out, f.surface);
            *out++ = '}';
            return out;
        }
    }
    return out;
}

}  // namespace brantel
