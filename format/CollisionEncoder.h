#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "format/CollisionFormat.h"

// Writing records: the decoder's values back to their bytes. A record holds
// every field as stored, counts included, so that a file read and written
// again comes out byte for byte.
namespace brantel {

// Into an output's characters: bytes, whatever the char type's signedness.
inline void writeU32le(char* p, std::uint32_t v) noexcept {
    p[0] = static_cast<char>(v & 0xFFu);
    p[1] = static_cast<char>(v >> 8 & 0xFFu);
    p[2] = static_cast<char>(v >> 16 & 0xFFu);
    p[3] = static_cast<char>(v >> 24);
}

inline void writeVec3le(char* p, const Vec3Bits& v) noexcept {
    writeU32le(p, v.x);
    writeU32le(p + kFloatSize, v.y);
    writeU32le(p + 2 * kFloatSize, v.z);
}

void writeHeader(char* p, const CollisionHeader& header) noexcept;
void writeSphere(char* p, const CollisionSphere& sphere) noexcept;
void writeBox(char* p, const CollisionBox& box) noexcept;
void writeVertex(char* p, const CollisionVertex& vertex) noexcept;
void writeFace(char* p, const CollisionFace& face) noexcept;

// One whole record in memory.
struct CollisionRecord {
    CollisionHeader header{};
    // The count fields as stored; normally the number of elements given, but a
    // count of 2^31 or more runs no element and is kept as it was.
    std::array<std::uint32_t, kSectionCount> counts{};
    std::vector<CollisionSphere> spheres;
    std::int32_t unknownValue = 0;
    std::vector<CollisionBox> boxes;
    std::vector<CollisionVertex> vertices;
    std::vector<CollisionFace> faces;

    std::size_t elementCount(Section section) const noexcept;
    // Counts set to the elements held.
    void countElements() noexcept;
    // Bytes the record takes in a file: header, four counts, unknownValue, elements.
    std::uint64_t length() const noexcept;
};

// A record with the tag "COLL" and everything else zero.
CollisionRecord EmptyRecord();

// Appends the record's bytes to `out`: its fields as they are, counts as
// stored, the elements held. The caller hands `out` on and clears it, so one
// string, as long as the largest record, serves a whole file.
void EncodeRecord(const CollisionRecord& record, std::string& out);

}  // namespace brantel
