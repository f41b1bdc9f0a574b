/*
 * Reads a collision file in two ways: RecordScanner steps through it for names and offsets, and
 * ReadRecord() fetches one whole record from such an entry. Both hand a consumer to
 * DecodeRecordAt(); HeaderReader declines every section, while Collector copies what it is told
 * into a RecordData. The scanner advances by the end offset each record reports, and bytes where
 * no record begins become the trailing range that SameBytes() can compare.
 */
#include "compare/RecordData.h"

#include <algorithm>
#include <cstring>

namespace brantel {
namespace {

class Collector final : public RecordConsumer {
public:
    explicit Collector(RecordData& out) : out_(out) {}

    // The RecordData may still hold another record. A section the decoder does not report keeps
    // the values set here, so without the reset old elements would pass for this record's.
    void recordStart(const RecordStart& record) override {
        out_.index = record.index;
        out_.offset = record.offset;
        out_.header = record.header;
        out_.unknownValueRead = false;
        out_.unknownValue = 0;
        for (auto& section : out_.sections) {
            section.countRead = false;
            section.count = 0;
            section.bytes.clear();  // keeps the capacity for the next record
            section.missing = 0;
        }
    }
    void sectionStart(Section section, std::uint32_t count, std::uint64_t) override {
        auto& data = out_.sections[SectionNumber(section)];
        data.countRead = true;
        data.count = count;
    }
    // Slices are appended without looking at their position, so element numbers come out right
    // only if slices arrive in element order.
    void elements(const ElementSlice& slice) override {
        auto& bytes = out_.sections[SectionNumber(slice.section)].bytes;
        bytes.insert(bytes.end(), slice.bytes.begin(), slice.bytes.end());
    }
    void missingElements(Section section, std::uint32_t, std::uint32_t count) override {
        out_.sections[SectionNumber(section)].missing += count;
    }
    void unknownValue(std::int32_t value, std::uint64_t) override {
        out_.unknownValueRead = true;
        out_.unknownValue = value;
    }
    void recordEnd(const RecordEnd& end) override { out_.outcome = end.outcome; }

private:
    RecordData& out_;
};

// Headers only: the elements are skipped, not read.
class HeaderReader final : public RecordConsumer {
public:
    void recordStart(const RecordStart& record) override { name = std::string(record.header.nameText()); }
    bool showSection(Section) override { return false; }
    void recordEnd(const RecordEnd& end) override {
        endOffset = end.endOffset;
        lastRecord = end.outcome == RecordOutcome::UnreadableField;
    }

    std::string name;
    std::uint64_t endOffset = 0;
    bool lastRecord = false;
};

}  // namespace

namespace {
// Any other end means a record was begun, even if it was then cut short.
bool NoRecordThere(WalkEnd end) noexcept { return end == WalkEnd::ShortHeader || end == WalkEnd::BadTag; }
}  // namespace

// A cut record still gives true; the cut shows in countRead, missing, unknownValueRead and the
// outcome.
bool ReadRecord(FileReader& file, const RecordEntry& entry, RecordData& out) {
    Collector collector(out);
    return !NoRecordThere(DecodeRecordAt(file, entry.offset, entry.index, collector).end);
}

RecordScanner::RecordScanner(const std::string& path) : path_(path), file_(path) {}

std::optional<RecordEntry> RecordScanner::next() {
    if (ended_) return std::nullopt;
    if (offset_ >= file_.size()) {
        ended_ = true;
        // Nothing is left over when the records run up to the end of the file, so the range is
        // empty and sits at the end.
        trailing_ = {file_.size(), 0};
        return std::nullopt;
    }
    HeaderReader reader;
    // Records are numbered from 1. The counter itself goes up only once a record is known to be
    // there.
    const OneRecordResult result = DecodeRecordAt(file_, offset_, records_ + 1, reader);
    if (NoRecordThere(result.end)) {
        // A short header or a bad tag: what is left is no record.
        ended_ = true;
        // With a file of 1000 bytes and no record at 990, the range is 10 bytes from 990.
        trailing_ = {offset_, file_.size() - offset_};
        return std::nullopt;
    }
    RecordEntry entry{std::move(reader.name), ++records_, offset_};
    // The next record is looked for here. After a cut record the offset is raised to at least the
    // file's size, so the next call ends the scan with no trailing bytes.
    offset_ = reader.endOffset;
    // A record cut short is the last one; so is one that reaches the end.
    if (reader.lastRecord || result.outcome != RecordOutcome::Complete) offset_ = std::max(offset_, file_.size());
    return entry;
}

bool SameBytes(FileReader& a, const TrailingBytes& ra, FileReader& b, const TrailingBytes& rb) {
    // Unequal lengths are settled before either reader moves; two empty ranges count as equal.
    if (ra.length != rb.length) return false;
    a.seek(ra.offset);
    b.seek(rb.offset);
    for (std::uint64_t left = ra.length; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, FileReader::kMaxUnit));
        const unsigned char* pa = a.read(n);
        if (!pa) return false;
        // The first range's bytes are copied out before the second read, so the comparison does
        // not depend on pa staying valid across it.
        unsigned char chunk[FileReader::kMaxUnit];
        std::memcpy(chunk, pa, n);
        const unsigned char* pb = b.read(n);
        if (!pb || std::memcmp(chunk, pb, n) != 0) return false;
        left -= n;
    }
    return true;
}

}  // namespace brantel
