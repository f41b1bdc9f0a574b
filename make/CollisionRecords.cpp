/*
 * Gathers the callbacks of DecodeRecords() into one MadeRecord at a time and passes it to the
 * target at recordEnd(). recordStart() begins with a fresh record, sectionStart() notes the count
 * and where the elements lie, and elements() appends each slice it is given. made_ carries the
 * state from one callback to the next, so their order matters: elements() adds to whatever record
 * was last started.
 */
#include "make/CollisionRecords.h"

#include "format/CollisionDecoder.h"
#include "format/FileReader.h"

namespace brantel {
namespace {

class RecordCollector final : public RecordConsumer {
public:
    RecordCollector(std::string_view file, RecordTarget& target, MakeMessages& messages)
        : file_(file), target_(target), messages_(messages) {}

    void recordStart(const RecordStart& start) override {
        made_ = MadeRecord{};
        made_.index = start.index;
        made_.inputOffset = start.offset;
        made_.record.header = start.header;
    }
    void sectionStart(Section section, std::uint32_t count, std::uint64_t countOffset) override {
        made_.record.counts[SectionNumber(section)] = count;
        // The elements begin right behind the count, which itself takes kCountSize bytes.
        made_.elementsOffset[SectionNumber(section)] = countOffset + kCountSize;
        // Reserved up to what the file can hold, never on a count's word alone.
        const std::uint64_t room = file_size_ > countOffset ? (file_size_ - countOffset) / ElementSize(section) : 0;
        // The smaller value is taken in 64 bits before narrowing to size_t. With 1000 bytes left
        // and elements of 20 bytes, say, a count of a million reserves at most 50.
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(ElementsRun(count), room));
        switch (section) {
            case Section::Spheres: made_.record.spheres.reserve(n); break;
            case Section::Boxes: made_.record.boxes.reserve(n); break;
            case Section::Vertices: made_.record.vertices.reserve(n); break;
            case Section::Faces: made_.record.faces.reserve(n); break;
        }
    }
    void elements(const ElementSlice& slice) override {
        CollisionRecord& r = made_.record;
        for (std::size_t i = 0; i < slice.size(); ++i) {
            switch (slice.section) {
                case Section::Spheres: r.spheres.push_back(slice.sphere(i)); break;
                case Section::Boxes: r.boxes.push_back(slice.box(i)); break;
                case Section::Vertices: r.vertices.push_back(slice.vertex(i)); break;
                case Section::Faces: r.faces.push_back(slice.face(i)); break;
            }
        }
    }
    void unknownValue(std::int32_t value, std::uint64_t) override { made_.record.unknownValue = value; }
    void recordEnd(const RecordEnd& end) override {
        // The counts stay as the file gave them, so in a truncated record they can exceed the
        // elements collected.
        made_.truncated = end.outcome != RecordOutcome::Complete;
        target_.record(file_, made_);
    }
    void trailingBytes(std::uint64_t offset, std::uint64_t length, WalkEnd why) override {
        if (length == 0) return;
        // These bytes belong to no record, so an empty one goes into the message.
        MadeRecord none;
        messages_.warning(file_, RecordProblem(none, offset, "file",
                                               std::to_string(length) +
                                                   (why == WalkEnd::BadTag
                                                        ? " bytes from here on do not begin with a record tag: left out"
                                                        : " bytes after the last record are too few for a record: left out")));
    }

    std::uint64_t file_size_ = 0;

private:
    std::string_view file_;
    RecordTarget& target_;
    MakeMessages& messages_;
    MadeRecord made_;
};

}  // namespace

void ReadCollisionRecords(FileReader& file, std::string_view name, RecordTarget& target, MakeMessages& messages) {
    RecordCollector collector(name, target, messages);
    // Set before decoding starts, since sectionStart() bounds its reservations by it; left at 0,
    // it would make every reservation 0.
    collector.file_size_ = file.size();
    DecodeRecords(file, collector);
}

}  // namespace brantel
