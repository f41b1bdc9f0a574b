#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "CollisionFormat.h"

namespace brantel {

class ReportText;

// A name of 0 to 20 bytes, held inline so that a million entries stay compact.
class ObjectName {
public:
    static constexpr std::size_t kCapacity = 20;
    ObjectName() = default;
    explicit ObjectName(std::string_view text) noexcept;
    std::string_view view() const noexcept { return {bytes_.data(), length_}; }

private:
    std::array<char, kCapacity> bytes_{};
    std::uint8_t length_ = 0;
};

struct ObjectEntry {
    ObjectName Name;
    // Index of the report line "Name: ..."; the record's header line is the one
    // before. 64 bits: a report of billions of lines must not wrap.
    std::int64_t NameLine = 0;
    // File offset of the record's tag, so a view can read the record again.
    std::uint64_t RecordOffset = 0;
    // Lines from the name line to each section's first element line; 0 when the
    // section has no element lines (hidden, empty, or too far to say in 32 bits).
    std::array<std::uint32_t, kSectionCount> FirstElementLineDelta{};

    // The report line of element 0 of `section` (element i is on that line + i),
    // or -1 when the section has no element lines.
    std::int64_t FirstElementLine(Section section) const noexcept {
        const std::uint32_t delta = FirstElementLineDelta[SectionNumber(section)];
        return delta == 0 ? -1 : NameLine + delta;
    }
};

// The distinct surface values of one load in order of first appearance.
class SurfaceValues {
public:
    const std::vector<std::uint32_t>& values() const noexcept { return values_; }
    std::vector<std::uint32_t>& values() noexcept { return values_; }
    bool contains(std::uint32_t value) const;
    void add(std::uint32_t value);

private:
    std::vector<std::uint32_t> values_;
    std::unordered_set<std::uint32_t> seen_;
    // Neighbouring elements mostly share their surface: skip the hash then.
    std::uint32_t last_ = 0;
    bool hasLast_ = false;
};

bool ContainsValue(const SurfaceValues& list, std::uint32_t value);
void AddSurfaceValue(SurfaceValues& list, std::uint32_t value);
// Ascending as unsigned 32-bit numbers.
void SortValues(std::vector<std::uint32_t>& values);
// Two empty lines, "=> Surface Variation:", then "<fileName>   v1 v2 ...".
void AppendSurfaceSummary(ReportText& report, SurfaceValues& values, std::string_view fileName);

// Sort key order: ASCII letters compared as capitals, every other byte as it is,
// unsigned, a key that begins another being the smaller.
bool NameKeyLess(std::string_view a, std::string_view b) noexcept;

// The objects of the report on screen, in two orders.
class ObjectIndex {
public:
    // During a load both lists grow together in file order, so the name search
    // and the object list always describe the report being written; at the end
    // ObjectsByName is sorted.
    std::vector<ObjectEntry> ObjectsByName;
    std::vector<ObjectEntry> ObjectsInFileOrder;

    void clear() noexcept;
    void AddObjectEntry(std::string_view name, std::int64_t nameLine, std::uint64_t recordOffset = 0);
    // Notes where the last entry's section begins in the report.
    void SetFirstElementLine(Section section, std::int64_t line) noexcept;
    // Copies ObjectsByName in file order to ObjectsInFileOrder, then sorts
    // ObjectsByName by name (stable).
    void FinishObjectIndex();
};

}  // namespace brantel
