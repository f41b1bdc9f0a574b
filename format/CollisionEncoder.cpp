/*
 * Turns a record held in memory back into its packed little-endian bytes. EncodeRecord grows the
 * output once by length(), then moves one pointer through header, spheres, unknown value, boxes,
 * vertices and faces, handing each element to its write function. Those functions write at fixed
 * offsets from the pointer they get and check no bounds, so the room must exist beforehand. Stored
 * counts and the header's size field go out unchanged; after changing the elements, a caller who
 * wants matching counts calls countElements() first.
 */
#include "format/CollisionEncoder.h"

#include <algorithm>
#include <cstring>


namespace brantel {

void writeHeader(char* p, const CollisionHeader& h) noexcept {
    namespace f = header_field;
    std::memcpy(p + f::kTag, h.tag.data(), h.tag.size());
    writeU32le(p + f::kSize, h.size);
    // All 20 bytes go out, including those after the first zero, which nameText() would drop.
    std::memcpy(p + f::kName, h.name.data(), kNameFieldSize);
    for (std::size_t i = 0; i < h.id.size(); ++i) p[f::kId + i] = static_cast<char>(h.id[i]);
    writeU32le(p + f::kRadius, h.radius);
    writeVec3le(p + f::kCenter, h.center);
    writeVec3le(p + f::kMinimum, h.minimum);
    writeVec3le(p + f::kMaximum, h.maximum);
}

void writeSphere(char* p, const CollisionSphere& s) noexcept {
    namespace f = element_field;
    writeU32le(p + f::kSphereRadius, s.radius);
    writeVec3le(p + f::kSphereCenter, s.center);
    writeU32le(p + f::kSphereSurface, s.surface);
}

void writeBox(char* p, const CollisionBox& b) noexcept {
    namespace f = element_field;
    writeVec3le(p + f::kBoxMinimum, b.minimum);
    writeVec3le(p + f::kBoxMaximum, b.maximum);
    writeU32le(p + f::kBoxSurface, b.surface);
}

void writeVertex(char* p, const CollisionVertex& v) noexcept { writeVec3le(p, {v.x, v.y, v.z}); }

void writeFace(char* p, const CollisionFace& face) noexcept {
    namespace f = element_field;
    char* corners = p + f::kFaceCorners;
    writeU32le(corners, face.vertex1);
    writeU32le(corners + f::kFaceCornerSize, face.vertex2);
    writeU32le(corners + 2 * f::kFaceCornerSize, face.vertex3);
    writeU32le(p + f::kFaceSurface, face.surface);
}

std::size_t CollisionRecord::elementCount(Section section) const noexcept {
    switch (section) {
        case Section::Spheres: return spheres.size();
        case Section::Boxes: return boxes.size();
        case Section::Vertices: return vertices.size();
        case Section::Faces: return faces.size();
    }
    return 0;
}

void CollisionRecord::countElements() noexcept {
    for (const Section s : kSectionsInFileOrder) {
        counts[SectionNumber(s)] = static_cast<std::uint32_t>(elementCount(s));
    }
}

// Sized from the elements held, not from the stored counts: one sphere and two faces give 92 + 20
// + 2 * 16 = 144 bytes.
std::uint64_t CollisionRecord::length() const noexcept {
    std::uint64_t bytes = kEmptyRecordSize;
    for (const Section s : kSectionsInFileOrder) bytes += std::uint64_t{elementCount(s)} * ElementSize(s);
    return bytes;
}

CollisionRecord EmptyRecord() {
    CollisionRecord record;
    std::copy(kRecordTag.begin(), kRecordTag.end(), record.header.tag.begin());
    return record;
}

void EncodeRecord(const CollisionRecord& record, std::string& out) {
    const std::size_t start = out.size();
    // Resizing may move the characters, so the start is kept as an index and the pointer taken
    // only afterwards.
    out.resize(start + static_cast<std::size_t>(record.length()));
    char* p = out.data() + start;
    writeHeader(p, record.header);
    p += kHeaderSize;
    // Captures the pointer by reference, so each call starts where the one before ended; an empty
    // section still writes its 4-byte count.
    const auto section = [&p](std::uint32_t count, const auto& elements, std::size_t size, auto write) {
        writeU32le(p, count);
        p += kCountSize;
        for (const auto& element : elements) {
            write(p, element);
            p += size;
        }
    };
    section(record.counts[0], record.spheres, kSphereSize, writeSphere);
    writeU32le(p, static_cast<std::uint32_t>(record.unknownValue));
    p += kUnknownValueSize;
    section(record.counts[1], record.boxes, kBoxSize, writeBox);
    section(record.counts[2], record.vertices, kVertexSize, writeVertex);
    section(record.counts[3], record.faces, kFaceSize, writeFace);
}

}  // namespace brantel
