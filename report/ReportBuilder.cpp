/*
 * Turns the callbacks of a record walk into report text: a record's header, count and element
 * lines go to out_ as entries, the line numbers they get go to the object index, and surface
 * values are gathered in values_. The callbacks must come in file order, since recordStart sets
 * the header and the first-line flags that later ones use. Long slices of elements may be shared
 * with a helper thread, which formats into its own buffers; the calling thread alone appends to
 * the report, so the line order stays that of the file.
 */
#include "report/ReportBuilder.h"

#include <initializer_list>
#include <new>
#include <string>

#include "base/Failure.h"
#include "locale/MessageCatalogue.h"
#include "report/ElementHelper.h"
#include "report/ElementLine.h"
#include "report/ObjectIndex.h"
#include "report/ReportEntry.h"

namespace brantel {
namespace {

constexpr std::string_view kInvalidFloat = "Invalid floating point operation";

// The labels the builder keeps padded, by slot: the header lines', then the
// count lines' by section number.
constexpr std::array<Msg, ReportBuilder::kLabelSlots> kPaddedLabels = {
    Msg::LabelRadius,      Msg::LabelCenter,   Msg::LabelMinimum,     Msg::LabelMaximum,
    Msg::LabelSphereCount, Msg::LabelBoxCount, Msg::LabelVertexCount, Msg::LabelFaceCount};
// Positions in kPaddedLabels, so the two must change together. Section number n finds its count
// label at slot 4 + n.
constexpr std::size_t kRadiusSlot = 0;
constexpr std::size_t kCenterSlot = 1;
constexpr std::size_t kMinimumSlot = 2;
constexpr std::size_t kMaximumSlot = 3;
constexpr std::size_t kFirstCountSlot = 4;

template <Section Kind>
bool formatElement(ReportEntry& entry, const ElementSlice& slice, std::size_t i, char sep, std::uint32_t& surface) {
    return FormatElementLine<Kind>(entry, slice.raw(i), slice.firstIndex + static_cast<std::uint32_t>(i), sep,
                                   surface);
}

}  // namespace

void ReportBuilder::recordStart(const RecordStart& record) {
    // Counted before it is printed: a builder continuing after 40 records heads its first one 41.
    ++records_;
    header_ = record.header;
    firstLineSeen_ = {};
    // Few entries per record: a small record's lines cost more per entry than
    // per byte.
    {
        ReportEntry entry(entryRoom());
        entry.text("\r\n---------------\r\n\r\n").signedText(records_).text(". ");
        entry.text({header_.tag.data(), 4}).text(" (").unsignedText(header_.size).text(" + 8 Byte)");
        addEntry(entry.view());
    }
    // The name line begins its entry: the object index keeps the entry's first line.
    const std::string_view name = header_.nameText();
    ReportEntry entry(entryRoom());
    entry.text("Name: ").fieldText(header_.name, name.size()).text("\r\nID: ");
    for (const std::uint8_t b : header_.id) entry.hexByte(b).text(" ");
    entry.text("\r\n");
    // Even when this is false the entry is added and indexed below, so the name, the ID and the
    // header lines that could be printed stand before the throw.
    const bool printable = appendHeaderLines(entry, header_);
    const std::int64_t nameLine = addEntry(entry.view());
    if (objects_) objects_->AddObjectEntry(name, nameLine, record.offset);
    // Not caught by the load: it ends after the lines already written.
    if (!printable) throw Failure(std::string(kInvalidFloat));
}

// All slots are refilled together when the language changes, so one remembered language covers
// them. The reference points into labels_: a later call with another language overwrites what it
// shows.
const PaddedText& ReportBuilder::label(std::size_t slot, int language) {
    if (language != labelsLanguage_) {
        for (std::size_t i = 0; i < kPaddedLabels.size(); ++i) {
            labels_[i] = PaddedText(MessageCatalogue(kPaddedLabels[i], language));
        }
        labelsLanguage_ = language;
    }
    return labels_[slot];
}

// Stops at the first line holding a float that cannot be printed and returns false, keeping the
// lines before it. A bad y in the center leaves the radius line alone; minimum and maximum are not
// tried.
bool ReportBuilder::appendHeaderLines(ReportEntry& entry, const CollisionHeader& header) {
    // No exceptions here: built with clang -O2, the length to cut back to was
    // lost when a float threw between the try and its handler.
    const char sep = separator();
    const int lang = language();
    // One line, whole or not at all.
    const auto line = [&](std::size_t labelSlot, std::initializer_list<FloatBits> values) {
        // Taken before the line break, so that cutting back removes the break and the label along
        // with the values.
        const std::size_t whole = entry.size();
        entry.text("\r\n").text(label(labelSlot, lang));
        for (const FloatBits& bits : values) {
            // A constant gap is copied in place; one chosen at run time was a call.
            if (&bits != values.begin()) entry.text("; ");
            if (!entry.tryFloatText(bits, sep)) {
                entry.cutTo(whole);
                return false;
            }
        }
        return true;
    };
    const auto vector = [&](std::size_t labelSlot, const Vec3Bits& v) { return line(labelSlot, {v.x, v.y, v.z}); };
    return line(kRadiusSlot, {header.radius}) && vector(kCenterSlot, header.center) &&
           vector(kMinimumSlot, header.minimum) && vector(kMaximumSlot, header.maximum);
}

void ReportBuilder::sectionStart(Section section, std::uint32_t count, std::uint64_t) {
    ReportEntry entry(entryRoom());
    entry.text("\r\n=> ").text(label(kFirstCountSlot + SectionNumber(section), language()));
    addEntry(entry.unsignedText(count).view());
}

bool ReportBuilder::showSection(Section section) { return SectionShown(sections(), section); }

void ReportBuilder::addElementLine(Section section, std::string_view entry) {
    noteElementLine(section, addEntry(entry, true));
}

// Only a section's first line in each record reaches the index, be it an element, an error line or
// the start of a run.
void ReportBuilder::noteElementLine(Section section, std::int64_t line) {
    bool& seen = firstLineSeen_[SectionNumber(section)];
    if (!seen) {
        seen = true;
        if (objects_) objects_->SetFirstElementLine(section, line);
    }
}

// Runs on the helper's thread and writes to nothing but the helper's buffers, leaving the
// builder's state to the calling thread.
template <Section Kind>
void ReportBuilder::helperLines(const ElementSlice& slice, std::size_t from, char sep, int language,
                                bool wantValues, ElementHelper& helper) {
    // Room for the longest possible lines, each with its line break, so the loop needs no check
    // for space.
    char* const lines = helper.lineRoom((slice.size() - from) * (kEntryCapacity + 2));
    std::uint32_t fill = 0;
    // The helper is reused from slice to slice; what the last one left must go first.
    helper.lineEnds.clear();
    helper.values = SurfaceValues();
    for (std::size_t i = from; i < slice.size(); ++i) {
        char* const room = lines + fill;
        const WrittenElementLine line =
            WriteElementLineOf<Kind>(room, slice.raw(i), slice.firstIndex + static_cast<std::uint32_t>(i), sep, language);
        room[line.length] = '\r';
        room[line.length + 1] = '\n';
        fill += static_cast<std::uint32_t>(line.length + 2);
        // Ends are running totals, line breaks included: lines of 30 and 40 characters give 32 and
        // 74.
        helper.lineEnds.push_back(fill);
        if (wantValues && line.hasSurface) AddSurfaceValue(helper.values, line.surface);
    }
}

template <Section Kind>
void ReportBuilder::elementLines(const ElementSlice& slice, char sep) {
    // A slice this long is worth handing half of to another thread.
    constexpr std::size_t kShareFrom = 256;
    // A result of 0 or more is the first line's number and means the whole slice was taken. Its
    // surface values are then left to that call too, which is why it gets values_.
    if (const std::int64_t first = out_.AddElementRun(slice, sep, language(), values_); first >= 0) {
        noteElementLine(Kind, first);
        return;
    }
    std::size_t mine = slice.size();
    // Declared before join, whose destructor runs first: the helper may write this flag until the
    // wait is over.
    bool helperFailed = false;
    // Waits whichever way this ends: the helper reads the slice's bytes.
    struct Join {
        ElementHelper* helper;
        ~Join() {
            if (helper) helper->wait();
        }
    } join{nullptr};
    if (helper_ && slice.size() >= kShareFrom) {
        // The loading thread also appends the helper's lines: it takes less.
        mine = slice.size() * 9 / 20;
        const int lang = language();
        const bool wantValues = values_ != nullptr;
        ElementHelper& helper = *helper_;
        helper.start([&slice, mine, sep, lang, wantValues, &helper, &helperFailed] {
            try {
                helperLines<Kind>(slice, mine, sep, lang, wantValues, helper);
            } catch (const std::bad_alloc&) {
                // Carried over as a flag, to be thrown again on the calling thread after the wait.
                helperFailed = true;
            }
        });
        // Set only once the helper has started, so a throw from start leaves nothing to wait for.
        join.helper = &helper;
    }
    for (std::size_t i = 0; i < mine; ++i) {
        ReportEntry entry(entryRoom());
        std::uint32_t surface = 0;
        bool hasSurface = false;
        try {
            hasSurface = formatElement<Kind>(entry, slice, i, sep, surface);
        } catch (const BadFloat&) {
            // The half-written entry is never added; the error line takes its place, so each
            // element still has its line.
            addElementLine(Kind, ElementErrorLine(Kind, language()));
            continue;
        }
        addElementLine(Kind, entry.view());
        if (values_ && hasSurface) AddSurfaceValue(*values_, surface);
    }
    if (!join.helper) return;
    join.helper->wait();
    join.helper = nullptr;
    if (helperFailed) throw std::bad_alloc();
    ElementHelper& helper = *helper_;
    // No first line to note here: this thread's share is at least 115 lines, so the index already
    // has it.
    out_.AddLines({helper.lineRoom(0), helper.lineEnds.empty() ? 0 : helper.lineEnds.back()}, helper.lineEnds);
    if (values_) {
        // After this thread's own values, to keep the order of first appearance: 3, 7 here and 7,
        // 5 from the helper give 3, 7, 5.
        for (const std::uint32_t value : helper.values.values()) AddSurfaceValue(*values_, value);
    }
}

void ReportBuilder::elements(const ElementSlice& slice) {
    const char sep = separator();
    switch (slice.section) {
        case Section::Spheres: return elementLines<Section::Spheres>(slice, sep);
        case Section::Boxes: return elementLines<Section::Boxes>(slice, sep);
        case Section::Vertices: return elementLines<Section::Vertices>(slice, sep);
        case Section::Faces: return elementLines<Section::Faces>(slice, sep);
    }
}

void ReportBuilder::missingElements(Section section, std::uint32_t, std::uint32_t count) {
    const std::string_view error = ElementErrorLine(section, language());
    // The count comes from the walk and may be huge; the cap bounds how many error lines it can
    // add.
    const std::uint32_t lines = count < kMaxMissingElementLines ? count : kMaxMissingElementLines;
    for (std::uint32_t i = 0; i < lines; ++i) addElementLine(section, error);
}

void ReportBuilder::unknownValue(std::int32_t value, std::uint64_t) {
    if (value == 0) return;
    OwnedEntry text;
    text.text(header_.nameText()).text("\r\nUnknown value is not 0 but ").signedText(value).text(" !!!");
    host_.warn(text.view());
}

void ReportBuilder::recordEnd(const RecordEnd& end) {
    // Other outcomes neither move the progress nor pump events.
    if (end.outcome != RecordOutcome::Complete && end.outcome != RecordOutcome::CutShort) return;
    host_.progressPosition(end.endOffset);
    host_.processEvents();
}

void ReportBuilder::trailingBytes(std::uint64_t, std::uint64_t, WalkEnd why) {
    out_.AddLine("\r\n---------------\r\n");
    const Msg line = why == WalkEnd::BadTag ? Msg::ErrNoCollisionData : Msg::ErrReadCollision;
    out_.AddLine(MessageCatalogue(line, language()));
}

}  // namespace brantel
