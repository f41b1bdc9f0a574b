#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "compare/RecordData.h"

// What differs between two records that carry the same name. Values are not
// copied: the items point into the two records, which the caller keeps.
namespace brantel {

enum class HeaderField : std::uint8_t { Size, Id, Radius, Center, Minimum, Maximum, UnknownValue };

// How far a record's data goes: to its end, or to a cut by the end of the file.
struct RecordReach {
    enum class Kind : std::uint8_t { Complete, InSection, BeforeField };
    Kind kind = Kind::Complete;
    Section section = Section::Spheres;  // InSection: the cut section; BeforeField: the unread count
    bool beforeUnknownValue = false;     // BeforeField: the unread field is unknownValue
    std::uint32_t present = 0;           // InSection: elements before the cut
    std::uint32_t count = 0;             // InSection: the section's count

    friend bool operator==(const RecordReach&, const RecordReach&) = default;
};

RecordReach ReachOf(const RecordData& record) noexcept;

struct SectionDiff {
    bool countDiffers = false;
    // Indices of the elements present in both records whose bytes differ.
    std::vector<std::uint32_t> changed;

    bool any() const noexcept { return countDiffers || !changed.empty(); }
};

struct RecordDiff {
    // Header fields in file order; UnknownValue stands between spheres and boxes.
    std::vector<HeaderField> fields;
    std::array<SectionDiff, kSectionCount> sections{};
    bool reachDiffers = false;

    bool any() const noexcept;
    const SectionDiff& section(Section s) const noexcept { return sections[SectionNumber(s)]; }
    void clear() noexcept;
};

// Fills `diff` (reusing its buffers). Floats are equal when their bits are.
void CompareRecords(const RecordData& before, const RecordData& after, RecordDiff& diff);

// For an element that differs: whether its geometry (everything but the
// surface) and its surface value differ. Vertices have no surface value.
struct ElementChange {
    bool geometry = false;
    bool surface = false;
};
ElementChange ElementChangeOf(Section section, const unsigned char* before, const unsigned char* after) noexcept;

}  // namespace brantel
