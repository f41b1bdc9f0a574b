#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "format/CollisionDecoder.h"
#include "report/LoadHost.h"
#include "report/ReportEntry.h"

namespace brantel {

class ElementHelper;
class ObjectEntrySink;
class SurfaceValues;

// Free bytes of a stream in which entries are assembled and ended with their
// CR LF in place: a small record's entries then cost no call each.
struct PutArea {
    char* next = nullptr;
    char* end = nullptr;
    bool fits(std::size_t n) const noexcept { return static_cast<std::size_t>(end - next) >= n; }
};

// Where the report's entries go: the window's text, or a stream.
class ReportLines {
public:
    // Appends an entry (it may hold CR LF pairs) and a CR LF; returns the index
    // of the entry's first line.
    virtual std::int64_t AddLine(std::string_view entry) = 0;
    // AddLine for an entry that holds no CR LF (an element's line: numbers,
    // with the decimal separator only ever between digits), which spares
    // looking for line breaks inside it.
    virtual std::int64_t AddSingleLine(std::string_view entry) { return AddLine(entry); }
    // Where the next entry may be assembled (kEntryCapacity bytes), so that
    // AddLine takes it where it lies; null when there is no such room. Valid
    // until the next call of either.
    virtual char* EntryRoom() { return nullptr; }
    // Takes the lines of a slice's elements as a run kept by reference, where
    // they can be, adding their surface values to `values` when given; returns
    // the index of the first, or -1 when the lines must come one by one.
    virtual std::int64_t AddElementRun(const ElementSlice&, char /*separator*/, int /*language*/,
                                       SurfaceValues* /*values*/) {
        return -1;
    }
    // Appends whole lines, each with its CR LF and none inside; lineEnds[i] is
    // where line i ends (after its CR LF) in `lines`.
    virtual void AddLines(std::string_view lines, std::span<const std::uint32_t> lineEnds) {
        std::uint32_t start = 0;
        for (const std::uint32_t end : lineEnds) {
            AddLine(lines.substr(start, end - start - 2));
            start = end;
        }
    }

    // Offered only by lines that number no entries (AddLine returns 0); they
    // take back what was ended in it before they take anything else. Empty
    // for the rest.
    PutArea& putArea() noexcept { return put_; }

protected:
    ~ReportLines() = default;

private:
    PutArea put_;
};

// Error lines written for the missing elements of one section once the file
// has ended; the rest are dropped, since a count of two billion must not make
// the report grow without bound.
inline constexpr std::uint32_t kMaxMissingElementLines = 100000;

// Formats decoded records as report entries: the separator, the header lines,
// the count lines and one line per element, in the host's language, with its
// decimal separator and section options, asked at the moment they are needed
// (once, when the host says they never change).
// A signalling NaN in a header throws Failure("Invalid floating point operation").
class ReportBuilder final : public RecordConsumer {
public:
    // The labels of the header and count lines.
    static constexpr std::size_t kLabelSlots = 8;

    // objects and values may be null where nobody needs them.
    ReportBuilder(ReportLines& out, LoadHost& host, ObjectEntrySink* objects, SurfaceValues* values)
        : out_(out), host_(host), objects_(objects), values_(values) {
        if (host.formatFixed()) fixed_ = host.format();
    }

    std::int32_t records() const noexcept { return records_; }
    // Numbers the records as if `records` had been formatted before: for a
    // walk that begins mid-file.
    void continueAfter(std::int32_t records) noexcept { records_ = records; }
    // Long slices of elements are formatted half here, half on the helper's
    // thread; the lines are the same.
    void shareElementsWith(ElementHelper* helper) noexcept { helper_ = helper; }

    void recordStart(const RecordStart& record) override;
    void sectionStart(Section section, std::uint32_t count, std::uint64_t countOffset) override;
    bool showSection(Section section) override;
    void elements(const ElementSlice& slice) override;
    void missingElements(Section section, std::uint32_t firstIndex, std::uint32_t count) override;
    void unknownValue(std::int32_t value, std::uint64_t offset) override;
    void recordEnd(const RecordEnd& end) override;
    void keepAlive() override { host_.keepAlive(); }
    bool stopRequested() override { return host_.stopRequested(); }
    void trailingBytes(std::uint64_t offset, std::uint64_t length, WalkEnd why) override;

private:
    // The radius, centre and bounds lines, each after a CR LF; false, with the
    // entry cut back to the lines before, at a float that cannot be printed.
    // Inlined, so that the entry's end stays in a register across the calls.
    [[gnu::always_inline]] inline bool appendHeaderLines(ReportEntry& entry, const CollisionHeader& header);
    // Each element's line, or its kind's error line when it cannot be printed.
    template <Section Kind>
    void elementLines(const ElementSlice& slice, char separator);
    // The lines of elements [from, slice.size()) into the helper's buffers.
    template <Section Kind>
    static void helperLines(const ElementSlice& slice, std::size_t from, char separator, int language,
                            bool wantValues, ElementHelper& helper);
    // Where the next entry is assembled: in the put area when it has room,
    // else where the lines offer, else in the builder.
    char* entryRoom() {
        const PutArea& put = out_.putArea();
        if (put.fits(kEntryCapacity + 2)) return put.next;
        char* const room = out_.EntryRoom();
        return room ? room : scratch_.data();
    }
    // AddLine (AddSingleLine when `single`), or the entry ended in place when
    // it was assembled in the put area.
    std::int64_t addEntry(std::string_view entry, bool single = false) {
        PutArea& put = out_.putArea();
        if (put.next && entry.data() == put.next) {
            char* const end = put.next + entry.size();
            end[0] = '\r';
            end[1] = '\n';
            put.next = end + 2;
            return 0;
        }
        return single ? out_.AddSingleLine(entry) : out_.AddLine(entry);
    }
    void addElementLine(Section section, std::string_view entry);
    // The object index hears of a section's first element line.
    void noteElementLine(Section section, std::int64_t line);
    // The host's answers, or those it gave once.
    SectionOptions sections() { return fixed_ ? fixed_->sections : host_.sectionOptions(); }
    int language() { return fixed_ ? fixed_->languageIndex : host_.languageIndex(); }
    char separator() { return fixed_ ? fixed_->decimalSeparator : host_.decimalSeparator(); }
    // A header or count line's label in `language`, by its slot.
    const PaddedText& label(std::size_t slot, int language);

    ReportLines& out_;
    LoadHost& host_;
    ObjectEntrySink* objects_;
    SurfaceValues* values_;
    std::optional<ReportFormat> fixed_;
    ElementHelper* helper_ = nullptr;
    std::int32_t records_ = 0;
    CollisionHeader header_{};
    std::array<bool, kSectionCount> firstLineSeen_{};
    // The labels of labelsLanguage_.
    std::array<PaddedText, kLabelSlots> labels_{};
    int labelsLanguage_ = -1;
    // Where an entry is assembled for lines that offer no room.
    std::array<char, kEntryCapacity> scratch_;
};

}  // namespace brantel
