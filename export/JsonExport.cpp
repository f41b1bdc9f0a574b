/*
 * Turns the callbacks of a walk over a collision file into the text of one JSON document. A
 * record's object is opened by recordStart, gains its arrays from sectionStart and elements, and
 * is completed and closed by recordEnd, so commas and brackets depend on flags that last from call
 * to call. ExportJson either does this in one walk or plans runs of records first, has several
 * readers format them, and writes the pieces in order. In both cases the document's head is
 * written once before the records, and finish writes its tail after the last of them.
 */
#include "export/JsonExport.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "base/Failure.h"
#include "export/DataOut.h"
#include "export/ExportRuns.h"
#include "export/JsonElement.h"
#include "format/FileReader.h"

namespace brantel {
namespace {

// Reserves the worst case, every byte growing to kJsonEscapePerByte characters, plus 2 for the
// quotes. Only what was really written is committed.
void WriteJsonText(BufferedOutput& out, std::string_view utf8) {
    char* at = out.room(utf8.size() * kJsonEscapePerByte + 2);
    out.commit(FormatJsonString(at, utf8));
}

// The name's bytes are Windows-1252.
void WriteJsonName(BufferedOutput& out, std::string_view bytes) {
    // Sized for a full name field, so `bytes` must not be longer than kNameFieldSize.
    char utf8[kNameFieldSize * kUtf8PerWindows1252Byte];
    const char* end = Windows1252ToUtf8(utf8, bytes);
    WriteJsonText(out, std::string_view(utf8, static_cast<std::size_t>(end - utf8)));
}

// The scan starts at the zero that ends the name. A field holding "ab", zero, "c" gives true
// through its last byte, one padded with zeros gives false, and a name that fills the field leaves
// nothing to scan.
bool HasBytesAfterName(const CollisionHeader& h) noexcept {
    for (std::size_t i = h.nameText().size(); i < h.name.size(); ++i) {
        if (h.name[i] != '\0') return true;
    }
    return false;
}

// The key starts with a comma because the record's earlier keys always precede it, and it leaves
// the bracket open for the caller to close.
const char* ArrayKey(Section section) noexcept {
    switch (section) {
        case Section::Spheres: return ", \"spheres\": [";
        case Section::Boxes: return ", \"boxes\": [";
        case Section::Vertices: return ", \"vertices\": [";
        case Section::Faces: return ", \"faces\": [";
    }
    return "";
}

}  // namespace

// Leaves the "objects" array and the document open; finish closes both.
JsonExport::JsonExport(BufferedOutput& out, std::string_view fileName, std::uint64_t fileSize,
                       ExportSections sections)
    : out_(out), sections_(sections) {
    out_.write("{\"file\": ");
    WriteJsonText(out_, fileName);
    out_.write(", \"size\": ");
    WriteInteger(out_, fileSize);
    out_.write(",\n \"objects\": [");
}

// Writes nothing itself. After earlier runs firstRecord_ starts out false, so this run's first
// record begins with the comma that separates it from theirs.
JsonExport::JsonExport(BufferedOutput& out, ExportSections sections, bool afterRecords, std::int32_t recordLimit)
    : out_(out), sections_(sections), firstRecord_(!afterRecords), recordLimit_(recordLimit) {}

// Resets what recordEnd later asks about, then writes the header's keys. The object stays open,
// since sections and the unknown value still follow.
void JsonExport::recordStart(const RecordStart& record) {
    out_.write(firstRecord_ ? "\n  {\"index\": " : ",\n  {\"index\": ");
    firstRecord_ = false;
    sectionWritten_ = {};
    unknownValueWritten_ = false;
    const CollisionHeader& h = record.header;
    WriteInteger(out_, record.index);
    out_.write(", \"offset\": ");
    WriteInteger(out_, record.offset);
    out_.write(", \"size\": ");
    WriteInteger(out_, h.size);
    out_.write(", \"name\": ");
    WriteJsonName(out_, h.nameText());
    if (HasBytesAfterName(h)) {
        // Only where "name" cannot carry the field: all 20 bytes in hex.
        static constexpr char kHex[] = "0123456789abcdef";
        out_.write(", \"nameField\": \"");
        for (const char c : h.name) {
            const auto b = static_cast<unsigned char>(c);
            // High half first: a byte 0x4A becomes "4a".
            out_.put(kHex[b >> 4]);
            out_.put(kHex[b & 0xFu]);
        }
        out_.put('"');
    }
    out_.write(", \"id\": [");
    for (std::size_t i = 0; i < h.id.size(); ++i) {
        if (i) out_.write(", ");
        WriteInteger(out_, unsigned{h.id[i]});
    }
    out_.write("], \"radius\": ");
    WriteJsonFloat(out_, h.radius);
    out_.write(", \"center\": ");
    WriteJsonVec3(out_, h.center);
    out_.write(", \"minimum\": ");
    WriteJsonVec3(out_, h.minimum);
    out_.write(", \"maximum\": ");
    WriteJsonVec3(out_, h.maximum);
}

// The previous array is closed before the section is tested, so a hidden section also ends the one
// before it. A hidden section leaves sectionWritten_ false and gets no key at all.
void JsonExport::sectionStart(Section section, std::uint32_t, std::uint64_t) {
    closeArray();
    if (!sections_.shows(section)) return;
    out_.write(ArrayKey(section));
    arrayOpen_ = true;
    firstElement_ = true;
    sectionWritten_[SectionNumber(section)] = true;
}

// Does nothing when no array is open, so it can be called at each boundary, whether or not the
// section before was shown.
void JsonExport::closeArray() {
    if (!arrayOpen_) return;
    out_.put(']');
    arrayOpen_ = false;
}

// firstElement_ is kept between calls, so a section that arrives in several slices still has one
// comma between any two elements.
void JsonExport::elements(const ElementSlice& slice) {
    for (std::size_t i = 0; i < slice.size(); ++i) {
        out_.write(firstElement_ ? "\n   " : ",\n   ");
        firstElement_ = false;
        writeElement(slice, i);
    }
}

void JsonExport::writeElement(const ElementSlice& slice, std::size_t i) {
    char* at = out_.room(kJsonElementMax);
    out_.commit(FormatJsonElement(at, slice.section, slice.raw(i)));
}

void JsonExport::unknownValue(std::int32_t value, std::uint64_t) {
    closeArray();
    out_.write(", \"unknownValue\": ");
    WriteInteger(out_, value);
    unknownValueWritten_ = true;
}

// The open array has to be closed before any further key. Missing keys are then filled in: a null
// for the unknown value and an empty array for each shown section that never started.
void JsonExport::recordEnd(const RecordEnd& record) {
    ++records_;
    closeArray();
    stop_.recordEnded(record);
    // A record cut short still has every key its shown sections would have had.
    if (!unknownValueWritten_) out_.write(", \"unknownValue\": null");
    for (const Section s : kSectionsInFileOrder) {
        if (sections_.shows(s) && !sectionWritten_[SectionNumber(s)]) {
            out_.write(ArrayKey(s));
            out_.put(']');
        }
    }
    writeCountsIfUnlike(record);
    out_.write(record.outcome == RecordOutcome::Complete ? ", \"truncated\": false}"
                                                         : ", \"truncated\": true}");
}

void JsonExport::writeCountsIfUnlike(const RecordEnd& record) {
    // The count fields as stored, only where they differ from the elements
    // listed: a count of 2^31 or more runs none, a cut record has fewer.
    bool unlike = false;
    for (const Section s : kSectionsInFileOrder) {
        const SectionInfo& info = record.section(s);
        // A section whose count was never read, or that is hidden, cannot trigger the key. A
        // stored count of 5 with 3 elements present does, and then all four counts are listed.
        unlike = unlike || (info.read && info.shown && info.count != info.present);
    }
    if (!unlike) return;
    out_.write(", \"counts\": [");
    for (const Section s : kSectionsInFileOrder) {
        // Spheres alone gets no comma, which relies on it being first in kSectionsInFileOrder.
        if (s != Section::Spheres) out_.write(", ");
        const SectionInfo& info = record.section(s);
        if (info.read) {
            WriteInteger(out_, info.count);
        } else {
            out_.write("null");
        }
    }
    out_.put(']');
}

// Counts finished records only, so a run with a limit ends between records and never inside one.
bool JsonExport::stopRequested() { return out_.failed() || (recordLimit_ != 0 && records_ >= recordLimit_); }

// firstRecord_ is still true only when no record was written or preceded this run; the array then
// closes as "[]" on one line.
ExportEnd JsonExport::finish(const WalkResult& walk) {
    const ExportEnd end = stop_.end(walk);
    out_.write(firstRecord_ ? "],\n \"outcome\": " : "\n ],\n \"outcome\": ");
    out_.write(end.complete ? "\"complete\"" : "\"stopped\"");
    out_.write(", \"message\": ");
    if (end.complete) {
        out_.write("null");
    } else {
        WriteJsonText(out_, end.message);
    }
    out_.write("}\n");
    return end;
}

namespace {

// What the runs of one document share.
struct JsonRuns {
    // Held by reference: the vector must outlive every formatter that uses it.
    const std::vector<RecordRun>& runs;
    ExportSections sections;
    // Set at the turn of the run that ended the walk.
    ExportEnd end;
    // An exception from a run is kept here, so that ExportJson can rethrow it once
    // FormatRunsInOrder has returned.
    std::exception_ptr failure;
    bool changed = false;
};

// Each formatter has its own reader and so its own file position. formatRun only reads the shared
// data; whatever it has to report is changed in the action it returns.
class JsonRunFormatter final : public RunFormatter {
public:
    JsonRunFormatter(JsonRuns& shared, FileReader& file) noexcept : shared_(shared), file_(file) {}

    RunEnd formatRun(std::size_t run, RunOutput& out) override {
        // Half a block: pieces this large go straight out while the run has the turn.
        constexpr std::size_t kBufferBytes = RunOutput::kBlockBytes / 2;
        const RecordRun& start = shared_.runs[run];
        const bool last = run + 1 == shared_.runs.size();
        JsonRuns& shared = shared_;
        try {
            BufferedOutput buffer(out, kBufferBytes);
            JsonExport json(buffer, shared_.sections, run != 0, RunRecordLimit(shared_.runs, run));
            file_.seek(start.offset);
            WalkRules rules;
            // The walk starts in the middle of the file, so it has to be told how many records
            // came before.
            rules.recordsBefore = start.recordsBefore;
            const WalkResult walk = DecodeRecords(file_, json, rules);
            // Tested before finish, so that a run which no longer fits the plan never closes the
            // document as if all were well.
            if (!RunEndedAsPlanned(shared_.runs, run, walk)) {
                buffer.flush();
                return {true, [&shared] { shared.changed = true; }};
            }
            ExportEnd end;
            if (last) end = json.finish(walk);
            // The buffer is local to this call, so its text must reach `out` before the result is
            // returned.
            buffer.flush();
            if (!last) return {};
            return {true, [&shared, end = std::move(end)] { shared.end = end; }};
        } catch (...) {
            return {true, [&shared, failure = std::current_exception()] { shared.failure = failure; }};
        }
    }

private:
    JsonRuns& shared_;
    FileReader& file_;
};

}  // namespace

// One thread needs a single walk and no plan. With more, the file is walked once to plan and once
// more to format.
ExportEnd ExportJson(FileReader& file, std::string_view shownName, BufferedOutput& out,
                     ExportSections sections, unsigned threads, std::uint64_t runBytes) {
    if (threads <= 1) {
        JsonExport json(out, shownName, file.size(), sections);
        const WalkResult walk = DecodeRecords(file, json);
        return json.finish(walk);
    }
    const std::vector<RecordRun> runs = PlanExportRuns(file, runBytes);
    { const JsonExport head(out, shownName, file.size(), sections); }
    // Declared before the formatters and so destroyed after them: they hold references to the
    // readers.
    std::vector<std::unique_ptr<FileReader>> twins;
    std::vector<std::unique_ptr<RunFormatter>> formatters;
    JsonRuns shared{runs, sections, {}, nullptr, false};
    // Asks for no more readers than there are runs: 8 threads with 3 runs get 3.
    for (FileReader* reader : ExportReaders(file, static_cast<unsigned>(std::min<std::size_t>(threads, runs.size())), twins)) {
        formatters.push_back(std::make_unique<JsonRunFormatter>(shared, *reader));
    }
    OrderedBufferedOutput ordered(out);
    FormatRunsInOrder(runs.size(), formatters, ordered);
    // An exception takes precedence over the report of a changed file.
    if (shared.failure) std::rethrow_exception(shared.failure);
    if (shared.changed) throw Failure("file " + std::string(shownName) + " changed while it was read");
    return shared.end;
}

}  // namespace brantel
