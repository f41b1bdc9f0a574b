#include "format/CollisionDecoder.h"

#include <algorithm>

#include "format/FileReader.h"

namespace brantel {
namespace {

// Elements handed over in one slice: bounded so that a consumer can keep a
// window alive between slices and never holds more than a buffer's worth.
constexpr std::uint64_t kSliceElements = 16384;

class RecordWalk {
public:
    RecordWalk(FileReader& file, RecordConsumer& consumer, const WalkRules& rules)
        : file_(file), consumer_(consumer), startsOnly_(rules.startsOnly) {}

    // Reads the record at the position; anything but EndOfData ends the walk.
    WalkEnd readRecord(std::int32_t index, const WalkRules& rules, RecordOutcome& outcome);
    // readRecord's moves for a walk that wants only where records start.
    WalkEnd skimRecord(std::int32_t index, const WalkRules& rules);

private:
    // The bytes of the record header at the position; null, with the end of
    // the walk told to the consumer, when no record starts there.
    const unsigned char* headerBytes(WalkEnd& end);
    // Under startsOnly: whether a section's elements would be delivered, and
    // the bytes the full walk would move past them.
    bool shown(Section section) const noexcept { return (*startsOnly_)[SectionNumber(section)]; }
    std::uint64_t passedBytes(Section section, std::uint32_t count) const noexcept;
    // Where a skimmed record at the position ends, when all its fields lie in
    // `ahead` and its shown elements within the file.
    std::optional<std::uint64_t> skimmedLength(std::span<const unsigned char> ahead) const noexcept;
    // A count or unknownValue; nothing when the file ended inside it.
    bool readField(std::uint32_t& value, std::uint64_t& offset);
    bool section(Section section);
    void deliverElements(Section section, std::uint32_t count);
    RecordOutcome finish(RecordOutcome outcome);
    void startRecord(std::int32_t index, std::uint64_t offset) noexcept;

    FileReader& file_;
    RecordConsumer& consumer_;
    const std::optional<std::array<bool, kSectionCount>>& startsOnly_;
    RecordEnd end_;
};

bool RecordWalk::readField(std::uint32_t& value, std::uint64_t& offset) {
    offset = file_.position();
    const unsigned char* p = file_.read(kCountSize);
    if (!p) return false;
    value = readU32le(p);
    return true;
}

void RecordWalk::deliverElements(Section section, std::uint32_t count) {
    SectionInfo& info = end_.sections[SectionNumber(section)];
    const std::size_t size = ElementSize(section);
    std::uint32_t index = 0;
    while (index < count) {
        if (index != 0) consumer_.keepAlive();
        ElementSlice slice;
        slice.section = section;
        slice.firstIndex = index;
        slice.offset = file_.position();
        slice.bytes = file_.readUnits(size, std::min<std::uint64_t>(count - index, kSliceElements));
        if (slice.bytes.empty()) break;
        index += static_cast<std::uint32_t>(slice.size());
        info.present = index;
        consumer_.elements(slice);
    }
    if (index < count) {
        // The file ends inside this section: what is left of it is consumed.
        file_.read(size);
        info.missing = count - index;
        consumer_.missingElements(section, index, info.missing);
    }
}

bool RecordWalk::section(Section section) {
    SectionInfo& info = end_.sections[SectionNumber(section)];
    if (!readField(info.count, info.countOffset)) return false;
    info.read = true;
    consumer_.sectionStart(section, info.count, info.countOffset);
    info.shown = consumer_.showSection(section);
    if (info.shown) {
        deliverElements(section, ElementsRun(info.count));
    } else {
        // The full product: a skip never wraps, however large the count.
        file_.skip(std::uint64_t{info.count} * ElementSize(section));
    }
    return true;
}

void RecordWalk::startRecord(std::int32_t index, std::uint64_t offset) noexcept {
    // Field by field: zeroing the whole RecordEnd at once compiles to a string
    // store whose start-up costs more than the rest of a small record's walk.
    for (SectionInfo& section : end_.sections) section = SectionInfo{};
    end_.index = index;
    end_.offset = offset;
    end_.endOffset = 0;
    end_.unknownValueRead = false;
    end_.unknownValue = 0;
    end_.unknownValueOffset = 0;
    end_.outcome = RecordOutcome::Complete;
}

RecordOutcome RecordWalk::finish(RecordOutcome outcome) {
    end_.endOffset = file_.position();
    end_.outcome = outcome;
    consumer_.recordEnd(end_);
    return outcome;
}

const unsigned char* RecordWalk::headerBytes(WalkEnd& end) {
    const std::uint64_t offset = file_.position();
    const unsigned char* raw = file_.read(kHeaderSize);
    const std::uint64_t left = file_.size() > offset ? file_.size() - offset : 0;
    end = !raw ? WalkEnd::ShortHeader : !HasRecordTag(raw) ? WalkEnd::BadTag : WalkEnd::EndOfData;
    if (end == WalkEnd::EndOfData) return raw;
    consumer_.trailingBytes(offset, left, end);
    return nullptr;
}

std::uint64_t RecordWalk::passedBytes(Section section, std::uint32_t count) const noexcept {
    return std::uint64_t{shown(section) ? ElementsRun(count) : count} * ElementSize(section);
}

std::optional<std::uint64_t> RecordWalk::skimmedLength(std::span<const unsigned char> ahead) const noexcept {
    if (ahead.size() < kHeaderSize || !HasRecordTag(ahead.data())) return std::nullopt;
    const std::uint64_t fileLeft = file_.size() - file_.position();
    std::uint64_t at = kHeaderSize;
    for (const Section section : kSectionsInFileOrder) {
        if (at > ahead.size() || ahead.size() - at < kCountSize) return std::nullopt;
        const std::uint64_t bytes = passedBytes(section, readU32le(ahead.data() + at));
        at += kCountSize;
        // Shown elements that pass the file's end: the field by field walk
        // knows where they end.
        if (shown(section) && bytes > fileLeft - at) return std::nullopt;
        at += bytes;
        // Checked with the next count, which always follows it.
        if (section == Section::Spheres) at += kUnknownValueSize;
    }
    return at;
}

WalkEnd RecordWalk::skimRecord(std::int32_t index, const WalkRules& rules) {
    // Most records' fields lie in the bytes already read: found there with
    // local arithmetic, a record costs half what reading field by field does.
    const std::span<const unsigned char> ahead = file_.buffered();
    const std::optional<std::uint64_t> length = skimmedLength(ahead);
    const std::uint64_t offset = file_.position();
    WalkEnd end{};
    const unsigned char* raw = length ? ahead.data() : headerBytes(end);
    if (!raw) return end;
    const RecordStart start{index, offset, readHeader(raw)};
    consumer_.recordStart(start);
    if (rules.headerSignallingNaNEndsWalk && HeaderHasSignallingNaN(start.header)) {
        file_.seek(offset + kHeaderSize);
        return WalkEnd::HeaderInvalidFloat;
    }
    if (length) {
        file_.skip(*length);
        return WalkEnd::EndOfData;
    }
    // Where the full walk would leave the reader, delivering nothing: shown
    // elements end at the file's end when they do not fit.
    for (const Section section : kSectionsInFileOrder) {
        const unsigned char* field = file_.read(kCountSize);
        if (!field) return WalkEnd::UnreadableField;
        const std::uint64_t bytes = passedBytes(section, readU32le(field));
        if (shown(section) && bytes > file_.size() - file_.position()) {
            file_.seek(file_.size());
        } else {
            file_.skip(bytes);
        }
        if (section == Section::Spheres && !file_.read(kUnknownValueSize)) return WalkEnd::UnreadableField;
    }
    return WalkEnd::EndOfData;
}

WalkEnd RecordWalk::readRecord(std::int32_t index, const WalkRules& rules, RecordOutcome& outcome) {
    const std::uint64_t offset = file_.position();
    WalkEnd end{};
    const unsigned char* raw = headerBytes(end);
    if (!raw) return end;
    const RecordStart start{index, offset, readHeader(raw)};
    startRecord(index, offset);
    consumer_.recordStart(start);
    if (rules.headerSignallingNaNEndsWalk && HeaderHasSignallingNaN(start.header)) {
        outcome = finish(RecordOutcome::InvalidHeader);
        return WalkEnd::HeaderInvalidFloat;
    }

    bool readable = section(Section::Spheres);
    if (readable) {
        std::uint32_t value = 0;
        readable = readField(value, end_.unknownValueOffset);
        if (readable) {
            end_.unknownValueRead = true;
            end_.unknownValue = static_cast<std::int32_t>(value);
            consumer_.unknownValue(end_.unknownValue, end_.unknownValueOffset);
        }
    }
    for (const Section s : {Section::Boxes, Section::Vertices, Section::Faces}) {
        readable = readable && section(s);
    }
    if (!readable) {
        outcome = finish(RecordOutcome::UnreadableField);
        return WalkEnd::UnreadableField;
    }
    const bool cut = std::any_of(end_.sections.begin(), end_.sections.end(),
                                 [](const SectionInfo& s) { return s.missing != 0; });
    outcome = finish(cut ? RecordOutcome::CutShort : RecordOutcome::Complete);
    return WalkEnd::EndOfData;
}

}  // namespace

bool HeaderHasSignallingNaN(const CollisionHeader& header) noexcept {
    // Without a branch per float: every record's header is asked.
    const FloatBits floats[] = {header.radius,    header.center.x,  header.center.y,  header.center.z,
                                header.minimum.x, header.minimum.y, header.minimum.z, header.maximum.x,
                                header.maximum.y, header.maximum.z};
    bool found = false;
    for (const FloatBits bits : floats) found |= IsSignallingNaN(bits);
    return found;
}

WalkResult DecodeRecords(FileReader& file, RecordConsumer& consumer, const WalkRules& rules) {
    WalkResult result;
    RecordWalk walk(file, consumer, rules);
    while (file.position() < file.size()) {
        RecordOutcome outcome{};
        const std::int32_t index = rules.recordsBefore + result.records + 1;
        const WalkEnd end = rules.startsOnly ? walk.skimRecord(index, rules) : walk.readRecord(index, rules, outcome);
        if (end == WalkEnd::ShortHeader || end == WalkEnd::BadTag) {
            result.end = end;
            break;
        }
        ++result.records;
        if (end != WalkEnd::EndOfData) {
            result.end = end;
            break;
        }
        if (consumer.stopRequested()) {
            result.end = WalkEnd::Stopped;
            break;
        }
    }
    result.endOffset = file.position();
    return result;
}

OneRecordResult DecodeRecordAt(FileReader& file, std::uint64_t offset, std::int32_t index,
                               RecordConsumer& consumer) {
    file.seek(offset);
    const WalkRules rules;
    RecordWalk walk(file, consumer, rules);
    OneRecordResult result;
    const WalkEnd end = walk.readRecord(index, rules, result.outcome);
    if (end == WalkEnd::ShortHeader || end == WalkEnd::BadTag) result.end = end;
    return result;
}

}  // namespace brantel
