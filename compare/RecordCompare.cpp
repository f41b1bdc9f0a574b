/*
 * Finds what differs between two records of one name: header fields, then the stored bytes of each
 * section, then how far each record reaches before the file cuts it off. CompareRecords() empties
 * the diff and fills it through the helpers, with ReachOf() run on both sides. ElementChangeOf()
 * stands apart and splits the difference of a single element into geometry and surface.
 */
#include "compare/RecordCompare.h"

#include <algorithm>
#include <cstring>

namespace brantel {
namespace {

bool SameVec3(const Vec3Bits& a, const Vec3Bits& b) noexcept { return a.x == b.x && a.y == b.y && a.z == b.z; }

void CompareHeaders(const RecordData& a, const RecordData& b, std::vector<HeaderField>& fields) {
    const CollisionHeader& x = a.header;
    const CollisionHeader& y = b.header;
    if (x.size != y.size) fields.push_back(HeaderField::Size);
    if (x.id != y.id) fields.push_back(HeaderField::Id);
    if (x.radius != y.radius) fields.push_back(HeaderField::Radius);
    if (!SameVec3(x.center, y.center)) fields.push_back(HeaderField::Center);
    if (!SameVec3(x.minimum, y.minimum)) fields.push_back(HeaderField::Minimum);
    if (!SameVec3(x.maximum, y.maximum)) fields.push_back(HeaderField::Maximum);
    // Only a value read on both sides is compared; a cut before it shows in the reach.
    if (a.unknownValueRead && b.unknownValueRead && a.unknownValue != b.unknownValue) {
        fields.push_back(HeaderField::UnknownValue);
    }
}

void CompareSection(const RecordData& a, const RecordData& b, Section s, SectionDiff& diff) {
    const auto& x = a.section(s);
    const auto& y = b.section(s);
    // A count that was not read holds no real number, so it is left to the reach to report.
    diff.countDiffers = x.countRead && y.countRead && x.count != y.count;
    // With 5 boxes on one side and 3 on the other, only boxes 0 to 2 are compared. Zero is tested
    // before memcmp because an empty vector's data() may be null.
    const std::size_t shared = std::min(x.bytes.size(), y.bytes.size());
    // Identical sections, the common case, cost one memcmp.
    if (shared == 0 || std::memcmp(x.bytes.data(), y.bytes.data(), shared) == 0) return;
    const std::size_t size = ElementSize(s);
    // Both buffers hold whole elements, so each step lands on an element in both. For elements of
    // 12 bytes, the one at byte 24 has index 2.
    for (std::size_t at = 0; at < shared; at += size) {
        if (std::memcmp(x.bytes.data() + at, y.bytes.data() + at, size) != 0) {
            diff.changed.push_back(static_cast<std::uint32_t>(at / size));
        }
    }
}

}  // namespace

// The tests follow the order of the file: a section's count, its elements, and after the spheres
// the unknown value. The first test that fails therefore names the earliest cut, and a record that
// passes them all keeps the default kind, Complete.
RecordReach ReachOf(const RecordData& record) noexcept {
    RecordReach reach;
    for (const Section s : kSectionsInFileOrder) {
        const auto& section = record.section(s);
        if (!section.countRead) {
            reach.kind = RecordReach::Kind::BeforeField;
            reach.section = s;
            return reach;
        }
        if (section.missing > 0) {
            reach.kind = RecordReach::Kind::InSection;
            reach.section = s;
            reach.present = record.present(s);
            reach.count = section.count;
            return reach;
        }
        if (s == Section::Spheres && !record.unknownValueRead) {
            reach.kind = RecordReach::Kind::BeforeField;
            reach.beforeUnknownValue = true;
            return reach;
        }
    }
    return reach;
}

bool RecordDiff::any() const noexcept {
    return !fields.empty() || reachDiffers ||
           std::any_of(sections.begin(), sections.end(), [](const SectionDiff& s) { return s.any(); });
}

// Emptied member by member, since assigning a fresh RecordDiff would give up the vectors' buffers.
void RecordDiff::clear() noexcept {
    fields.clear();
    for (auto& s : sections) {
        s.countDiffers = false;
        s.changed.clear();
    }
    reachDiffers = false;
}

void CompareRecords(const RecordData& before, const RecordData& after, RecordDiff& diff) {
    // The helpers append to the lists, so findings from an earlier pair would otherwise stay in
    // them.
    diff.clear();
    CompareHeaders(before, after, diff.fields);
    // unknownValue lies between the spheres and the boxes; the fields list
    // keeps it last, and the writers put it in its place.
    for (const Section s : kSectionsInFileOrder) CompareSection(before, after, s, diff.sections[SectionNumber(s)]);
    // Two records cut in the same section still differ here when one holds 3 elements before the
    // cut and the other 4, even if the shared ones match.
    diff.reachDiffers = !(ReachOf(before) == ReachOf(after));
}

ElementChange ElementChangeOf(Section section, const unsigned char* before, const unsigned char* after) noexcept {
    // Both pointers must give access to a whole element of this section, as the full size is read
    // from each.
    const std::size_t size = ElementSize(section);
    if (section == Section::Vertices) return {std::memcmp(before, after, size) != 0, false};
    // The surface value is the last field of a sphere, a box and a face.
    const std::size_t geometry = size - 4;
    return {std::memcmp(before, after, geometry) != 0, std::memcmp(before + geometry, after + geometry, 4) != 0};
}

}  // namespace brantel
