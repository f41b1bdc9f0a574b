#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/FileStamp.h"
#include "base/WorkControl.h"
#include "format/CollisionDecoder.h"
#include "format/CollisionFormat.h"
#include "geometry/GeometryMath.h"

// One record of a collision file as geometry, read again from the file by its
// offset so that the view works for any file size and whatever sections the
// report showed.
namespace brantel::geometry {

inline Vec3f ToVec3f(Vec3Bits bits) noexcept {
    return {std::bit_cast<float>(bits.x), std::bit_cast<float>(bits.y), std::bit_cast<float>(bits.z)};
}

struct Sphere {
    float radius = 0;
    Vec3f center;
    std::uint32_t surface = 0;
};

struct Box {
    Vec3f minimum, maximum;  // as stored: a minimum above its maximum is kept
    std::uint32_t surface = 0;
};

struct Face {
    std::uint32_t a = 0, b = 0, c = 0;  // vertex numbers, unchecked
    std::uint32_t surface = 0;
};

struct RecordGeometry {
    std::int32_t index = 0;    // 1-based record number
    std::uint64_t offset = 0;  // of the record's tag
    std::string name;
    CollisionHeader header{};
    std::vector<Sphere> spheres;
    std::vector<Box> boxes;
    std::vector<Vec3f> vertices;
    std::vector<Face> faces;
    RecordOutcome outcome = RecordOutcome::Complete;
    // Each section's count as the file gives it; a record cut short holds fewer elements.
    std::array<std::uint32_t, kSectionCount> declared{};

    // Header fields as floats.
    float radius() const noexcept { return std::bit_cast<float>(header.radius); }
    Vec3f center() const noexcept { return ToVec3f(header.center); }
    Vec3f minimum() const noexcept { return ToVec3f(header.minimum); }
    Vec3f maximum() const noexcept { return ToVec3f(header.maximum); }
};

enum class ReadStatus : std::uint8_t {
    Read,         // geometry holds the record (outcome says whether it was whole)
    FileChanged,  // the file's stamp differs from the one given
    CannotOpen,   // missing or unreadable
    NoRecord,     // no record begins at the offset
    Stopped,      // the caller asked to stop before the record was read
};

struct RecordRead {
    ReadStatus status = ReadStatus::NoRecord;
    RecordGeometry geometry;
};

// Reads the record at `offset` with every section, provided the file still has
// the stamp `loaded` before and after the read. `index` is passed through.
// `control`, if given, hears the bytes read of `recordBytes` (the record's
// length as far as the caller knows it; 0: up to the file's end) and may stop
// the read between two slices of elements.
RecordRead ReadRecordGeometry(const std::string& path, const FileStamp& loaded, std::uint64_t offset,
                              std::int32_t index, WorkControl* control = nullptr, std::uint64_t recordBytes = 0);

// The same from an open reader, without any stamp check (for tests and benchmarks).
RecordRead ReadRecordGeometry(FileReader& file, std::uint64_t offset, std::int32_t index,
                              WorkControl* control = nullptr, std::uint64_t recordBytes = 0);

}  // namespace brantel::geometry
