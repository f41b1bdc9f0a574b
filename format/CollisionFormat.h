#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The records of a collision file: little-endian, packed, back to back.
namespace brantel {

inline std::uint32_t readU32le(const unsigned char* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::int32_t readI32le(const unsigned char* p) noexcept {
    return static_cast<std::int32_t>(readU32le(p));
}

inline float readF32le(const unsigned char* p) noexcept { return std::bit_cast<float>(readU32le(p)); }

// Floats travel as their bit patterns: a signalling not-a-number must reach the
// formatter untouched, and loading it into a float register may quieten it.
using FloatBits = std::uint32_t;

struct Vec3Bits {
    FloatBits x, y, z;
};

inline Vec3Bits readVec3le(const unsigned char* p) noexcept {
    return {readU32le(p), readU32le(p + 4), readU32le(p + 8)};
}

inline constexpr std::size_t kHeaderSize = 72;
inline constexpr std::size_t kCountSize = 4;
inline constexpr std::size_t kSphereSize = 20;
inline constexpr std::size_t kBoxSize = 28;
inline constexpr std::size_t kVertexSize = 12;
inline constexpr std::size_t kFaceSize = 16;
inline constexpr std::size_t kNameFieldSize = 20;
inline constexpr std::string_view kRecordTag = "COLL";
inline constexpr std::size_t kFloatSize = 4;
inline constexpr std::size_t kVec3Size = 3 * kFloatSize;

// Where each header field starts, counted from the record's first byte.
namespace header_field {
inline constexpr std::size_t kTag = 0;
inline constexpr std::size_t kSize = 4;
inline constexpr std::size_t kName = 8;
inline constexpr std::size_t kId = kName + kNameFieldSize;
inline constexpr std::size_t kRadius = kId + 4;
inline constexpr std::size_t kCenter = kRadius + kFloatSize;
inline constexpr std::size_t kMinimum = kCenter + kVec3Size;
inline constexpr std::size_t kMaximum = kMinimum + kVec3Size;
static_assert(kMaximum + kVec3Size == kHeaderSize);
}  // namespace header_field

// The size field counts the record's bytes after itself.
inline constexpr std::size_t kSizeFieldExcludes = header_field::kSize + 4;
// The unknown value, between the spheres and the boxes.
inline constexpr std::size_t kUnknownValueSize = 4;
// A record without elements: its header, four counts and the unknown value.
inline constexpr std::size_t kEmptyRecordSize = kHeaderSize + 4 * kCountSize + kUnknownValueSize;

// Where each field of an element starts, counted from the element's first byte.
namespace element_field {
inline constexpr std::size_t kSphereRadius = 0;
inline constexpr std::size_t kSphereCenter = kFloatSize;
inline constexpr std::size_t kSphereSurface = kSphereCenter + kVec3Size;
inline constexpr std::size_t kBoxMinimum = 0;
inline constexpr std::size_t kBoxMaximum = kVec3Size;
inline constexpr std::size_t kBoxSurface = kBoxMaximum + kVec3Size;
inline constexpr std::size_t kFaceCorners = 0;
inline constexpr std::size_t kFaceCornerSize = 4;
inline constexpr std::size_t kFaceSurface = 3 * kFaceCornerSize;
}  // namespace element_field

// The four element sections of a record, in file order.
enum class Section : std::uint8_t { Spheres, Boxes, Vertices, Faces };
inline constexpr std::size_t kSectionCount = 4;
inline constexpr std::array<Section, kSectionCount> kSectionsInFileOrder{
    Section::Spheres, Section::Boxes, Section::Vertices, Section::Faces};

constexpr std::size_t ElementSize(Section section) noexcept {
    switch (section) {
        case Section::Spheres: return kSphereSize;
        case Section::Boxes: return kBoxSize;
        case Section::Vertices: return kVertexSize;
        case Section::Faces: return kFaceSize;
    }
    return 0;
}

constexpr std::size_t SectionNumber(Section section) noexcept { return static_cast<std::size_t>(section); }

// The English words of a section, as scripts read them in JSON keys, check and
// comparison lines: "spheres", one "sphere", its "sphere count".
struct SectionWords {
    std::string_view plural, element, count;
};
inline constexpr std::array<SectionWords, kSectionCount> kSectionWords{{
    {"spheres", "sphere", "sphere count"},
    {"boxes", "box", "box count"},
    {"vertices", "vertex", "vertex count"},
    {"faces", "face", "face count"},
}};
constexpr const SectionWords& WordsOf(Section section) noexcept { return kSectionWords[SectionNumber(section)]; }

struct CollisionHeader {
    std::array<char, 4> tag;
    std::uint32_t size;  // record length less 8; shown, never used to find records
    std::array<char, kNameFieldSize> name;
    std::array<std::uint8_t, 4> id;
    FloatBits radius;
    Vec3Bits center, minimum, maximum;

    // The bytes before the first zero byte, or all 20.
    std::string_view nameText() const noexcept {
        std::size_t n = 0;
        while (n < name.size() && name[n] != '\0') ++n;
        return {name.data(), n};
    }
};

// Whether a record header's bytes begin with the record tag.
inline bool HasRecordTag(const unsigned char* p) noexcept {
    return std::memcmp(p + header_field::kTag, kRecordTag.data(), kRecordTag.size()) == 0;
}

inline CollisionHeader readHeader(const unsigned char* p) noexcept {
    CollisionHeader h{};
    namespace f = header_field;
    // Byte arrays copied whole: stored byte by byte, the tag is read back as
    // one word before the stores are done, and every record waits for them.
    std::memcpy(h.tag.data(), p + f::kTag, h.tag.size());
    h.size = readU32le(p + f::kSize);
    std::memcpy(h.name.data(), p + f::kName, h.name.size());
    std::memcpy(h.id.data(), p + f::kId, h.id.size());
    h.radius = readU32le(p + f::kRadius);
    h.center = readVec3le(p + f::kCenter);
    h.minimum = readVec3le(p + f::kMinimum);
    h.maximum = readVec3le(p + f::kMaximum);
    return h;
}

struct CollisionSphere {
    FloatBits radius;
    Vec3Bits center;
    std::uint32_t surface;
};

inline CollisionSphere readSphere(const unsigned char* p) noexcept {
    namespace f = element_field;
    return {readU32le(p + f::kSphereRadius), readVec3le(p + f::kSphereCenter), readU32le(p + f::kSphereSurface)};
}

struct CollisionBox {
    Vec3Bits minimum, maximum;
    std::uint32_t surface;
};

inline CollisionBox readBox(const unsigned char* p) noexcept {
    namespace f = element_field;
    return {readVec3le(p + f::kBoxMinimum), readVec3le(p + f::kBoxMaximum), readU32le(p + f::kBoxSurface)};
}

struct CollisionVertex {
    FloatBits x, y, z;
};

inline CollisionVertex readVertex(const unsigned char* p) noexcept {
    return {readU32le(p), readU32le(p + 4), readU32le(p + 8)};
}

struct CollisionFace {
    std::uint32_t vertex1, vertex2, vertex3;
    std::uint32_t surface;
};

inline CollisionFace readFace(const unsigned char* p) noexcept {
    namespace f = element_field;
    const unsigned char* corners = p + f::kFaceCorners;
    return {readU32le(corners), readU32le(corners + f::kFaceCornerSize), readU32le(corners + 2 * f::kFaceCornerSize),
            readU32le(p + f::kFaceSurface)};
}

}  // namespace brantel
