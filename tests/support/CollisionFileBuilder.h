/*
 * Turns in-memory record descriptions into the bytes of a collision file. encodeRecords passes
 * each RecordSpec in turn to writeRecord, which appends its fields to one shared ByteWriter, so
 * records lie back to back with nothing before, between or after them. The size and the element
 * counts can be overridden in the spec, which gives a file whose stated numbers disagree with its
 * contents.
 */
#pragma once

// Writes collision files for tests, examples and benchmarks (the program
// itself only reads them).

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/FileBytes.h"

namespace brantel::testing {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

struct Sphere {
    float radius = 0;
    Vec3 center;
    std::uint32_t surface = 0;
};

struct Box {
    Vec3 minimum, maximum;
    std::uint32_t surface = 0;
};

struct Face {
    std::uint32_t a = 0, b = 0, c = 0;
    std::uint32_t surface = 0;
};

struct RecordSpec {
    std::string tag = "COLL";
    std::string name;  // up to 20 bytes are written, zero-padded
    std::optional<std::uint32_t> size;  // default: the record's real length less 8
    std::array<std::uint8_t, 4> id{};
    float radius = 0;
    Vec3 center, minimum, maximum;
    std::vector<Sphere> spheres;
    std::int32_t unknownValue = 0;
    std::vector<Box> boxes;
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
    // Counts written in place of the real ones (elements are written as listed).
    std::optional<std::uint32_t> sphereCount, boxCount, vertexCount, faceCount;
};

class ByteWriter {
public:
    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    // Least significant byte first whatever the host's own order: 0x12345678 goes out as 78 56 34
    // 12.
    void u32(std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) u8(static_cast<std::uint8_t>(v >> shift));
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    // Copies the bit pattern, so negative zero and NaN payloads reach the file unchanged.
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void vec3(const Vec3& v) {
        f32(v.x);
        f32(v.y);
        f32(v.z);
    }
    void bytes(std::string_view s) { out_.append(s); }
    std::string& str() { return out_; }

private:
    std::string out_;
};

// The 92 fixed bytes are tag 4, size 4, name 20, id 4, radius 4, three vectors 36, four counts 16
// and unknownValue 4. Any field added to writeRecord must be added here too, or the default size
// goes wrong.
inline std::size_t recordLength(const RecordSpec& r) {
    return 92 + 20 * r.spheres.size() + 28 * r.boxes.size() + 12 * r.vertices.size() +
           16 * r.faces.size();
}

inline void writeRecord(ByteWriter& w, const RecordSpec& r) {
    std::string tag = r.tag;
    tag.resize(4, '\0');
    w.bytes(tag);
    // The size leaves out the tag and itself, hence less 8. For barrierRecord: 92 + 20 + 28 + 36 +
    // 16 = 192, so 184 is written.
    w.u32(r.size.value_or(static_cast<std::uint32_t>(recordLength(r) - 8)));
    // A name of 20 bytes or more fills the field and leaves no terminating zero.
    std::string name = r.name.substr(0, 20);
    name.resize(20, '\0');
    w.bytes(name);
    for (const auto b : r.id) w.u8(b);
    w.f32(r.radius);
    w.vec3(r.center);
    w.vec3(r.minimum);
    w.vec3(r.maximum);
    // An overridden count changes this number alone; the loop and recordLength still go by the
    // real list.
    w.u32(r.sphereCount.value_or(static_cast<std::uint32_t>(r.spheres.size())));
    for (const auto& s : r.spheres) {
        w.f32(s.radius);
        w.vec3(s.center);
        w.u32(s.surface);
    }
    w.i32(r.unknownValue);
    w.u32(r.boxCount.value_or(static_cast<std::uint32_t>(r.boxes.size())));
    for (const auto& b : r.boxes) {
        w.vec3(b.minimum);
        w.vec3(b.maximum);
        w.u32(b.surface);
    }
    w.u32(r.vertexCount.value_or(static_cast<std::uint32_t>(r.vertices.size())));
    for (const auto& v : r.vertices) w.vec3(v);
    w.u32(r.faceCount.value_or(static_cast<std::uint32_t>(r.faces.size())));
    for (const auto& f : r.faces) {
        w.u32(f.a);
        w.u32(f.b);
        w.u32(f.c);
        w.u32(f.surface);
    }
}

inline std::string encodeRecords(const std::vector<RecordSpec>& records) {
    ByteWriter w;
    for (const auto& r : records) writeRecord(w, r);
    // str() returns a reference to the local writer's buffer, so the move hands the buffer over
    // instead of copying it.
    return std::move(w.str());
}

// The one-record file used throughout the documentation: "barrier".
inline RecordSpec barrierRecord() {
    RecordSpec r;
    r.name = "barrier";
    r.id = {0x2A, 0x01, 0x00, 0x00};
    r.radius = 5.5f;
    r.center = {0, 0, 1.25f};
    r.minimum = {-4, -1, 0};
    r.maximum = {4, 1, 2.5f};
    r.spheres = {{1, {2, 0, 1}, 3}};
    r.boxes = {{{-4, -1, 0}, {4, 1, 2.5f}, 3}};
    r.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    r.faces = {{0, 1, 2, 12}};
    return r;
}

}  // namespace brantel::testing
