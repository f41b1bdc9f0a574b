#include "export/JsonExport.h"

#include "export/DataOut.h"
#include "export/JsonElement.h"
#include "format/FileReader.h"

namespace brantel {
namespace {

void WriteJsonText(BufferedOutput& out, std::string_view utf8) {
    char* at = out.room(utf8.size() * kJsonEscapePerByte + 2);
    out.commit(FormatJsonString(at, utf8));
}

// The name's bytes are Windows-1252.
void WriteJsonName(BufferedOutput& out, std::string_view bytes) {
    char utf8[kNameFieldSize * kUtf8PerWindows1252Byte];
    const char* end = Windows1252ToUtf8(utf8, bytes);
    WriteJsonText(out, std::string_view(utf8, static_cast<std::size_t>(end - utf8)));
}

bool HasBytesAfterName(const CollisionHeader& h) noexcept {
    for (std::size_t i = h.nameText().size(); i < h.name.size(); ++i) {
        if (h.name[i] != '\0') return true;
    }
    return false;
}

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

JsonExport::JsonExport(BufferedOutput& out, std::string_view fileName, std::uint64_t fileSize,
                       ExportSections sections)
    : out_(out), sections_(sections) {
    out_.write("{\"file\": ");
    WriteJsonText(out_, fileName);
    out_.write(", \"size\": ");
    WriteInteger(out_, fileSize);
    out_.write(",\n \"objects\": [");
}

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

void JsonExport::sectionStart(Section section, std::uint32_t, std::uint64_t) {
    closeArray();
    if (!sections_.shows(section)) return;
    out_.write(ArrayKey(section));
    arrayOpen_ = true;
    firstElement_ = true;
    sectionWritten_[SectionNumber(section)] = true;
}

void JsonExport::closeArray() {
    if (!arrayOpen_) return;
    out_.put(']');
    arrayOpen_ = false;
}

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

void JsonExport::recordEnd(const RecordEnd& record) {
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
        unlike = unlike || (info.read && info.shown && info.count != info.present);
    }
    if (!unlike) return;
    out_.write(", \"counts\": [");
    for (const Section s : kSectionsInFileOrder) {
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

ExportEnd ExportJson(FileReader& file, std::string_view shownName, BufferedOutput& out,
                     ExportSections sections) {
    JsonExport json(out, shownName, file.size(), sections);
    const WalkResult walk = DecodeRecords(file, json);
    return json.finish(walk);
}

}  // namespace brantel
