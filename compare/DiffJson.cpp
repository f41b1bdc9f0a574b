/*
 * Builds the JSON document of a comparison by appending text to the caller's string, without a
 * tree in memory. begin() opens the findings array, findings are appended as they arrive, and
 * end() closes the array and adds the notes, which have been gathered in notes_ meanwhile. Commas
 * and brackets depend on firstFinding_ and notes_, which are not reset, so one writer serves one
 * document, with begin() called first and end() last.
 */
#include "compare/DiffJson.h"

#include "base/DataText.h"
#include "export/JsonElement.h"

namespace brantel {
namespace {

void Float(std::string& out, FloatBits bits) {
    char text[kShortestFloatTextMax + 2];
    out.append(text, FormatExactJsonFloat(text, bits));
}

void Vec3(std::string& out, const Vec3Bits& v) {
    char text[kJsonElementMax];
    out.append(text, FormatJsonVec3(text, v));
}

// Record numbers start at 1, so 0 stands for the side without a record: removing record 3 gives
// oldIndex 3 and newIndex null.
void Index(std::string& out, std::int32_t index) { out += index > 0 ? std::to_string(index) : "null"; }

// Looked up by the numeric value of HeaderField, so the order here has to follow that enum.
const char* const kFieldNames[] = {"size", "id", "radius", "center", "minimum", "maximum", "unknownValue"};

void FieldValue(std::string& out, HeaderField field, const RecordData& r) {
    const CollisionHeader& h = r.header;
    switch (field) {
        case HeaderField::Size: out += std::to_string(h.size); return;
        case HeaderField::Id:
            // The id bytes are written as decimal numbers: 0A 00 FF 01 becomes [10, 0, 255, 1],
            // where the text lines show hexadecimal.
            out += '[' + std::to_string(h.id[0]) + ", " + std::to_string(h.id[1]) + ", " + std::to_string(h.id[2]) +
                   ", " + std::to_string(h.id[3]) + ']';
            return;
        case HeaderField::Radius: Float(out, h.radius); return;
        case HeaderField::Center: Vec3(out, h.center); return;
        case HeaderField::Minimum: Vec3(out, h.minimum); return;
        case HeaderField::Maximum: Vec3(out, h.maximum); return;
        case HeaderField::UnknownValue: out += std::to_string(r.unknownValue); return;
    }
}

void ElementValue(std::string& out, Section section, const unsigned char* p) {
    char text[kJsonElementMax];
    out.append(text, FormatJsonElement(text, section, p));
}

void Fields(std::string& out, const RecordData& a, const RecordData& b, const RecordDiff& diff) {
    // Starts with a comma because startFinding() leaves an object open that already has members.
    // The array is written even when no header field differs.
    out += ", \"fields\": [";
    for (std::size_t i = 0; i < diff.fields.size(); ++i) {
        const HeaderField f = diff.fields[i];
        out += i == 0 ? "{\"field\": \"" : ", {\"field\": \"";
        out += kFieldNames[static_cast<std::size_t>(f)];
        out += "\", \"old\": ";
        FieldValue(out, f, a);
        out += ", \"new\": ";
        FieldValue(out, f, b);
        out += '}';
    }
    out += ']';
}

// Text of changed elements beyond this goes out before the piece ends.
constexpr std::size_t kDrainAt = std::size_t{1} << 16;

void SectionJson(std::string& out, Section s, const RecordData& a, const RecordData& b, const SectionDiff& sd,
                 const DiffJsonWriter::Drain& drain) {
    out += "{\"section\": \"";
    out += WordsOf(s).plural;
    out += "\", \"oldCount\": " + std::to_string(a.section(s).count) +
           ", \"newCount\": " + std::to_string(b.section(s).count) + ", \"elements\": [";
    for (std::size_t k = 0; k < sd.changed.size(); ++k) {
        const std::uint32_t i = sd.changed[k];
        // The comma depends on k and not on what out ends with, since a drain may just have
        // emptied it.
        out += k == 0 ? "{\"index\": " : ", {\"index\": ";
        out += std::to_string(i) + ", \"old\": ";
        ElementValue(out, s, a.element(s, i));
        out += ", \"new\": ";
        ElementValue(out, s, b.element(s, i));
        out += '}';
        // Tested after a whole element, so out can pass 65536 bytes before it is handed over. The
        // drain takes everything in out, including text from before this section, and the loop
        // goes on appending to the emptied string. Without a drain the string just grows.
        if (drain && out.size() >= kDrainAt) drain(out);
    }
    out += "]}";
}

// A record cut within a section tells how far it got, such as present 4 of count 9; one that ends
// earlier names the part it stops before.
void Reach(std::string& out, const RecordReach& reach) {
    switch (reach.kind) {
        case RecordReach::Kind::Complete: out += "null"; return;
        case RecordReach::Kind::InSection:
            out += "{\"section\": \"";
            out += WordsOf(reach.section).plural;
            out += "\", \"present\": " + std::to_string(reach.present) + ", \"count\": " + std::to_string(reach.count) +
                   '}';
            return;
        case RecordReach::Kind::BeforeField:
            out += "{\"before\": \"";
            out += reach.beforeUnknownValue ? "unknownValue" : WordsOf(reach.section).plural;
            out += "\"}";
            return;
    }
}

void Trailing(std::string& out, const TrailingBytes& t) {
    out += "{\"offset\": " + std::to_string(t.offset) + ", \"length\": " + std::to_string(t.length) + '}';
}

}  // namespace

void DiffJsonWriter::begin(std::string& out, const std::string& beforePath, const std::string& afterPath) {
    out += "{\"old\": " + JsonString(beforePath) + ", \"new\": " + JsonString(afterPath) + ", \"findings\": [";
}

// Leaves the object open after the indexes: the caller adds further members or just the closing
// brace.
void DiffJsonWriter::startFinding(std::string& out, const char* kind, std::string_view name, std::int32_t before,
                                  std::int32_t after) {
    out += firstFinding_ ? "\n  {\"finding\": \"" : ",\n  {\"finding\": \"";
    firstFinding_ = false;
    out += kind;
    out += "\", \"name\": " + JsonString(Windows1252ToUtf8(name)) + ", \"oldIndex\": ";
    Index(out, before);
    out += ", \"newIndex\": ";
    Index(out, after);
}

void DiffJsonWriter::removed(std::string& out, const RecordEntry& before) {
    startFinding(out, "removed", before.name, before.index, 0);
    out += '}';
}

void DiffJsonWriter::added(std::string& out, const RecordEntry& after) {
    startFinding(out, "added", after.name, 0, after.index);
    out += '}';
}

void DiffJsonWriter::changed(std::string& out, const RecordData& a, const RecordData& b, bool moved,
                             const RecordDiff& diff) {
    // With equal data only the place has changed, so the finding ends after the indexes. A pair
    // that moved and also differs is reported once, as "changed" with moved true.
    if (!diff.any()) {
        startFinding(out, "moved", a.header.nameText(), a.index, b.index);
        out += '}';
        return;
    }
    startFinding(out, "changed", a.header.nameText(), a.index, b.index);
    out += moved ? ", \"moved\": true" : ", \"moved\": false";
    Fields(out, a, b, diff);
    out += ", \"sections\": [";
    // A flag decides on the comma, not the loop position, because sections without a difference
    // are left out.
    bool first = true;
    for (const Section s : kSectionsInFileOrder) {
        if (!diff.section(s).any()) continue;
        if (!first) out += ", ";
        first = false;
        SectionJson(out, s, a, b, diff.section(s), drain_);
    }
    out += ']';
    if (diff.reachDiffers) {
        out += ", \"end\": {\"old\": ";
        Reach(out, ReachOf(a));
        out += ", \"new\": ";
        Reach(out, ReachOf(b));
        out += '}';
    }
    out += '}';
}

// The caller's string stays untouched: the findings array is still open, so the note waits for
// end().
void DiffJsonWriter::trailingBytesDiffer(std::string&, const TrailingBytes& a, const TrailingBytes& b) {
    notes_ += notes_.empty() ? "\n  " : ",\n  ";
    notes_ += "{\"note\": \"trailingBytes\", \"old\": ";
    Trailing(notes_, a);
    notes_ += ", \"new\": ";
    Trailing(notes_, b);
    notes_ += '}';
}

void DiffJsonWriter::end(std::string& out, bool differ) {
    // The line break before the bracket is written only after a finding, so an empty list closes
    // as [].
    out += firstFinding_ ? "]" : "\n]";
    out += ", \"notes\": [" + notes_ + (notes_.empty() ? "]" : "\n]");
    out += differ ? ", \"differ\": true}\n" : ", \"differ\": false}\n";
}

}  // namespace brantel
