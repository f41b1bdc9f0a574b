#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "format/CollisionFormat.h"

// One walk over the records of a collision file, for every consumer: the report,
// the streaming report's counting pass, the exports, the checker, the comparison
// and the geometry view. The rules of where each field lies live here only.
namespace brantel {

class FileReader;

// A count is taken as signed: 2^31 and more run no element at all.
constexpr std::uint32_t ElementsRun(std::uint32_t count) noexcept { return count > 0x7FFFFFFFu ? 0 : count; }

// True when a float's bits are a signalling not-a-number, which the report
// cannot print.
constexpr bool IsSignallingNaN(FloatBits bits) noexcept {
    // All exponent bits, the quiet bit clear, some other fraction bit: the
    // magnitudes 0x7F800001 to 0x7FBFFFFF, one comparison without branches.
    return (bits & 0x7FFFFFFFu) - 0x7F800001u < 0x003FFFFFu;
}
bool HeaderHasSignallingNaN(const CollisionHeader& header) noexcept;

// How a walk over the records ended.
enum class WalkEnd : std::uint8_t {
    EndOfData,           // the read position reached or passed the end of the file
    ShortHeader,         // fewer than 72 bytes at a record position
    BadTag,              // 72 bytes or more that do not begin with the tag
    UnreadableField,     // a count or unknownValue cut short by the end of the file
    HeaderInvalidFloat,  // a signalling NaN in a header, when the rules end the walk there
    Stopped,             // the consumer asked to stop after a record
};

struct WalkRules {
    // The report cannot print such a header and fails the load; a dump of the
    // data goes on.
    bool headerSignallingNaNEndsWalk = false;
    // Records before the reader's position, for a walk that starts mid-file:
    // the indices given to the consumer count on from them.
    std::int32_t recordsBefore = 0;
    // Set when where records start is all the consumer wants: it hears only
    // recordStart, trailingBytes and stopRequested, and the walk moves as if
    // showSection had given these answers, delivering nothing.
    std::optional<std::array<bool, kSectionCount>> startsOnly;
};

struct RecordStart {
    std::int32_t index = 0;    // 1-based, counting records with the tag
    std::uint64_t offset = 0;  // of the tag
    CollisionHeader header{};
};

// Whole elements of one section exactly as they lie in the file. A long section
// arrives in several slices; the views are valid only during the call.
struct ElementSlice {
    Section section = Section::Spheres;
    std::uint32_t firstIndex = 0;
    std::uint64_t offset = 0;  // file offset of bytes[0]
    std::span<const unsigned char> bytes;

    std::size_t size() const noexcept { return bytes.size() / ElementSize(section); }
    std::uint64_t offsetOf(std::size_t i) const noexcept { return offset + i * ElementSize(section); }
    const unsigned char* raw(std::size_t i) const noexcept { return bytes.data() + i * ElementSize(section); }
    CollisionSphere sphere(std::size_t i) const noexcept { return readSphere(raw(i)); }
    CollisionBox box(std::size_t i) const noexcept { return readBox(raw(i)); }
    CollisionVertex vertex(std::size_t i) const noexcept { return readVertex(raw(i)); }
    CollisionFace face(std::size_t i) const noexcept { return readFace(raw(i)); }
};

struct SectionInfo {
    std::uint32_t count = 0;
    std::uint64_t countOffset = 0;  // of the count field; elements follow it
    bool read = false;              // the count was read (the record got this far)
    bool shown = false;             // elements were delivered rather than skipped
    std::uint32_t present = 0;      // elements delivered whole
    std::uint32_t missing = 0;      // shown elements the file ended before

    std::uint64_t elementsOffset() const noexcept { return countOffset + kCountSize; }
};

enum class RecordOutcome : std::uint8_t {
    Complete,         // every field and every shown element was read
    CutShort,         // a shown section ran into the end of the file
    UnreadableField,  // a count or unknownValue could not be read: the walk ends
    InvalidHeader,    // signalling NaN in the header under headerSignallingNaNEndsWalk
};

struct RecordEnd {
    std::int32_t index = 0;
    std::uint64_t offset = 0;
    std::uint64_t endOffset = 0;  // read position after the record (may pass the file's end)
    std::array<SectionInfo, kSectionCount> sections{};
    bool unknownValueRead = false;
    std::int32_t unknownValue = 0;
    std::uint64_t unknownValueOffset = 0;
    RecordOutcome outcome = RecordOutcome::Complete;

    const SectionInfo& section(Section s) const noexcept { return sections[SectionNumber(s)]; }
};

// Called in file order. Every method but recordStart has a do-nothing default,
// so a consumer names only what it uses.
class RecordConsumer {
public:
    virtual void recordStart(const RecordStart& record) = 0;
    // The section's count has been read; its elements follow.
    virtual void sectionStart(Section, std::uint32_t /*count*/, std::uint64_t /*countOffset*/) {}
    // Asked after sectionStart: false skips the elements by the full product of
    // count and size, whatever the count.
    virtual bool showSection(Section) { return true; }
    virtual void elements(const ElementSlice&) {}
    // Shown elements from firstIndex on that the file ended before (count of them).
    virtual void missingElements(Section, std::uint32_t /*firstIndex*/, std::uint32_t /*count*/) {}
    virtual void unknownValue(std::int32_t /*value*/, std::uint64_t /*offset*/) {}
    virtual void recordEnd(const RecordEnd&) {}
    // Every few thousand elements of a long section.
    virtual void keepAlive() {}
    // Asked after each record; true ends the walk with WalkEnd::Stopped.
    virtual bool stopRequested() { return false; }
    // A record position where no record could be read (ShortHeader or BadTag):
    // the bytes from there to the end of the file.
    virtual void trailingBytes(std::uint64_t /*offset*/, std::uint64_t /*length*/, WalkEnd) {}

protected:
    ~RecordConsumer() = default;
};

struct WalkResult {
    WalkEnd end = WalkEnd::EndOfData;
    std::int32_t records = 0;      // records with the tag, the last one included
    std::uint64_t endOffset = 0;   // read position where the walk ended
};

// Walks from the reader's position to the end of its data.
WalkResult DecodeRecords(FileReader& file, RecordConsumer& consumer, const WalkRules& rules = {});

// Decodes the one record at `offset` (for a view that re-reads a record).
// `index` is passed through to RecordStart. Returns the record's outcome, or
// nothing (WalkEnd ShortHeader/BadTag) when no record begins there.
struct OneRecordResult {
    WalkEnd end = WalkEnd::EndOfData;  // EndOfData when a record was decoded
    RecordOutcome outcome = RecordOutcome::Complete;
};
OneRecordResult DecodeRecordAt(FileReader& file, std::uint64_t offset, std::int32_t index,
                               RecordConsumer& consumer);

}  // namespace brantel
