#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/CollisionDecoder.h"
#include "format/FileReader.h"

// A collision file as the comparison sees it: record headers for pairing, and
// whole records for comparing one pair at a time.
namespace brantel {

// Where a record stands in its file; enough to pair it and to read it again.
struct RecordEntry {
    std::string name;  // the bytes before the first zero
    std::int32_t index = 0;
    std::uint64_t offset = 0;
};

// One record with every section shown: the header, and the bytes of every
// element the file holds, exactly as stored.
struct RecordData {
    struct SectionData {
        bool countRead = false;
        std::uint32_t count = 0;
        std::vector<unsigned char> bytes;  // whole elements present in the file
        std::uint32_t missing = 0;         // elements the file ended before
    };

    std::int32_t index = 0;
    std::uint64_t offset = 0;
    CollisionHeader header{};
    bool unknownValueRead = false;
    std::int32_t unknownValue = 0;
    std::array<SectionData, kSectionCount> sections{};
    RecordOutcome outcome = RecordOutcome::Complete;

    const SectionData& section(Section s) const noexcept { return sections[SectionNumber(s)]; }
    std::uint32_t present(Section s) const noexcept {
        return static_cast<std::uint32_t>(section(s).bytes.size() / ElementSize(s));
    }
    const unsigned char* element(Section s, std::uint32_t i) const noexcept {
        return section(s).bytes.data() + std::size_t{i} * ElementSize(s);
    }
};

// Reads the record at `entry` into `out`, reusing its buffers so that memory
// stays at the largest record read. False when no record begins there.
bool ReadRecord(FileReader& file, const RecordEntry& entry, RecordData& out);

// The bytes after the last record that do not form one.
struct TrailingBytes {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Reads record headers front to back, skipping the elements.
class RecordScanner {
public:
    // Throws Failure("Cannot open file <path>").
    explicit RecordScanner(const std::string& path);

    // The next record, or nothing at the end of the records.
    std::optional<RecordEntry> next();
    // Valid once next() has returned nothing.
    const TrailingBytes& trailing() const noexcept { return trailing_; }
    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
    FileReader file_;
    std::uint64_t offset_ = 0;
    std::int32_t records_ = 0;
    bool ended_ = false;
    TrailingBytes trailing_;
};

// True when the two ranges hold the same bytes (moves both readers).
bool SameBytes(FileReader& a, const TrailingBytes& ra, FileReader& b, const TrailingBytes& rb);

}  // namespace brantel
