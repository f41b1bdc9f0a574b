// The decoder alone on arbitrary bytes. The first input byte chooses which
// sections are shown (bits 0..3: spheres, boxes, vertices, faces hidden) and
// whether a header's signalling NaN ends the walk (bit 4); the rest is the file.
// Checked: every element view holds exactly the input's bytes at its offset,
// slices join up, present and missing elements add up to what the count runs,
// and reading any record again by its offset gives the same record.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "format/CollisionDecoder.h"
#include "format/FileReader.h"

namespace {

using namespace brantel;

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_decoder: invariant broken: %s\n", what);
        std::abort();
    }
}

class CheckingConsumer final : public RecordConsumer {
public:
    CheckingConsumer(const unsigned char* data, std::size_t size, std::uint8_t control)
        : data_(data), size_(size), control_(control) {}

    std::vector<RecordEnd> ends;
    std::vector<std::uint64_t> offsets;

    void recordStart(const RecordStart& r) override {
        Require(r.offset + kHeaderSize <= size_, "header beyond the data");
        Require(std::memcmp(data_ + r.offset, "COLL", 4) == 0, "record without its tag");
        Require(r.offset >= lastEnd_, "records overlap");
        offsets.push_back(r.offset);
        for (auto& n : next_) n = 0;
    }
    bool showSection(Section s) override { return (control_ & (1u << SectionNumber(s))) == 0; }
    void elements(const ElementSlice& slice) override {
        Require(slice.size() > 0, "empty slice");
        Require(slice.bytes.size() % ElementSize(slice.section) == 0, "partial element in a slice");
        Require(slice.offset + slice.bytes.size() <= size_, "slice beyond the data");
        Require(std::memcmp(slice.bytes.data(), data_ + slice.offset, slice.bytes.size()) == 0,
                "slice bytes differ from the data at its offset");
        std::uint32_t& next = next_[SectionNumber(slice.section)];
        Require(slice.firstIndex == next, "slices do not join up");
        next += static_cast<std::uint32_t>(slice.size());
    }
    void missingElements(Section s, std::uint32_t first, std::uint32_t count) override {
        Require(first == next_[SectionNumber(s)], "missing elements do not follow the present ones");
        Require(count > 0, "no elements missing");
    }
    void recordEnd(const RecordEnd& end) override {
        for (const Section s : kSectionsInFileOrder) {
            const SectionInfo& info = end.section(s);
            if (!info.read || !info.shown) {
                Require(info.present == 0 && info.missing == 0, "elements of a section not shown");
                continue;
            }
            Require(std::uint64_t{info.present} + info.missing == ElementsRun(info.count),
                    "present and missing elements do not add up to the count");
        }
        lastEnd_ = end.endOffset;
        ends.push_back(end);
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::uint8_t control_;
    std::uint32_t next_[kSectionCount] = {};
    std::uint64_t lastEnd_ = 0;
};

bool SameEnd(const RecordEnd& a, const RecordEnd& b) {
    if (a.endOffset != b.endOffset || a.outcome != b.outcome || a.unknownValue != b.unknownValue) return false;
    for (std::size_t i = 0; i < kSectionCount; ++i) {
        if (a.sections[i].count != b.sections[i].count || a.sections[i].present != b.sections[i].present ||
            a.sections[i].missing != b.sections[i].missing)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    const unsigned char* file = data + 1;
    const std::size_t fileSize = size - 1;
    FileReader reader(std::vector<unsigned char>(file, file + fileSize));
    CheckingConsumer consumer(file, fileSize, control);
    WalkRules rules;
    rules.headerSignallingNaNEndsWalk = (control & 16) != 0;
    const WalkResult result = DecodeRecords(reader, consumer, rules);
    Require(static_cast<std::size_t>(result.records) == consumer.offsets.size(), "record count");
    Require(consumer.ends.size() == consumer.offsets.size(), "a record without its end");
    if (result.end == WalkEnd::EndOfData) Require(result.endOffset >= fileSize, "walk ended early");

    // Every record read again on its own, with every section shown when the
    // walk showed them all, gives the same record.
    if ((control & 0x0F) != 0) return 0;
    for (std::size_t i = 0; i < consumer.offsets.size(); ++i) {
        if (consumer.ends[i].outcome == RecordOutcome::InvalidHeader) continue;
        CheckingConsumer again(file, fileSize, control);
        const OneRecordResult one =
            DecodeRecordAt(reader, consumer.offsets[i], static_cast<std::int32_t>(i + 1), again);
        Require(one.end == WalkEnd::EndOfData && again.ends.size() == 1, "record not found again");
        Require(SameEnd(again.ends[0], consumer.ends[i]), "record read again differs");
    }
    return 0;
}
